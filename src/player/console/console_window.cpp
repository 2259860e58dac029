/*
 * Builds the operator console at fixed positions and turns its buttons into requests. Reloads and
 * the end-of-video mark are only flags in the shared state ps, while the display and the dialogs
 * are reached through pointers given after construction, which may stay null. Resizing, minimising
 * or restoring the window switches the level meters off. Every close passes through closeEvent,
 * whose first run raises the stop flag, tells the service manager and may ask about unsaved audio
 * settings before the application quits.
 */
#include "player/console/console_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>

#include "player/base/audio_surface.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/base/text_format.h"
#include "player/console/about_box.h"
#include "player/console/save_query_window.h"
#include "player/display/display_window.h"
#include "player/display/monitor_info_window.h"
#include "player/log/program_log.h"
#include "player/media/media_surface_widget.h"
#include "player/widgets/caption_panel.h"
#include "player/widgets/lamp_switch.h"

// Without a colour group, setColor changes the active, inactive and disabled colours together. The
// caption therefore looks and reads the same when the window loses focus, which avSettingsUnsaved
// relies on.
void setButtonTextColor(QPushButton* button, const QColor& color) {
    QPalette pal = button->palette();
    pal.setColor(QPalette::ButtonText, color);
    button->setPalette(pal);
}

// The controls are placed by absolute pixels, so the window size and the font's pixel size are
// fixed to match them.
ConsoleWindow::ConsoleWindow(AudioSurface* audio)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      audioSurface_(audio) {
    setWindowTitle("Video Player");
    setFixedSize(669, 431);
    QFont font("MS Sans Serif");
    font.setPixelSize(11);
    setFont(font);
    // Centres the window in the area left free by task bars. With 1920 by 1040 pixels free from
    // the corner, the centre is (959, 519), and taking off (334, 215) puts the window at (625,
    // 304).
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - QPoint(669 / 2, 431 / 2));
    }

    // Also makes the meter switch and panels that stopMetersOnResize uses. They must exist before
    // the window is shown, because that is when Qt delivers its first resize event.
    createAudioControls();

    transferStatusLine = new CaptionPanel(this);
    transferStatusLine->setGeometry(336, 9, 313, 21);
    transferStatusLine->setBackgroundColor(kYellow);
    showStatusLine = new CaptionPanel(this);
    showStatusLine->setGeometry(336, 32, 313, 21);

    displayStateLabel = new CaptionPanel(this);
    displayStateLabel->setGeometry(232, 248, 120, 25);
    displayStateLabel->setCaption("Not Displayed");
    displayStateLabel->setBackgroundColor(kYellow);
    displayStateLabel->setBorder(CaptionPanel::Border::Lowered);
    displayToggleButton = new QPushButton("Display &Player", this);
    displayToggleButton->setGeometry(232, 288, 121, 25);
    connect(displayToggleButton, &QPushButton::clicked, this, &ConsoleWindow::toggleDisplay);
    monitorsButton = new QPushButton("System Displays", this);
    monitorsButton->setGeometry(232, 368, 121, 25);
    connect(monitorsButton, &QPushButton::clicked, this, &ConsoleWindow::showMonitorList);

    closeButton = new QPushButton("&Close", this);
    closeButton->setGeometry(8, 368, 97, 25);
    setButtonTextColor(closeButton, Qt::red);
    connect(closeButton, &QPushButton::clicked, this, &ConsoleWindow::closeByOperator);

    minimizeButton = addButton("&Minimize", 8, 248, 97, &ConsoleWindow::minimizeConsole);
    setButtonTextColor(minimizeButton, QColor(0, 128, 0));
    reloadVideosButton = addButton("Reload &Videos", 120, 248, 97, &ConsoleWindow::requestVideoReload);
    reloadSlidesButton = addButton("Reload &Slides", 120, 288, 97, &ConsoleWindow::requestSlideReload);
    // Hidden until a double click on the transfer status line reveals it.
    videoEndButton = addButton("Set EOS Flag", 8, 328, 97, &ConsoleWindow::markVideoFinished);
    videoEndButton->hide();
    systemStatusButton = addButton("System Status", 120, 368, 97, &ConsoleWindow::reportSystemStatus);
    aboutButton = addButton("&About", 120, 328, 97, &ConsoleWindow::showAboutBox);
    connect(transferStatusLine, &CaptionPanel::doubleClicked, this, &ConsoleWindow::revealVideoEndButton);

    startMinimizedTimer = new QTimer(this);
    startMinimizedTimer->setInterval(1000);
    connect(startMinimizedTimer, &QTimer::timeout, this, &ConsoleWindow::minimizeIfAsked);
    startMinimizedTimer->start();

    // The callback holds this window's address, so the destructor has to take it back.
    if (audioSurface_) audioSurface_->onCaptureDeviceChanged = [this] { onCaptureDeviceSelected(); };
}

