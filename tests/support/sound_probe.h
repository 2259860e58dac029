// Test helpers on the test sound server: a tone played into a device, and a
// probe that measures what reaches a device's monitor.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>

typedef struct _GstElement GstElement;

// Where `name` stands among the lines of a device list, -1 when it is missing.
inline int indexOf(const std::string& list, const std::string& name) {
    std::istringstream in(list);
    std::string line;
    for (int i = 0; std::getline(in, line); ++i)
        if (line == name) return i;
    return -1;
}

// A 440 Hz sine at -6 dB peak per channel, played into the sink `device`;
// `pan` -1 puts it in the left channel only, 1 in the right only.
class Tone {
public:
    explicit Tone(const std::string& device, double pan = 0.0);
    ~Tone();
    bool playing() const { return pipeline_ != nullptr; }

private:
    GstElement* pipeline_ = nullptr;
};

// Peak levels in dB of what is captured from `source`, e.g. "out.monitor".
class OutputProbe {
public:
    explicit OutputProbe(const std::string& source);
    ~OutputProbe();
    double leftDb() const;
    double rightDb() const;
    unsigned long serial() const;

    void take(double left, double right);

private:
    GstElement* pipeline_ = nullptr;
    mutable std::mutex lock_;
    double left_ = -120.0, right_ = -120.0;
    unsigned long serial_ = 0;
};

// Runs the Qt event loop until `done` holds or `seconds` pass; true when it holds.
bool waitUntil(const std::function<bool()>& done, double seconds = 10.0);

// Runs a shell command; its standard output, or "" when it fails.
std::string runCommand(const std::string& command);
