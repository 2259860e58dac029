/*
 * Shows the program's and the surface's version in a fixed-size dialog of seven label rows above a
 * Close button. The constructor builds the widgets without texts; each show event then fills the
 * rows, sizes the box to them and centres it over its parent, if it has one. Widths are measured
 * from the label texts, so the layout has to run again whenever those change.
 */
#include "player/console/about_box.h"

#include <QShowEvent>
#include <algorithm>

#include "player/base/player_state.h"
#include "player/widgets/caption_panel.h"

AboutBox::AboutBox(QWidget* parent, std::function<QString()> surfaceVersion)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      surfaceVersion_(std::move(surfaceVersion)) {
    setWindowTitle(QString("About ") + "Video Player");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, toQColor(kLime));
    setPalette(pal);
    QFont font("MS Sans Serif");
    // A pixel size keeps the text in step with the 24-pixel rows whatever the screen's DPI.
    font.setPixelSize(16);

    QLabel** rows[] = {&titleRow, &copyrightRow, &websiteRow, &blankRow4,
                       &blankRow5, &surfaceVersionRow, &hiddenRow7};
    for (int i = 0; i < 7; ++i) {
        auto* label = new QLabel(this);
        label->setFont(font);
        if (i < 4) label->setAlignment(Qt::AlignCenter);
        *rows[i] = label;
    }
    closeButton = new QPushButton("&Close", this);
    connect(closeButton, &QPushButton::clicked, this, &AboutBox::closeBox);
    fitToRows();
}

void AboutBox::fitToRows() {
    // The rows' texts come from outside (the surface's version) and the font
    // may be a substitute: the box grows to the widest row.
    constexpr int kMargin = 8;
    int width = 464;
    for (QLabel* row : {titleRow, copyrightRow, websiteRow, surfaceVersionRow})
        width = std::max(width, row->fontMetrics().horizontalAdvance(row->text()) + 4);
    QLabel* rows[] = {titleRow, copyrightRow, websiteRow, blankRow4, blankRow5, surfaceVersionRow, hiddenRow7};
    for (int i = 0; i < 7; ++i) rows[i]->setGeometry(kMargin, kMargin + 32 * i, width, 24);
    closeButton->setGeometry(kMargin + (width - 75) / 2, kMargin + 32 * 7, 75, 25);
    // At the least width of 464 the box is 480 wide and 8 + 224 + 25 + 12 = 269 high.
    setFixedSize(width + 2 * kMargin, kMargin + 32 * 7 + 25 + 12);
}

// The rows are filled before the move because centring needs the final size from rect().
void AboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fillRows();
    // The rows may have widened the box since Qt centred it.
    if (QWidget* owner = parentWidget()) move(owner->frameGeometry().center() - rect().center());
}

void AboutBox::fillRows() {
    // The version text begins with a blank: two blanks stand before the "v".
    titleRow->setText(QString("Video Player Program %1").arg(QString::fromUtf8(ps.versionText)));
    copyrightRow->setText("Copyright (c) Quil Software Systems, Inc. All rights reserved.");
    websiteRow->setText("www.quilsoftware.com");
    blankRow4->setText("");
    blankRow5->setText("");
    // Calling an empty std::function throws, so a box built without one leaves this row blank.
    surfaceVersionRow->setText(surfaceVersion_ ? surfaceVersion_() : QString());
    hiddenRow7->setText("");
    hiddenRow7->hide();
    fitToRows();
}

void AboutBox::closeBox() { accept(); }
