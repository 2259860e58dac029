// DisplayWindow: the display window the public sees, carrying the media surface. It
// knows no other window: it announces being shown or hidden, and the console
// follows.
#pragma once

#include <QTimer>
#include <QWidget>

class MediaSurfaceWidget;

class DisplayWindow : public QWidget {
    Q_OBJECT
public:
    DisplayWindow();

    QTimer* placementTimer;
    MediaSurfaceWidget* surfaceWidget;

    void onShown();
    void onHidden();
    void moveToMonitor();
    void hideOnDoubleClick();
    // The file on the surface has ended, or failed while it played.
    void onSurfaceEnded();

    // Start-up steps: enlarge the window by the configured borders, keeping
    // the surface's size; then choose the monitor. setDisplayMonitor gives 1
    // (after its message) when the configured monitor does not exist. With a
    // full-screen display it also sizes the window to that monitor
    // (coverMonitor), the borders then framing the surface inside it.
    void applyDisplayBorders();
    int setDisplayMonitor();
    void coverMonitor(QSize monitor);

signals:
    // Emitted by the program's own show and hide, after the placement timer
    // is set and before the log line.
    void displayShown();
    void displayHidden();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
