// One pixel of the X screen read every two milliseconds from a thread of its
// own: fast enough to catch a single black frame (33 ms at 30 fps) between
// two items of the show, which a screenshot now and then would miss.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct PixelSample {
    double seconds = 0;  // since the watch began
    int r = 0, g = 0, b = 0;
};

class PixelWatch {
public:
    // Reads (x, y) on $DISPLAY until destroyed; `error` is set when it cannot.
    PixelWatch(int x, int y);
    ~PixelWatch();
    PixelWatch(const PixelWatch&) = delete;
    PixelWatch& operator=(const PixelWatch&) = delete;

    const std::string& error() const { return error_; }
    // The first sample and each one whose colour differs from the one before.
    std::vector<PixelSample> changes() const;

private:
    void run(void* display);

    int x_, y_;
    std::string error_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<PixelSample> changes_;
    std::thread thread_;
};
