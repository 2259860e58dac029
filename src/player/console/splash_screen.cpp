#include "player/console/splash_screen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>

#include "player/base/player_state.h"
#include "player/widgets/caption_panel.h"

namespace {

CaptionPanel* makePanel(QWidget* parent, int top, const char* text, int pixelHeight, bool bold,
                   BgrColor color, CaptionPanel::Border border) {
    auto* panel = new CaptionPanel(parent);
    panel->setGeometry(2, top, 422, 42);
    panel->setCaption(QString::fromUtf8(text));
    QFont font("Arial");
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    panel->setFont(font);
    panel->setBackgroundColor(color);
    panel->setBorder(border);
    return panel;
}

}  // namespace

SplashScreen::SplashScreen()
    : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint) {
    setWindowTitle("Splash Screen");
    setAttribute(Qt::WA_DeleteOnClose);
    resize(427, 235);
    productPanel = makePanel(this, 24, "Tovashel", 27, true, kAqua, CaptionPanel::Border::Raised);
    makerPanel = makePanel(this, 96, "Quil Software Systems, Inc.", 27, true, kSkyBlue,
                        CaptionPanel::Border::Raised);
    websitePanel = makePanel(this, 168, "www.quilsoftware.com", 13, false, kYellow,
                        CaptionPanel::Border::Lowered);
    hideTimer.setInterval(10000);
    hideTimer.setSingleShot(false);
    connect(&hideTimer, &QTimer::timeout, this, &SplashScreen::hideAfterDelay);
    ps.splashOpen = 1;
}

void SplashScreen::setProgressCaption(const QString& caption) {
    setWindowTitle(caption);
    repaint();
    // Lets the window system see the new caption although no loop runs yet.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void SplashScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    startHideTimer();
}

void SplashScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stopHideTimer();
}

void SplashScreen::closeEvent(QCloseEvent* event) {
    markClosed();
    event->accept();
}

void SplashScreen::startHideTimer() {
    hideTimer.setInterval(5000);
    hideTimer.start();
}

void SplashScreen::hideAfterDelay() {
    hideTimer.stop();
    hide();
}

void SplashScreen::stopHideTimer() { hideTimer.stop(); }

void SplashScreen::markClosed() { ps.splashOpen = 0; }
