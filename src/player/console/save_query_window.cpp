/*
 * Asks whether to save the settings and answers by itself when nobody does. Showing the dialog
 * starts a one-second countdown and hiding it stops the timer. Save, Cancel or the last tick puts
 * 1 or 0 into ps.saveQueryAnswer, sets answered_ and ends the dialog; until then attempts to
 * dismiss it are refused. The caller reads the answer from ps after exec returns.
 */
#include "player/console/save_query_window.h"

#include <QCloseEvent>

#include "player/base/player_state.h"
#include "player/widgets/caption_panel.h"

namespace {

QFont boldFont() {
    QFont font("MS Sans Serif");
    font.setPixelSize(16);
    font.setBold(true);
    return font;
}

QPushButton* makeButton(QWidget* parent, const char* caption, int left, const QColor& color) {
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(left, 80, 100, 30);
    button->setFont(boldFont());
    QPalette pal = button->palette();
    pal.setColor(QPalette::ButtonText, color);
    button->setPalette(pal);
    return button;
}

}  // namespace

// The window hints leave out the close button, so the title bar offers no way round the question.
// The timer is only prepared here; showEvent starts it, which lets one dialog object be shown
// again.
SaveQueryWindow::SaveQueryWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle("Video Player");
    setFixedSize(499, 124);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, toQColor(kSkyBlue));
    setPalette(pal);

    countdownCaption = new CaptionPanel(this);
    countdownCaption->setGeometry(2, 2, 495, 42);
    countdownCaption->setFont(boldFont());
    countdownCaption->setBackgroundColor(kYellow);
    countdownCaption->setBorder(CaptionPanel::Border::Lowered);
    countdownCaption->setCaption("Save Settings, Auto Save In 10 Seconds");
    saveButton = makeButton(this, "&Save", 8, QColor(0, 128, 0));
    cancelButton = makeButton(this, "&Cancel", 392, Qt::red);
    connect(saveButton, &QPushButton::clicked, this, &SaveQueryWindow::answerSave);
    connect(cancelButton, &QPushButton::clicked, this, &SaveQueryWindow::answerCancel);

    countdownTimer = new QTimer(this);
    countdownTimer->setInterval(1000);
    connect(countdownTimer, &QTimer::timeout, this, &SaveQueryWindow::countDown);
}

void SaveQueryWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    startCountdown();
}

void SaveQueryWindow::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    stopCountdown();
}

// Resets all that an earlier showing left behind. The count starts at 9 because the first tick
// comes a second later: ticks one to nine show 9 down to 1, and the tenth finds 0 and saves, ten
// seconds after showing.
void SaveQueryWindow::startCountdown() {
    answered_ = false;
    ps.autoSaveCountdown = 9;
    countdownTimer->start();
    ps.saveQueryAnswer = 0;
}

void SaveQueryWindow::countDown() {
    if (ps.autoSaveCountdown != 0) {
        countdownCaption->setCaption(QString("Save Settings?, Auto Saving In %1 Seconds").arg(ps.autoSaveCountdown));
        ps.autoSaveCountdown -= 1;
        return;
    }
    countdownCaption->setCaption("Auto Saving");
    countdownTimer->stop();
    ps.saveQueryAnswer = 1;
    answered_ = true;
    done(QDialog::Accepted);
}

// answered_ is set before done(), so a close event raised while the dialog finishes is let
// through.
void SaveQueryWindow::answerSave() {
    countdownTimer->stop();
    ps.saveQueryAnswer = 1;
    answered_ = true;
    done(QDialog::Accepted);
}

// done(Rejected) ends the dialog directly, without passing through the reject override below.
void SaveQueryWindow::answerCancel() {
    countdownTimer->stop();
    ps.saveQueryAnswer = 0;
    answered_ = true;
    done(QDialog::Rejected);
}

void SaveQueryWindow::stopCountdown() { countdownTimer->stop(); }

// Escape arrives here. Before an answer it does nothing, so it does not count as Cancel and the
// countdown runs on.
void SaveQueryWindow::reject() {
    if (answered_) QDialog::reject();
}

void SaveQueryWindow::closeEvent(QCloseEvent* event) {
    if (answered_) {
        QDialog::closeEvent(event);
    } else {
        // Ignoring the event keeps the dialog open, so a close from the window system cannot end
        // it unanswered.
        event->ignore();
    }
}
