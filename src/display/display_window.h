// TForm2: the display window the public sees, carrying the media surface.
#pragma once

#include <QTimer>
#include <QWidget>

class TVideoGrabber;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    TForm2();

    QTimer* Timer1;
    TVideoGrabber* VideoGrabber1;

    void FormShow();
    void FormHide();
    void Timer1Timer();
    void FormDblClick();
    void VideoGrabber1DblClick();
    // The file on the surface has ended, or failed while it played.
    void VideoGrabber1PlayerEndOfStream();
    // Another capture device was chosen: the console lists its inputs.
    void VideoGrabber1AudioDeviceSelected();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// Start-up steps: enlarge the window by the configured borders, keeping the
// surface's size; then choose the monitor. setDisplayMonitor gives 1 (after
// its message) when the configured monitor does not exist.
void applyDisplayBorders();
int setDisplayMonitor();
