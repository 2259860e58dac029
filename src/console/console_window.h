// TForm1: the operator console and main window. Closing it ends the program.
#pragma once

#include <QPushButton>
#include <QTimer>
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
    QPushButton* MinimizeBtn;
    QPushButton* ReloadVideosBtn;
    QPushButton* ReloadSlidesBtn;
    QPushButton* EosBtn;
    QPushButton* SysStatusBtn;
    QPushButton* AboutBtn;
    QTimer* Timer1;

    void CloseBtnClick();
    void GuideBtnClick();
    void DisplaysBtnClick();
    void MinimizeBtnClick();
    void ReloadSlidesBtnClick();
    void ReloadVideosBtnClick();
    void SysStatusBtnClick();
    void AboutBtnClick();
    void iLabel1DblClick();
    void EosBtnClick();
    // First tick, about a second after the window exists: start minimised when asked.
    void Timer1Timer();
    // Runs on every attempt to close; the close is always allowed.
    void FormCloseQuery();

    // The status lines as the show writes them.
    void setCaption(StatusLine line, const std::string& caption) override;
    void setColor(StatusLine line, TColor color) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* button(const char* caption, int left, int top, int width, void (TForm1::*handler)());
    bool closeQueried_ = false;
};
