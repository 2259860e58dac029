// Screenshots of the whole X screen, taken by ImageMagick's import, so that
// what the X server shows is checked, including frames drawn by GStreamer.
#pragma once

#include <QColor>
#include <QImage>
#include <functional>

QImage takeScreenShot();
// Runs the Qt event loop until `predicate` holds or `timeoutMs` passes.
bool processEventsUntil(int timeoutMs, const std::function<bool()>& predicate);
void processEventsFor(int milliseconds);
// Near a pure colour: each channel within 60 of it (JPEG and YUV round colours).
bool near(QColor actual, QColor expected);
// Waits until the screen shows `expected` at (x, y); returns the last colour seen.
QColor waitForPixel(int x, int y, QColor expected, int timeoutMs = 5000);
