#include "player/display/display_window.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <cstdint>

#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/base/text_format.h"
#include "player/log/fault_report.h"
#include "player/log/program_log.h"
#include "player/media/media_surface_widget.h"
#include "player/schedule/video_presentation.h"
#include "player/settings/optional_keys.h"

DisplayWindow::DisplayWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle("Form2");
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    resize(720, 575);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->geometry();
        move(area.x() + (area.width() - 720) / 2, area.y() + (area.height() - 575) / 2);
    }

    placementTimer = new QTimer(this);
    placementTimer->setInterval(30);
    connect(placementTimer, &QTimer::timeout, this, &DisplayWindow::moveToMonitor);

    surfaceWidget = new MediaSurfaceWidget(this);
    surfaceWidget->setGeometry(0, 0, 720, 570);
    surfaceWidget->onDoubleClick = [this] { hideOnDoubleClick(); };
    surfaceWidget->onEnded = [this] { onSurfaceEnded(); };
}

void DisplayWindow::onSurfaceEnded() { ::finishVideo(); }

void DisplayWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) onShown();
}

void DisplayWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) onHidden();
}

void DisplayWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    hideOnDoubleClick();
}

void DisplayWindow::onShown() {
    if (ps.firstShowDone == 0) {
        ps.firstShowDone = 1;
        // Placement waits for the message loop, after setDisplayMonitor has run.
        placementTimer->start();
    }
    emit displayShown();
    if (ps.stopRequested == 0) writeProgramLog("Display Visible");
}

void DisplayWindow::onHidden() {
    placementTimer->stop();
    emit displayHidden();
    if (ps.stopRequested == 0) writeProgramLog("Display Hidden");
}

void DisplayWindow::moveToMonitor() {
    // Start-up repaints the splash through processEvents, which can fire this
    // timer before setDisplayMonitor has run; only the message loop counts.
    if (QThread::currentThread()->loopLevel() == 0) return;
    placementTimer->stop();
    if (ps.placementPending == 1) move(ps.displayLeft, ps.displayTop);
}

// A double click on the window or on its surface hides it.
void DisplayWindow::hideOnDoubleClick() { hide(); }

namespace {

// Validation keeps borders and shifts far smaller; these cuts only keep a
// value that got past it from overflowing here or in Qt's own geometry, which
// holds no window larger than QWIDGETSIZE_MAX.
int borderThatFits(int32_t border, int size) {
    const int64_t room = (int64_t{QWIDGETSIZE_MAX} - size) / 2;
    return static_cast<int>(std::clamp<int64_t>(border, -room, room));
}

int32_t shifted(int corner, int32_t shift) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{corner} + shift, -int64_t{QWIDGETSIZE_MAX}, int64_t{QWIDGETSIZE_MAX}));
}

}  // namespace

void DisplayWindow::applyDisplayBorders() {
    MediaSurfaceWidget* surface = surfaceWidget;
    const int topBottom = borderThatFits(ps.DISPLAY_BORDER_TOP_BOTTOM, height());
    resize(width(), height() + 2 * topBottom);
    surface->move(surface->x(), surface->y() + topBottom);
    const int leftRight = borderThatFits(ps.DISPLAY_BORDER_LEFT_RIGHT, width());
    resize(width() + 2 * leftRight, height());
    surface->move(surface->x() + leftRight, surface->y());
}

void DisplayWindow::coverMonitor(QSize monitor) {
    // The borders frame the picture inside the monitor instead of growing the
    // window; borders wider than the monitor leave a sliver, never a surface
    // of no size, which no picture could be fitted to.
    const int leftRight = std::clamp(ps.DISPLAY_BORDER_LEFT_RIGHT, 0, (monitor.width() - 1) / 2);
    const int topBottom = std::clamp(ps.DISPLAY_BORDER_TOP_BOTTOM, 0, (monitor.height() - 1) / 2);
    resize(monitor);
    surfaceWidget->setGeometry(leftRight, topBottom, monitor.width() - 2 * leftRight,
                               monitor.height() - 2 * topBottom);
}

int DisplayWindow::setDisplayMonitor() {
    const int index = ps.DISPLAY_ON_MONITOR;
    if (index < 0) return 0;
    MediaSurfaceWidget* surface = surfaceWidget;
    const int count = surface->monitorCount();
    if (index >= count) {
        std::string message = formatText("setDisplayMonitor Error, system has %d monitors, requested %d", count, index);
        return reportLogThenBox(message);
    }
    QRect bounds = surface->monitorBounds(index);
    if (fullScreenDisplay()) coverMonitor(bounds.size());
    if (ps.DEBUG_LOGGING != 0) {
        writeProgramLog(formatText("setDisplayMonitor Index %d, Left %d, Top %d", index, bounds.left(), bounds.top()));
    }
    ps.displayTop = shifted(bounds.top(), ps.DISPLAY_TOP_SHIFT);
    ps.displayLeft = shifted(bounds.left(), ps.DISPLAY_LEFT_SHIFT);
    ps.placementPending = 1;
    return 0;
}
