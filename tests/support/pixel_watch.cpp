/*
 * Polls one pixel of the root window on a background thread and stores a sample whenever its
 * colour differs from the previous reading. The constructor opens the display and hands it to the
 * thread, which closes it after leaving its loop. The destructor sets the stop flag and joins. The
 * sample list is shared with callers, so reads and writes of it both take the mutex.
 */
#include "pixel_watch.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>

namespace {

int ignoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

PixelWatch::PixelWatch(int x, int y) : x_(x), y_(y) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        error_ = "cannot open the X display";
        return;
    }
    // A window closing between two reads must not end the test program.
    XSetErrorHandler(ignoreXError);
    thread_ = std::thread([this, display] { run(display); });
}

PixelWatch::~PixelWatch() {
    stop_ = true;
    // Not joinable when the constructor returned early without a display. Otherwise the join must
    // finish before the members go, as run() still uses them.
    if (thread_.joinable()) thread_.join();
}

std::vector<PixelSample> PixelWatch::changes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return changes_;
}

void PixelWatch::run(void* opened) {
    auto* display = static_cast<Display*>(opened);
    const Window root = DefaultRootWindow(display);
    const Visual* visual = DefaultVisual(display, DefaultScreen(display));
    // Xvfb's 24-bit TrueColor visual: 8 bits a channel at these masks.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        // Counts the zero bits below the mask: 0xff0000 gives a shift of 16, so pixel 0x5090d0
        // yields 0x50. A zero mask yields 0.
        int shift = 0;
        while (mask && !((mask >> shift) & 1)) ++shift;
        return int((pixel & mask) >> shift) & 0xff;
    };
    const auto start = std::chrono::steady_clock::now();
    bool first = true;
    PixelSample last;
    while (!stop_) {
        if (XImage* image = XGetImage(display, root, x_, y_, 1, 1, AllPlanes, ZPixmap)) {
            const unsigned long pixel = XGetPixel(image, 0, 0);
            XDestroyImage(image);
            PixelSample sample;
            sample.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            sample.r = channel(pixel, visual->red_mask);
            sample.g = channel(pixel, visual->green_mask);
            sample.b = channel(pixel, visual->blue_mask);
            // Without `first`, a black first pixel would equal the zeros `last` starts with and go
            // unrecorded.
            if (first || sample.r != last.r || sample.g != last.g || sample.b != last.b) {
                std::lock_guard<std::mutex> lock(mutex_);
                changes_.push_back(sample);
            }
            first = false;
            last = sample;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    XCloseDisplay(display);
}
