#include "display/monitor_info_window.h"

#include <QShowEvent>

#include "base/text_format.h"
#include "platform/media_surface_widget.h"

MonitorInfoWindow::MonitorInfoWindow(QWidget* parent, MediaSurfaceWidget* surface)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      surface_(surface) {
    setWindowTitle("Monitor Info");
    setFixedSize(653, 459);
    Memo1 = new QPlainTextEdit("Memo1", this);
    Memo1->setGeometry(0, 0, 653, 459);
}

void MonitorInfoWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void MonitorInfoWindow::FormShow() {
    Memo1->clear();
    if (!surface_) return;
    MediaSurfaceWidget* surface = surface_;
    const int count = surface->MonitorsCount();
    Memo1->appendPlainText(QString::fromStdString(formatText("This System Has %d Display Monitors", count)));
    for (int i = 0; i < count; ++i) {
        QRect bounds = surface->MonitorBounds(i);
        Memo1->appendPlainText(
            QString::fromStdString(formatText("Display Index %d, Left=%d, Top=%d", i, bounds.left(), bounds.top())));
    }
}
