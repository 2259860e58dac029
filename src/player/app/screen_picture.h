// The Qt side of the status report: the picture of the display window and
// the state of the live sound, asked for from the status run's thread.
#pragma once

#include <string>

class QWidget;
class AudioPassThrough;

// What `window` shows, video frames included, as JPEG bytes at most
// `maxWidth` pixels wide; empty when it could not be taken. The window paints
// itself into a picture on the main thread, as it paints the screen; the
// scaling and the encoding stay on the calling thread, off the show's.
std::string windowPictureJpeg(QWidget& window, int maxWidth);

// Whether the live sound passes through now, and the chosen capture device.
bool liveSoundState(AudioPassThrough& audio, std::string& device);
