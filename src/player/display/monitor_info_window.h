// MonitorInfoWindow: lists the monitors as the media surface numbers them.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>

class MediaSurfaceWidget;

class MonitorInfoWindow : public QDialog {
    Q_OBJECT
public:
    // Lists the monitors as `surface` numbers them.
    MonitorInfoWindow(QWidget* parent, MediaSurfaceWidget* surface);

    QPlainTextEdit* monitorList;

    void listMonitors();

protected:
    void showEvent(QShowEvent* event) override;

private:
    MediaSurfaceWidget* surface_;
};
