// TForm1: the operator console and main window. Closing it ends the program.
#pragma once

#include <QPushButton>
#include <QWidget>

class TiLabel;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1();

    TiLabel* iLabel1;
    TiLabel* iLabel2;
    QPushButton* CloseBtn;
    TiLabel* GuideDisplayLabel;
    QPushButton* GuideBtn;
    QPushButton* DisplaysBtn;

    void CloseBtnClick();
    void GuideBtnClick();
    void DisplaysBtnClick();
    // Runs on every attempt to close; the close is always allowed.
    void FormCloseQuery();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool closeQueried_ = false;
};
