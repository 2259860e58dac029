// The status texts a transfer run puts on the console, as the tests record them.
#pragma once

#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "player/base/colors.h"
#include "player/base/console_status.h"

using Lines = std::vector<std::string>;

struct Status {
    std::string text;
    BgrColor color;
    bool operator==(const Status&) const = default;
};

inline void PrintTo(const Status& s, std::ostream* os) { *os << '"' << s.text << "\" 0x" << std::hex << s.color; }

constexpr BgrColor kStatusYellow = 0x00FFFF;
constexpr BgrColor kStatusGreen = 0x00FF00;
constexpr BgrColor kStatusMagenta = 0xFF00FF;

// The console's first status line, where a transfer writes: a text, then its
// colour. Texts on the other line are not the transfer's and are not kept.
class StatusRecorder : public ConsoleStatus {
public:
    // Runs on each caption before it is kept; a test may throw from it.
    std::function<void(const std::string& caption)> onCaption;

    void setStatusText(StatusLine line, const std::string& caption) override {
        if (line != StatusLine::Transfer) return;
        if (onCaption) onCaption(caption);
        std::lock_guard<std::mutex> guard(mutex_);
        caption_ = caption;
    }
    void setStatusColor(StatusLine line, BgrColor color) override {
        if (line != StatusLine::Transfer) return;
        std::lock_guard<std::mutex> guard(mutex_);
        statuses_.push_back({caption_, color});
    }
    std::vector<Status> take() {
        std::lock_guard<std::mutex> guard(mutex_);
        return std::exchange(statuses_, {});
    }

private:
    std::mutex mutex_;
    std::string caption_;
    std::vector<Status> statuses_;
};
