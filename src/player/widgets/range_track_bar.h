// A horizontal track bar that can mark a selection range along its groove:
// the balance bars mark the stretch between the centre and the thumb.
#pragma once

#include <QSlider>

class RangeTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit RangeTrackBar(QWidget* parent = nullptr);

    void setSelection(int start, int end);
    int selectionStart() const { return selStart_; }
    int selectionEnd() const { return selEnd_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int selStart_ = 0;
    int selEnd_ = 0;
};

// The balance highlight: from the centre to a positive position, from a
// negative one to the centre, none at the centre.
void markBalance(RangeTrackBar* bar);
