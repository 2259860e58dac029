#include "console/console_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>

#include "base/audio_surface.h"
#include "base/player_state.h"
#include "base/seams.h"
#include "base/text_format.h"
#include "console/about_box.h"
#include "console/save_query_window.h"
#include "display/display_window.h"
#include "display/monitor_info_window.h"
#include "log/program_log.h"
#include "platform/caption_panel.h"
#include "platform/switch_led.h"
#include "platform/video_grabber.h"

void setCaptionColor(QPushButton* button, const QColor& color) {
    QPalette pal = button->palette();
    pal.setColor(QPalette::ButtonText, color);
    button->setPalette(pal);
}

TForm1::TForm1(AudioSurface* audio)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      audioSurface_(audio) {
    setWindowTitle("Video Player");
    setFixedSize(669, 431);
    QFont font("MS Sans Serif");
    font.setPixelSize(11);
    setFont(font);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - QPoint(669 / 2, 431 / 2));
    }

    createAudioControls();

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

    MinimizeBtn = button("&Minimize", 8, 248, 97, &TForm1::MinimizeBtnClick);
    setCaptionColor(MinimizeBtn, QColor(0, 128, 0));
    ReloadVideosBtn = button("Reload &Videos", 120, 248, 97, &TForm1::ReloadVideosBtnClick);
    ReloadSlidesBtn = button("Reload &Slides", 120, 288, 97, &TForm1::ReloadSlidesBtnClick);
    EosBtn = button("Set EOS Flag", 8, 328, 97, &TForm1::EosBtnClick);
    EosBtn->hide();
    SysStatusBtn = button("System Status", 120, 368, 97, &TForm1::SysStatusBtnClick);
    AboutBtn = button("&About", 120, 328, 97, &TForm1::AboutBtnClick);
    connect(iLabel1, &TiLabel::doubleClicked, this, &TForm1::iLabel1DblClick);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer1->start();

    if (audioSurface_) audioSurface_->OnAudioDeviceSelected = [this] { AudioDeviceSelected(); };
}

TForm1::~TForm1() {
    if (audioSurface_) audioSurface_->OnAudioDeviceSelected = nullptr;
}

void TForm1::setDisplay(TForm2* display) {
    display_ = display;
    connect(display, &TForm2::displayShown, this, &TForm1::DisplayShown);
    connect(display, &TForm2::displayHidden, this, &TForm1::DisplayHidden);
}

void TForm1::setDialogs(TAboutFrm* about, TMonitorInfoForm* monitors, TSaveQueryForm* saveQuery) {
    about_ = about;
    monitors_ = monitors;
    saveQuery_ = saveQuery;
}

void TForm1::DisplayShown() {
    GuideDisplayLabel->setCaption("Displayed");
    GuideDisplayLabel->setBackgroundColor(clLime);
    GuideBtn->setText("Hide &Player");
}

void TForm1::DisplayHidden() {
    GuideDisplayLabel->setCaption("Not Displayed");
    GuideDisplayLabel->setBackgroundColor(clYellow);
    GuideBtn->setText("Display &Player");
}

QPushButton* TForm1::button(const char* caption, int left, int top, int width, void (TForm1::*handler)()) {
    auto* b = new QPushButton(caption, this);
    b->setGeometry(left, top, width, 25);
    connect(b, &QPushButton::clicked, this, handler);
    return b;
}

void TForm1::MinimizeBtnClick() {
    showMinimized();
    setVuMeters(false);
    VUiSwitchLed->setActive(false);
}

void TForm1::FormResize() {
    setVuMeters(false);
    VUiSwitchLed->setActive(false);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Minimising and restoring keep the size but count as resizing here.
    if (event->type() == QEvent::WindowStateChange) FormResize();
}

void TForm1::ReloadSlidesBtnClick() {
    ps.reloadSlides = 1;
    writeProgramLog("Manual Reload Of Slides Requested");
}

void TForm1::ReloadVideosBtnClick() {
    ps.reloadVideos = 1;
    writeProgramLog("Manual Reload Of Videos Requested");
}

void TForm1::SysStatusBtnClick() {
    TVideoGrabber* surface = display_ ? display_->VideoGrabber1 : nullptr;
    int playerState = surface ? surface->GetPlayerState() : ps_Closed;
    std::string status = formatText("Plyr %d, EOS %d, VS %d, XT %d", playerState, ps.eosFlag.load(),
                                    ps.VIDEO_SHOW.load(), ps.xferThreadRunning.load());
    writeProgramLog(status);
    iLabel1->setCaption(QString::fromStdString(status));
    if (ps.VIDEO_SHOW != 0) {
        QByteArray audio = surface ? surface->GetAudioCodec().toUtf8() : QByteArray();
        QByteArray video = surface ? surface->GetVideoCodec().toUtf8() : QByteArray();
        writeProgramLog(formatText("Audio Codec=%s, Video Codec=%s", audio.constData(), video.constData()));
    }
}

void TForm1::AboutBtnClick() {
    if (about_) about_->exec();
}

void TForm1::iLabel1DblClick() { EosBtn->show(); }

void TForm1::EosBtnClick() { ps.eosFlag = 1; }

void TForm1::Timer1Timer() {
    Timer1->stop();
    if (ps.START_MINIMIZED == 1) showMinimized();
}

void TForm1::CloseBtnClick() {
    writeProgramLog("Manual Close");
    close();
}

void TForm1::GuideBtnClick() {
    if (!display_) return;
    if (display_->isVisible()) {
        display_->hide();
    } else {
        display_->show();
    }
}

void TForm1::DisplaysBtnClick() {
    if (monitors_) monitors_->exec();
}

void TForm1::FormCloseQuery() {
    // The workers begin to wind down at once and their status texts stop here.
    ps.stopRequested = 1;
    // The show's passes end now, while the save query below may still wait
    // for its answer: the service manager must not take the silence for a
    // hung show.
    notifyServiceManager(ServiceState::Stopping);
    const bool wasMinimized = isMinimized();
    if (wasMinimized) showNormal();
    repaint();
    // A minimised console is closed by someone not looking at it: nobody to ask.
    if (!wasMinimized && avSettingsUnsaved() && saveQuery_) {
        saveQuery_->exec();
        if (ps.saveQueryAnswer == 1) SaveAudioSourceBtnClick();
    }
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
