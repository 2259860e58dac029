/*
 * Shows the monitors' indexes and corners in a fixed-size dialog, asking the media surface afresh
 * each time the program shows it.
 */
#include "player/display/monitor_info_window.h"

#include <QShowEvent>

#include "player/base/text_format.h"
#include "player/media/media_surface_widget.h"

MonitorInfoWindow::MonitorInfoWindow(QWidget* parent, MediaSurfaceWidget* surface)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      surface_(surface) {
    setWindowTitle("Monitor Info");
    setFixedSize(653, 459);
    monitorList = new QPlainTextEdit("Memo1", this);
    monitorList->setGeometry(0, 0, 653, 459);
}

void MonitorInfoWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimising, and
    // leaves the list as it was.
    if (!event->spontaneous()) listMonitors();
}

void MonitorInfoWindow::listMonitors() {
    monitorList->clear();
    // Without a surface the list stays empty, as the clear has already run.
    if (!surface_) return;
    MediaSurfaceWidget* surface = surface_;
    const int count = surface->monitorCount();
    monitorList->appendPlainText(QString::fromStdString(formatText("This System Has %d Display Monitors", count)));
    // The index is the one setDisplayMonitor takes from DISPLAY_ON_MONITOR: two monitors are
    // listed as 0 and 1.
    for (int i = 0; i < count; ++i) {
        QRect bounds = surface->monitorBounds(i);
        monitorList->appendPlainText(
            QString::fromStdString(formatText("Display Index %d, Left=%d, Top=%d", i, bounds.left(), bounds.top())));
    }
}
