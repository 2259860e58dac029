/*
 * Builds a small dialog of seven label rows and a Close button, and fills in the texts when it is
 * shown. The constructor makes the widgets and lays them out empty; showEvent then calls FormShow,
 * which sets the texts and has fitToRows size the box to them. Centring on the parent comes last,
 * because it needs the final size.
 */
#include "console/about_box.h"

#include <QShowEvent>
#include <algorithm>

#include "base/player_state.h"
#include "platform/caption_panel.h"

AboutBox::AboutBox(QWidget* parent, std::function<QString()> surfaceVersion)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      surfaceVersion_(std::move(surfaceVersion)) {
    setWindowTitle(QString("About ") + "Video Player");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, toQColor(clLime));
    setPalette(pal);
    QFont font("MS Sans Serif");
    font.setPixelSize(16);

    // The members' addresses, so that the loop can store each new label in its own member.
    QLabel** rows[] = {&StaticText1, &StaticText2, &StaticText3, &StaticText4,
                       &StaticText5, &StaticText6, &StaticText7};
    for (int i = 0; i < 7; ++i) {
        auto* label = new QLabel(this);
        label->setFont(font);
        if (i < 4) label->setAlignment(Qt::AlignCenter);
        *rows[i] = label;
    }
    CloseBtn = new QPushButton("&Close", this);
    connect(CloseBtn, &QPushButton::clicked, this, &AboutBox::CloseBtnClick);
    fitToRows();
}

void AboutBox::fitToRows() {
    // The rows' texts come from outside (the surface's version) and the font
    // may be a substitute: the box grows to the widest row.
    constexpr int kMargin = 8;
    int width = 464;
    // Rows 4, 5 and 7 are left out because FormShow gives them no text. The 4 pixels are slack
    // beside the widest text.
    for (QLabel* row : {StaticText1, StaticText2, StaticText3, StaticText6})
        width = std::max(width, row->fontMetrics().horizontalAdvance(row->text()) + 4);
    QLabel* rows[] = {StaticText1, StaticText2, StaticText3, StaticText4, StaticText5, StaticText6, StaticText7};
    // Rows stand 32 apart, so the seventh is at y 200 and the button below it at 232; at the least
    // width of 464 the box is 480 by 269.
    for (int i = 0; i < 7; ++i) rows[i]->setGeometry(kMargin, kMargin + 32 * i, width, 24);
    CloseBtn->setGeometry(kMargin + (width - 75) / 2, kMargin + 32 * 7, 75, 25);
    setFixedSize(width + 2 * kMargin, kMargin + 32 * 7 + 25 + 12);
}

void AboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
    // The rows may have widened the box since Qt centred it.
    if (QWidget* owner = parentWidget()) move(owner->frameGeometry().center() - rect().center());
}

void AboutBox::FormShow() {
    // The version text begins with a blank: two blanks stand before the "v".
    StaticText1->setText(QString("Video Player Program %1").arg(QString::fromUtf8(ps.versionText)));
    StaticText2->setText("Copyright (c) Quil Software Systems, Inc. All rights reserved.");
    StaticText3->setText("www.quilsoftware.com");
    StaticText4->setText("");
    StaticText5->setText("");
    // Calling an empty std::function would throw, so without one the row stays blank.
    StaticText6->setText(surfaceVersion_ ? surfaceVersion_() : QString());
    StaticText7->setText("");
    StaticText7->hide();
    fitToRows();
}

void AboutBox::CloseBtnClick() { accept(); }
