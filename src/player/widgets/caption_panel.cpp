/*
 * Shows a text on a coloured ground, keeping the colour both as given, for the getter, and in the
 * palette Qt paints from.
 */
#include "player/widgets/caption_panel.h"

#include <QPalette>

QColor toQColor(BgrColor color) {
    // Red is the lowest byte: 0x00FF8000 becomes red 0, green 128, blue 255.
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

CaptionPanel::CaptionPanel(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    // Without this a child label leaves its ground unpainted and the palette's Window colour never
    // shows.
    setAutoFillBackground(true);
    setFrameShape(QFrame::Panel);
    setLineWidth(1);
    setBorder(Border::Lowered);
    setBackgroundColor(kButtonFace);
}

void CaptionPanel::setCaption(const QString& caption) { setText(caption); }

void CaptionPanel::setBackgroundColor(BgrColor color) {
    background_ = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, toQColor(color));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
}

void CaptionPanel::setBorder(Border border) {
    setFrameShadow(border == Border::Raised ? QFrame::Raised : QFrame::Sunken);
}

void CaptionPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    QLabel::mouseDoubleClickEvent(event);
    emit doubleClicked();
}
