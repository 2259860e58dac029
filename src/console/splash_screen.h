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

    CaptionPanel* iLabel1;
    CaptionPanel* iLabel2;
    CaptionPanel* iLabel3;
    QTimer Timer1;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void Timer1Timer();
    void FormHide();
    void FormClose();
};
