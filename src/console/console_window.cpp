#include "console/console_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>

#include "app/forms.h"
#include "app/player_state.h"
#include "display/display_window.h"
#include "display/monitor_info_window.h"
#include "log/program_log.h"
#include "platform/caption_panel.h"

namespace {

void setCaptionColor(QPushButton* button, const QColor& color) {
    QPalette pal = button->palette();
    pal.setColor(QPalette::ButtonText, color);
    button->setPalette(pal);
}

}  // namespace

TForm1::TForm1()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle("Video Player");
    setFixedSize(669, 431);
    QFont font("MS Sans Serif");
    font.setPixelSize(11);
    setFont(font);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - QPoint(669 / 2, 431 / 2));
    }

    iLabel1 = new TiLabel(this);
    iLabel1->setGeometry(336, 9, 313, 21);
    iLabel1->setBackgroundColor(clYellow);
    iLabel2 = new TiLabel(this);
    iLabel2->setGeometry(336, 32, 313, 21);

    GuideDisplayLabel = new TiLabel(this);
    GuideDisplayLabel->setGeometry(232, 248, 120, 25);
    GuideDisplayLabel->setCaption("Not Displayed");
    GuideDisplayLabel->setBackgroundColor(clYellow);
    GuideDisplayLabel->setBorder(TiLabel::Border::Lowered);
    GuideBtn = new QPushButton("Display &Player", this);
    GuideBtn->setGeometry(232, 288, 121, 25);
    connect(GuideBtn, &QPushButton::clicked, this, &TForm1::GuideBtnClick);
    DisplaysBtn = new QPushButton("System Displays", this);
    DisplaysBtn->setGeometry(232, 368, 121, 25);
    connect(DisplaysBtn, &QPushButton::clicked, this, &TForm1::DisplaysBtnClick);

    CloseBtn = new QPushButton("&Close", this);
    CloseBtn->setGeometry(8, 368, 97, 25);
    setCaptionColor(CloseBtn, Qt::red);
    connect(CloseBtn, &QPushButton::clicked, this, &TForm1::CloseBtnClick);
}

void TForm1::CloseBtnClick() {
    writeProgramLog("Manual Close");
    close();
}

void TForm1::GuideBtnClick() {
    if (!Form2) return;
    if (Form2->isVisible()) {
        Form2->hide();
    } else {
        Form2->show();
    }
}

void TForm1::DisplaysBtnClick() {
    if (MonitorInfoForm) MonitorInfoForm->exec();
}

void TForm1::FormCloseQuery() {
    // The workers begin to wind down at once and their status texts stop here.
    ps.stopRequested = 1;
    if (isMinimized()) showNormal();
    repaint();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!closeQueried_) {
        closeQueried_ = true;
        FormCloseQuery();
    }
    event->accept();
    // Closing the console ends the message loop, whatever other windows exist.
    QApplication::quit();
}

void TForm1::setCaption(StatusLine line, const std::string& caption) {
    (line == StatusLine::iLabel1 ? iLabel1 : iLabel2)->setCaption(QString::fromStdString(caption));
}

void TForm1::setColor(StatusLine line, TColor color) {
    (line == StatusLine::iLabel1 ? iLabel1 : iLabel2)->setBackgroundColor(color);
}
