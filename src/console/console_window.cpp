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
#include "platform/lamp_switch.h"
#include "platform/media_surface_widget.h"

void setCaptionColor(QPushButton* button, const QColor& color) {
    QPalette pal = button->palette();
    pal.setColor(QPalette::ButtonText, color);
    button->setPalette(pal);
}

ConsoleWindow::ConsoleWindow(AudioSurface* audio)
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

    iLabel1 = new CaptionPanel(this);
    iLabel1->setGeometry(336, 9, 313, 21);
    iLabel1->setBackgroundColor(clYellow);
    iLabel2 = new CaptionPanel(this);
    iLabel2->setGeometry(336, 32, 313, 21);

    GuideDisplayLabel = new CaptionPanel(this);
    GuideDisplayLabel->setGeometry(232, 248, 120, 25);
    GuideDisplayLabel->setCaption("Not Displayed");
    GuideDisplayLabel->setBackgroundColor(clYellow);
    GuideDisplayLabel->setBorder(CaptionPanel::Border::Lowered);
    GuideBtn = new QPushButton("Display &Player", this);
    GuideBtn->setGeometry(232, 288, 121, 25);
    connect(GuideBtn, &QPushButton::clicked, this, &ConsoleWindow::GuideBtnClick);
    DisplaysBtn = new QPushButton("System Displays", this);
    DisplaysBtn->setGeometry(232, 368, 121, 25);
    connect(DisplaysBtn, &QPushButton::clicked, this, &ConsoleWindow::DisplaysBtnClick);

    CloseBtn = new QPushButton("&Close", this);
    CloseBtn->setGeometry(8, 368, 97, 25);
    setCaptionColor(CloseBtn, Qt::red);
    connect(CloseBtn, &QPushButton::clicked, this, &ConsoleWindow::CloseBtnClick);

    MinimizeBtn = button("&Minimize", 8, 248, 97, &ConsoleWindow::MinimizeBtnClick);
    setCaptionColor(MinimizeBtn, QColor(0, 128, 0));
    ReloadVideosBtn = button("Reload &Videos", 120, 248, 97, &ConsoleWindow::ReloadVideosBtnClick);
    ReloadSlidesBtn = button("Reload &Slides", 120, 288, 97, &ConsoleWindow::ReloadSlidesBtnClick);
    EosBtn = button("Set EOS Flag", 8, 328, 97, &ConsoleWindow::EosBtnClick);
    EosBtn->hide();
    SysStatusBtn = button("System Status", 120, 368, 97, &ConsoleWindow::SysStatusBtnClick);
    AboutBtn = button("&About", 120, 328, 97, &ConsoleWindow::AboutBtnClick);
    connect(iLabel1, &CaptionPanel::doubleClicked, this, &ConsoleWindow::iLabel1DblClick);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &ConsoleWindow::Timer1Timer);
    Timer1->start();

    if (audioSurface_) audioSurface_->OnAudioDeviceSelected = [this] { AudioDeviceSelected(); };
}

ConsoleWindow::~ConsoleWindow() {
    // The hook captures this window, so a surface that lives on must not keep it. The surface in
    // turn has to exist still when the window is destroyed.
    if (audioSurface_) audioSurface_->OnAudioDeviceSelected = nullptr;
}

void ConsoleWindow::setDisplay(DisplayWindow* display) {
    display_ = display;
    connect(display, &DisplayWindow::displayShown, this, &ConsoleWindow::DisplayShown);
    connect(display, &DisplayWindow::displayHidden, this, &ConsoleWindow::DisplayHidden);
}

// Each pointer may be null, and its action is then skipped. Without a save query, closing neither
// asks nor saves.
void ConsoleWindow::setDialogs(AboutBox* about, MonitorInfoWindow* monitors, SaveQueryWindow* saveQuery) {
    about_ = about;
    monitors_ = monitors;
    saveQuery_ = saveQuery;
}

void ConsoleWindow::DisplayShown() {
    GuideDisplayLabel->setCaption("Displayed");
    GuideDisplayLabel->setBackgroundColor(clLime);
    GuideBtn->setText("Hide &Player");
}

void ConsoleWindow::DisplayHidden() {
    GuideDisplayLabel->setCaption("Not Displayed");
    GuideDisplayLabel->setBackgroundColor(clYellow);
    GuideBtn->setText("Display &Player");
}

QPushButton* ConsoleWindow::button(const char* caption, int left, int top, int width, void (ConsoleWindow::*handler)()) {
    auto* b = new QPushButton(caption, this);
    b->setGeometry(left, top, width, 25);
    connect(b, &QPushButton::clicked, this, handler);
    return b;
}

void ConsoleWindow::MinimizeBtnClick() {
    showMinimized();
    setVuMeters(false);
    VUiSwitchLed->setActive(false);
}

void ConsoleWindow::FormResize() {
    setVuMeters(false);
    VUiSwitchLed->setActive(false);
}

void ConsoleWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void ConsoleWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Minimising and restoring keep the size but count as resizing here.
    if (event->type() == QEvent::WindowStateChange) FormResize();
}

void ConsoleWindow::ReloadSlidesBtnClick() {
    ps.reloadSlides = 1;
    writeProgramLog("Manual Reload Of Slides Requested");
}

void ConsoleWindow::ReloadVideosBtnClick() {
    ps.reloadVideos = 1;
    writeProgramLog("Manual Reload Of Videos Requested");
}

void ConsoleWindow::SysStatusBtnClick() {
    MediaSurfaceWidget* surface = display_ ? display_->VideoGrabber1 : nullptr;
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

void ConsoleWindow::AboutBtnClick() {
    if (about_) about_->exec();
}

void ConsoleWindow::iLabel1DblClick() { EosBtn->show(); }

void ConsoleWindow::EosBtnClick() { ps.eosFlag = 1; }

void ConsoleWindow::Timer1Timer() {
    Timer1->stop();
    if (ps.START_MINIMIZED == 1) showMinimized();
}

void ConsoleWindow::CloseBtnClick() {
    writeProgramLog("Manual Close");
    close();
}

void ConsoleWindow::GuideBtnClick() {
    if (!display_) return;
    if (display_->isVisible()) {
        display_->hide();
    } else {
        display_->show();
    }
}

void ConsoleWindow::DisplaysBtnClick() {
    if (monitors_) monitors_->exec();
}

void ConsoleWindow::FormCloseQuery() {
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

void ConsoleWindow::closeEvent(QCloseEvent* event) {
    if (!closeQueried_) {
        closeQueried_ = true;
        FormCloseQuery();
    }
    event->accept();
    // Closing the console ends the message loop, whatever other windows exist.
    QApplication::quit();
}

void ConsoleWindow::setCaption(StatusLine line, const std::string& caption) {
    (line == StatusLine::iLabel1 ? iLabel1 : iLabel2)->setCaption(QString::fromStdString(caption));
}

void ConsoleWindow::setColor(StatusLine line, TColor color) {
    (line == StatusLine::iLabel1 ? iLabel1 : iLabel2)->setBackgroundColor(color);
}
