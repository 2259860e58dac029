// LampSwitch: an on/off switch with a lamp and a caption. Its change event
// fires whenever the state changes, also when the program sets it.
#pragma once

#include <QWidget>
#include <functional>

class LampSwitch : public QWidget {
    Q_OBJECT
public:
    explicit LampSwitch(const QString& caption, QWidget* parent = nullptr);

    bool Active() const { return active_; }
    void setActive(bool on);
    QString caption() const { return caption_; }

    std::function<void()> OnChange;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString caption_;
    bool active_ = false;
};
