#include "player/widgets/range_track_bar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

RangeTrackBar::RangeTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setTickPosition(QSlider::TicksBelow);
    setPageStep(1024);
    setTickInterval(4096);
    // The style fills the groove up to the thumb as if it were a level; on a
    // balance bar that would read as "left", and only the selection range
    // should be marked.
    QPalette pal = palette();
    pal.setColor(QPalette::Highlight, pal.color(QPalette::Button));
    setPalette(pal);
}

void RangeTrackBar::setSelection(int start, int end) {
    selStart_ = start;
    selEnd_ = end;
    update();
}

void RangeTrackBar::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    if (selStart_ == selEnd_ || maximum() == minimum()) return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    auto x = [&](int value) {
        return groove.left() + QStyle::sliderPositionFromValue(minimum(), maximum(), value, groove.width());
    };
    QPainter p(this);
    p.fillRect(QRect(QPoint(x(selStart_), groove.center().y() - 2), QPoint(x(selEnd_), groove.center().y() + 2)),
               QColor(0, 120, 215));
}

void markBalance(RangeTrackBar* bar) {
    int position = bar->value();
    if (position > 0) {
        bar->setSelection(0, position);
    } else if (position < 0) {
        bar->setSelection(position, 0);
    } else {
        bar->setSelection(0, 0);
    }
}
