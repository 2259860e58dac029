#include "console/splash_screen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>

#include "base/player_state.h"
#include "platform/caption_panel.h"

namespace {

CaptionPanel* makePanel(QWidget* parent, int top, const char* text, int pixelHeight, bool bold,
                   TColor color, CaptionPanel::Border border) {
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
    iLabel1 = makePanel(this, 24, "Tovashel", 27, true, clAqua, CaptionPanel::Border::Raised);
    iLabel2 = makePanel(this, 96, "Quil Software Systems, Inc.", 27, true, clSkyBlue,
                        CaptionPanel::Border::Raised);
    iLabel3 = makePanel(this, 168, "www.quilsoftware.com", 13, false, clYellow,
                        CaptionPanel::Border::Lowered);
    Timer1.setInterval(10000);
    Timer1.setSingleShot(false);
    connect(&Timer1, &QTimer::timeout, this, &SplashScreen::Timer1Timer);
    ps.splashOpen = 1;
}

// User input stays queued during the event pass, but timers still fire, so hideAfterDelay can run
// inside this call.
void SplashScreen::setProgressCaption(const QString& caption) {
    setWindowTitle(caption);
    repaint();
    // Lets the window system see the new caption although no loop runs yet.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void SplashScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void SplashScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    FormHide();
}

void SplashScreen::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void SplashScreen::FormShow() {
    Timer1.setInterval(5000);
    Timer1.start();
}

void SplashScreen::Timer1Timer() {
    Timer1.stop();
    hide();
}

void SplashScreen::FormHide() { Timer1.stop(); }

void SplashScreen::FormClose() { ps.splashOpen = 0; }
