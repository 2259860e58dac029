// VuMeter: an analog needle meter for one sound channel, drawn from peak
// levels in dB, as the console's meter panels show it.
#pragma once

#include <QWidget>

class VuMeter : public QWidget {
    Q_OBJECT
public:
    // The scale runs from kMinDb at the left stop to kMaxDb at the right.
    static constexpr double kMinDb = -40.0;
    static constexpr double kMaxDb = 3.0;

    explicit VuMeter(const QString& label, QWidget* parent = nullptr);

    // A real needle cannot jump down: it rises at once and falls back slowly,
    // so short peaks stay readable.
    void setLevelDb(double db);
    double needleDb() const { return needleDb_; }
    // 0 at the left stop, 1 at the right stop.
    double needlePosition() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    double needleDb_ = kMinDb;
};
