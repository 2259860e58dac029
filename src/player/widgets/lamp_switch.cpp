/*
 * Left click, space key and the caption's mnemonic all toggle through setActive, which stores the
 * state, requests a repaint and then calls OnChange.
 */
#include "player/widgets/lamp_switch.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>

LampSwitch::LampSwitch(const QString& caption, QWidget* parent) : QWidget(parent), caption_(caption) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(25);
    // The '&' of the caption gives the switch its keyboard mnemonic.
    grabShortcut(QKeySequence::mnemonic(caption));
}

void LampSwitch::setActive(bool on) {
    // Setting the present state again does nothing, so a handler that sets the switch to the value
    // it already has does not call itself forever.
    if (on == active_) return;
    active_ = on;
    update();
    if (OnChange) OnChange();
}

void LampSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At the minimum height of 25 this is min(17, 16) = 16, and the lamp starts at y = 4.
    const int lamp = std::min(height() - 8, 16);
    QRect led(4, (height() - lamp) / 2, lamp, lamp);
    p.setPen(Qt::black);
    p.setBrush(active_ ? QColor(0, 220, 0) : QColor(0, 70, 0));
    p.drawEllipse(led);
    QString text = caption_;
    text.remove('&');
    p.drawText(QRect(led.right() + 8, 0, width() - led.right() - 8, height()), Qt::AlignVCenter | Qt::AlignLeft,
               text);
    if (hasFocus()) {
        // Only the frame: the lamp's brush would fill the switch over its caption.
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void LampSwitch::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) setActive(!active_);
}

void LampSwitch::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        setActive(!active_);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool LampSwitch::event(QEvent* event) {
    // The mnemonic grabbed in the constructor arrives as a Shortcut event, which keyPressEvent
    // never sees.
    if (event->type() == QEvent::Shortcut) {
        setFocus(Qt::ShortcutFocusReason);
        setActive(!active_);
        return true;
    }
    return QWidget::event(event);
}
