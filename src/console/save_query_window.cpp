#include "console/save_query_window.h"

#include <QCloseEvent>

#include "base/player_state.h"
#include "platform/caption_panel.h"

namespace {

QFont boldFont() {
    QFont font("MS Sans Serif");
    font.setPixelSize(16);
    font.setBold(true);
    return font;
}

// Both buttons sit in one row, so only `left` places them: Cancel at 392 ends at 492 in a window
// 499 wide.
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

SaveQueryWindow::SaveQueryWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle("Video Player");
    setFixedSize(499, 124);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, toQColor(clSkyBlue));
    setPalette(pal);

    SaveiLabel = new CaptionPanel(this);
    SaveiLabel->setGeometry(2, 2, 495, 42);
    SaveiLabel->setFont(boldFont());
    SaveiLabel->setBackgroundColor(clYellow);
    SaveiLabel->setBorder(CaptionPanel::Border::Lowered);
    SaveiLabel->setCaption("Save Settings, Auto Save In 10 Seconds");
    SaveBtn = makeButton(this, "&Save", 8, QColor(0, 128, 0));
    CancelBtn = makeButton(this, "&Cancel", 392, Qt::red);
    connect(SaveBtn, &QPushButton::clicked, this, &SaveQueryWindow::SaveBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &SaveQueryWindow::CancelBtnClick);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &SaveQueryWindow::Timer1Timer);
}

void SaveQueryWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void SaveQueryWindow::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    FormHide();
}

void SaveQueryWindow::FormShow() {
    answered_ = false;
    ps.autoSaveCountdown = 9;
    Timer1->start();
    ps.saveQueryAnswer = 0;
}

void SaveQueryWindow::Timer1Timer() {
    if (ps.autoSaveCountdown != 0) {
        SaveiLabel->setCaption(QString("Save Settings?, Auto Saving In %1 Seconds").arg(ps.autoSaveCountdown));
        ps.autoSaveCountdown -= 1;
        return;
    }
    SaveiLabel->setCaption("Auto Saving");
    Timer1->stop();
    ps.saveQueryAnswer = 1;
    answered_ = true;
    done(QDialog::Accepted);
}

void SaveQueryWindow::SaveBtnClick() {
    Timer1->stop();
    ps.saveQueryAnswer = 1;
    answered_ = true;
    done(QDialog::Accepted);
}

void SaveQueryWindow::CancelBtnClick() {
    Timer1->stop();
    ps.saveQueryAnswer = 0;
    answered_ = true;
    done(QDialog::Rejected);
}

void SaveQueryWindow::FormHide() { Timer1->stop(); }

// QDialog turns Escape into a call of reject(), so dropping the call keeps the query open.
void SaveQueryWindow::reject() {
    if (answered_) QDialog::reject();
}

void SaveQueryWindow::closeEvent(QCloseEvent* event) {
    if (answered_) {
        QDialog::closeEvent(event);
    } else {
        event->ignore();
    }
}