// Uses the surface once more, so the surface must outlive the console. After this, a device change
// no longer calls into a destroyed window.
ConsoleWindow::~ConsoleWindow() {
    if (audioSurface_) audioSurface_->onCaptureDeviceChanged = nullptr;
}

void ConsoleWindow::setDisplay(DisplayWindow* display) {
    display_ = display;
    connect(display, &DisplayWindow::displayShown, this, &ConsoleWindow::onDisplayShown);
    connect(display, &DisplayWindow::displayHidden, this, &ConsoleWindow::onDisplayHidden);
}

void ConsoleWindow::setDialogs(AboutBox* about, MonitorInfoWindow* monitors, SaveQueryWindow* saveQuery) {
    about_ = about;
    monitors_ = monitors;
    saveQuery_ = saveQuery;
}

void ConsoleWindow::onDisplayShown() {
    displayStateLabel->setCaption("Displayed");
    displayStateLabel->setBackgroundColor(kLime);
    displayToggleButton->setText("Hide &Player");
}

void ConsoleWindow::onDisplayHidden() {
    displayStateLabel->setCaption("Not Displayed");
    displayStateLabel->setBackgroundColor(kYellow);
    displayToggleButton->setText("Display &Player");
}

// The window owns the new button, so callers may drop the returned pointer.
QPushButton* ConsoleWindow::addButton(const char* caption, int left, int top, int width, void (ConsoleWindow::*handler)()) {
    auto* b = new QPushButton(caption, this);
    b->setGeometry(left, top, width, 25);
    connect(b, &QPushButton::clicked, this, handler);
    return b;
}

// The meters are stopped directly as well as through the switch, because the switch runs its
// handler only when its state changes. If it was on, setVuMeters(false) simply runs twice.
void ConsoleWindow::minimizeConsole() {
    showMinimized();
    setVuMeters(false);
    vuMeterSwitch->setActive(false);
}

void ConsoleWindow::stopMetersOnResize() {
    setVuMeters(false);
    vuMeterSwitch->setActive(false);
}

void ConsoleWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    stopMetersOnResize();
}

void ConsoleWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Minimising and restoring keep the size but count as resizing here.
    if (event->type() == QEvent::WindowStateChange) stopMetersOnResize();
}

// Only raises the flag and logs; no slides are loaded in the click itself, so the button returns
// at once.
void ConsoleWindow::requestSlideReload() {
    ps.reloadSlides = 1;
    writeProgramLog("Manual Reload Of Slides Requested");
}

void ConsoleWindow::requestVideoReload() {
    ps.reloadVideos = 1;
    writeProgramLog("Manual Reload Of Videos Requested");
}

