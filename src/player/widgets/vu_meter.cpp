#include "player/widgets/vu_meter.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// dB per update that the needle may fall; updates come about 20 times a second.
constexpr double kFallPerUpdateDb = 1.5;
// The scale spans this arc, centred on the vertical.
constexpr double kArcDegrees = 90.0;

}  // namespace

VuMeter::VuMeter(const QString& label, QWidget* parent) : QWidget(parent), label_(label) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VuMeter::setLevelDb(double db) {
    double target = std::clamp(db, kMinDb, kMaxDb);
    double next = target >= needleDb_ ? target : std::max(target, needleDb_ - kFallPerUpdateDb);
    if (next != needleDb_) {
        needleDb_ = next;
        update();
    }
}

double VuMeter::needlePosition() const { return (needleDb_ - kMinDb) / (kMaxDb - kMinDb); }

void VuMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(250, 240, 200));

    // The pivot sits below the face so that the needle sweeps a flat arc.
    const double w = width(), h = height();
    const QPointF pivot(w / 2.0, h * 1.05);
    const double radius = std::min(h * 0.9, w * 0.65);
    auto angleOf = [](double position) {
        return (-kArcDegrees / 2.0 + position * kArcDegrees) * std::numbers::pi / 180.0;
    };
    auto pointAt = [&](double position, double r) {
        double a = angleOf(position);
        return QPointF(pivot.x() + r * std::sin(a), pivot.y() - r * std::cos(a));
    };

    // Scale: black up to 0 dB, red beyond, with a tick every 10 dB and at 0.
    const double zero = (0.0 - kMinDb) / (kMaxDb - kMinDb);
    p.setPen(QPen(Qt::black, 2));
    QPainterPath scale;
    for (int i = 0; i <= 50; ++i) {
        QPointF pt = pointAt(zero * i / 50.0, radius * 0.85);
        i == 0 ? scale.moveTo(pt) : scale.lineTo(pt);
    }
    p.drawPath(scale);
    p.setPen(QPen(Qt::red, 3));
    p.drawLine(pointAt(zero, radius * 0.85), pointAt(1.0, radius * 0.85));
    p.setPen(QPen(Qt::black, 1));
    for (double db = kMinDb; db <= 0.0; db += 10.0) {
        double pos = (db - kMinDb) / (kMaxDb - kMinDb);
        p.drawLine(pointAt(pos, radius * 0.85), pointAt(pos, radius * 0.95));
    }

    p.drawText(QRectF(0, h * 0.55, w, h * 0.2), Qt::AlignCenter, label_);

    p.setPen(QPen(QColor(20, 20, 20), 2));
    p.drawLine(pointAt(needlePosition(), radius * 0.15), pointAt(needlePosition(), radius));
}
