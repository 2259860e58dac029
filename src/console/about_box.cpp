#include "console/about_box.h"

#include <QShowEvent>

#include "app/player_state.h"
#include "platform/caption_panel.h"

TAboutFrm::TAboutFrm(QWidget* parent, std::function<QString()> surfaceVersion)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      surfaceVersion_(std::move(surfaceVersion)) {
    setWindowTitle(QString("About ") + "Video Player");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, toQColor(clLime));
    setPalette(pal);
    QFont font("MS Sans Serif");
    font.setPixelSize(16);

    QLabel** rows[] = {&StaticText1, &StaticText2, &StaticText3, &StaticText4,
                       &StaticText5, &StaticText6, &StaticText7};
    for (int i = 0; i < 7; ++i) {
        auto* label = new QLabel(this);
        label->setFont(font);
        label->setGeometry(8, 8 + 32 * i, 464, 24);
        if (i < 4) label->setAlignment(Qt::AlignCenter);
        *rows[i] = label;
    }
    CloseBtn = new QPushButton("&Close", this);
    CloseBtn->setGeometry((480 - 75) / 2, 8 + 32 * 7, 75, 25);
    connect(CloseBtn, &QPushButton::clicked, this, &TAboutFrm::CloseBtnClick);
    setFixedSize(480, 8 + 32 * 7 + 25 + 12);
}

void TAboutFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TAboutFrm::FormShow() {
    // The version text begins with a blank: two blanks stand before the "v".
    StaticText1->setText(QString("Video Player Program %1").arg(QString::fromUtf8(ps.versionText)));
    StaticText2->setText("Copyright (c) Quil Software Systems, Inc. All rights reserved.");
    StaticText3->setText("www.quilsoftware.com");
    StaticText4->setText("");
    StaticText5->setText("");
    StaticText6->setText(surfaceVersion_ ? surfaceVersion_() : QString());
    StaticText7->setText("");
    StaticText7->hide();
}

void TAboutFrm::CloseBtnClick() { accept(); }