void ConsoleWindow::reportSystemStatus() {
    // Without a display or a surface widget the state is reported as closed, so the button works
    // before either exists.
    MediaSurfaceWidget* surface = display_ ? display_->surfaceWidget : nullptr;
    int playerState = surface ? surface->surfaceState() : kSurfaceClosed;
    std::string status = formatText("Plyr %d, EOS %d, VS %d, XT %d", playerState, ps.videoFinished.load(),
                                    ps.VIDEO_SHOW.load(), ps.transferThreadRunning.load());
    writeProgramLog(status);
    // Shares the line with the transfer texts, so the next setStatusText for that line replaces
    // this report.
    transferStatusLine->setCaption(QString::fromStdString(status));
    if (ps.VIDEO_SHOW != 0) {
        // The byte arrays are kept in variables so the pointers handed to formatText stay valid
        // during the call. With no surface they are empty, and constData still gives an empty
        // text, not null.
        QByteArray audio = surface ? surface->audioCodecName().toUtf8() : QByteArray();
        QByteArray video = surface ? surface->videoCodecName().toUtf8() : QByteArray();
        writeProgramLog(formatText("Audio Codec=%s, Video Codec=%s", audio.constData(), video.constData()));
    }
}

void ConsoleWindow::showAboutBox() {
    if (about_) about_->exec();
}

void ConsoleWindow::revealVideoEndButton() { videoEndButton->show(); }

void ConsoleWindow::markVideoFinished() { ps.videoFinished = 1; }

// Stopping the repeating timer makes this a single check. Waiting for the tick lets
// START_MINIMIZED be filled in after the window is built.
void ConsoleWindow::minimizeIfAsked() {
    startMinimizedTimer->stop();
    if (ps.START_MINIMIZED == 1) showMinimized();
}

// The log line tells the Close button from the title bar's close; both then go through closeEvent.
void ConsoleWindow::closeByOperator() {
    writeProgramLog("Manual Close");
    close();
}

// Leaves the label and the button text alone: they follow the display's own signals, so they also
// stay right when something other than this button shows or hides it.
void ConsoleWindow::toggleDisplay() {
    if (!display_) return;
    if (display_->isVisible()) {
        display_->hide();
    } else {
        display_->show();
    }
}

void ConsoleWindow::showMonitorList() {
    if (monitors_) monitors_->exec();
}

void ConsoleWindow::beginClose() {
    // The workers begin to wind down at once and their status texts stop here.
    ps.stopRequested = 1;
    // The show's passes end now, while the save query below may still wait
    // for its answer: the service manager must not take the silence for a
    // hung show.
    notifyServiceManager(ServiceState::Stopping);
    // Noted before showNormal, after which isMinimized would no longer tell how the operator left
    // the window.
    const bool wasMinimized = isMinimized();
    if (wasMinimized) showNormal();
    // Paints at once instead of waiting for the event loop, so the restored window is drawn before
    // the query or the save holds things up.
    repaint();
    // A minimised console is closed by someone not looking at it: nobody to ask.
    if (!wasMinimized && avSettingsUnsaved() && saveQuery_) {
        // exec returns once the query is answered or its countdown runs out. The answer is 1 for
        // Save and for the time-out, and 0 for Cancel, which leaves the file untouched.
        saveQuery_->exec();
        if (ps.saveQueryAnswer == 1) saveAvSettings();
    }
}

void ConsoleWindow::closeEvent(QCloseEvent* event) {
    // The flag is set before beginClose because the save query runs its own event loop. A second
    // close arriving meanwhile finds it set and does not stop the show or ask again.
    if (!closeQueried_) {
        closeQueried_ = true;
        beginClose();
    }
    event->accept();
    // Closing the console ends the message loop, whatever other windows exist.
    QApplication::quit();
}

void ConsoleWindow::setStatusText(StatusLine line, const std::string& text) {
    (line == StatusLine::Transfer ? transferStatusLine : showStatusLine)->setCaption(QString::fromStdString(text));
}

void ConsoleWindow::setStatusColor(StatusLine line, BgrColor color) {
    (line == StatusLine::Transfer ? transferStatusLine : showStatusLine)->setBackgroundColor(color);
}
