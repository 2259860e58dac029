// The sound server's capture and output devices as GStreamer's device
// monitor sees them, and word of a device that goes away.
#pragma once

#include <functional>
#include <string>
#include <vector>

typedef struct _GstDeviceMonitor GstDeviceMonitor;

struct AudioDevice {
    std::string name;        // what the operator sees
    std::string serverName;  // what the sound server calls it
};

enum class AudioDeviceKind { Capture, Output };

// The names joined by '\n', without a newline after the last one.
std::string joinNames(const std::vector<AudioDevice>& devices);

class AudioDeviceMonitor {
public:
    // Runs on the monitor's own thread with the server's and the operator's
    // name of a device that the server no longer has.
    using RemovedHandler = std::function<void(const std::string& serverName, const std::string& name)>;

    explicit AudioDeviceMonitor(RemovedHandler onRemoved);
    // Returns only once `onRemoved` can no longer run.
    ~AudioDeviceMonitor();
    AudioDeviceMonitor(const AudioDeviceMonitor&) = delete;
    AudioDeviceMonitor& operator=(const AudioDeviceMonitor&) = delete;

    // The server's devices of that kind now, in its order; none without a server.
    std::vector<AudioDevice> devices(AudioDeviceKind kind);
    bool present(const AudioDevice& wanted, AudioDeviceKind kind);

private:
    void start();

    GstDeviceMonitor* monitor_ = nullptr;
    bool started_ = false;
    RemovedHandler onRemoved_;
};
