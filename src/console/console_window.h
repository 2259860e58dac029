// TForm1: the operator console and main window. Closing it ends the program.
#pragma once

#include <QPushButton>
#include <QWidget>

#include "console/console_status.h"

class TiLabel;

class TForm1 : public QWidget, public ConsoleStatus {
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

    // The status lines as the show writes them.
    void setCaption(StatusLine line, const std::string& caption) override;
    void setColor(StatusLine line, TColor color) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool closeQueried_ = false;
};
