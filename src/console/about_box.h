// AboutBox: the program's version, its maker and the media surface's version.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <functional>

class AboutBox : public QDialog {
    Q_OBJECT
public:
    // `surfaceVersion` gives the media surface's version text for the sixth row.
    AboutBox(QWidget* parent, std::function<QString()> surfaceVersion);

    QLabel* StaticText1;
    QLabel* StaticText2;
    QLabel* StaticText3;
    QLabel* StaticText4;
    QLabel* StaticText5;
    QLabel* StaticText6;
    QLabel* StaticText7;
    QPushButton* CloseBtn;

    void FormShow();
    void CloseBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fitToRows();
    std::function<QString()> surfaceVersion_;
};
