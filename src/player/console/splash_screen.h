// SplashScreen: shown first at start; start-up writes its progress into the caption.
#pragma once

#include <QTimer>
#include <QWidget>

class CaptionPanel;

class SplashScreen : public QWidget {
    Q_OBJECT
public:
    SplashScreen();

    // Sets the caption and repaints at once: no message loop runs during start-up.
    void setProgressCaption(const QString& caption);

    CaptionPanel* productPanel;
    CaptionPanel* makerPanel;
    CaptionPanel* websitePanel;
    QTimer hideTimer;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void startHideTimer();
    void hideAfterDelay();
    void stopHideTimer();
    void markClosed();
};
