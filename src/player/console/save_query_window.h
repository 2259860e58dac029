// SaveQueryWindow: asked on close while the audio choices are unsaved. It has
// no close box and saves by itself ten seconds after it appeared.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QTimer>

class CaptionPanel;

class SaveQueryWindow : public QDialog {
    Q_OBJECT
public:
    explicit SaveQueryWindow(QWidget* parent);

    CaptionPanel* countdownCaption;
    QPushButton* saveButton;
    QPushButton* cancelButton;
    QTimer* countdownTimer;

    void startCountdown();
    // Once a second: count down, then save by itself.
    void countDown();
    void answerSave();
    void answerCancel();
    void stopCountdown();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Only Save, Cancel or the countdown end the query: not Escape, not the window system.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool answered_ = false;
};
