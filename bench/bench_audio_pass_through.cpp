// The live sound pass-through against gst-launch-1.0 running the same plain
// pipeline (with the queue that both need): latency from capture to output,
// and CPU seconds per minute of passing sound through.
//
// Needs the test sound server (null sinks "in" and "out"):
//   source scripts/lib/pulse.sh; start_pulse
//   build/bench/bench_audio_pass_through [cpu-seconds-to-run, default 60]
//   stop_pulse
// The latency is the time between a tone's onset seen on the monitor of "in"
// (the capture device) and on the monitor of "out" (the output), both seen by
// the same kind of probe, so the probes' own delay cancels out.
#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gst/gst.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "player/live_sound/audio_pass_through.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kOnsetDb = -30.0;
const char* kPlainPipeline =
    "pulsesrc device=in.monitor ! queue ! audioconvert ! audioresample ! volume ! audiopanorama ! level ! "
    "pulsesink device=out";

// Remembers when sound was last seen above the onset level, and when it
// first rose above it after silence.
class OnsetProbe {
public:
    explicit OnsetProbe(const char* source) {
        std::string description = std::string("pulsesrc device=") + source +
                                  " latency-time=5000 ! level interval=5000000 ! fakesink";
        pipeline_ = gst_parse_launch(description.c_str(), nullptr);
        GstBus* bus = gst_element_get_bus(pipeline_);
        gst_bus_set_sync_handler(bus, onMessage, this, nullptr);
        gst_object_unref(bus);
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    }
    ~OnsetProbe() {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
    bool loud() const { return loud_; }
    Clock::time_point onset() const { return Clock::time_point(Clock::duration(onset_.load())); }

private:
    static GstBusSyncReply onMessage(GstBus*, GstMessage* message, gpointer data) {
        auto* self = static_cast<OnsetProbe*>(data);
        const GstStructure* s = gst_message_get_structure(message);
        if (s && gst_structure_has_name(s, "level")) {
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            auto* peaks = static_cast<GValueArray*>(g_value_get_boxed(gst_structure_get_value(s, "peak")));
            double db = g_value_get_double(g_value_array_get_nth(peaks, 0));
            G_GNUC_END_IGNORE_DEPRECATIONS
            bool loud = db > kOnsetDb;
            if (loud && !self->loud_) self->onset_ = Clock::now().time_since_epoch().count();
            self->loud_ = loud;
        }
        return GST_BUS_DROP;
    }
    GstElement* pipeline_ = nullptr;
    std::atomic<bool> loud_{false};
    std::atomic<Clock::rep> onset_{0};
};

pid_t spawnLaunch(const std::string& pipeline) {
    std::vector<std::string> args{"gst-launch-1.0", "-q"};
    size_t start = 0;
    while (start < pipeline.size()) {
        size_t end = pipeline.find(' ', start);
        if (end == std::string::npos) end = pipeline.size();
        if (end > start) args.push_back(pipeline.substr(start, end - start));
        start = end + 1;
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "gst-launch-1.0", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

void endChild(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGINT);
    int status;
    ::waitpid(pid, &status, 0);
}

bool waitFor(const std::function<bool()>& done, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Median of several tone onsets, in milliseconds; -1 when sound never came through.
double latencyMs(int onsets) {
    OnsetProbe capture("in.monitor"), output("out.monitor");
    std::vector<double> samples;
    for (int i = 0; i < onsets; ++i) {
        if (!waitFor([&] { return !capture.loud() && !output.loud(); }, 10)) return -1;
        pid_t tone = spawnLaunch("audiotestsrc is-live=true volume=0.5 ! pulsesink device=in");
        bool through = waitFor([&] { return capture.loud() && output.loud(); }, 10);
        endChild(tone);
        if (!through) return -1;
        samples.push_back(std::chrono::duration<double, std::milli>(output.onset() - capture.onset()).count());
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double cpuSecondsOfSelf() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double cpuSecondsOfChild(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    long ticks = 0;
    for (int i = 1; i <= 15 && stat >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stol(field);
    return static_cast<double>(ticks) / ::sysconf(_SC_CLK_TCK);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!std::getenv("PULSE_SERVER")) {
        std::fprintf(stderr, "PULSE_SERVER is not set: start the test sound server first (scripts/lib/pulse.sh)\n");
        return 2;
    }
    double runSeconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    gst_init(nullptr, nullptr);
    const int onsets = 7;

    double oursLatency, plainLatency, oursCpu, plainCpu;
    {
        AudioPassThrough audio;
        audio.captureDeviceNames();
        audio.outputDeviceNames();
        audio.selectCaptureDevice(1);  // Monitor of Test_Input
        audio.selectOutputDevice(0);  // Test_Output
        audio.setInputVolume(65535);
        if (!audio.startLiveSound()) {
            std::fprintf(stderr, "the pass-through did not start\n");
            return 1;
        }
        oursLatency = latencyMs(onsets);
        pid_t tone = spawnLaunch("audiotestsrc is-live=true volume=0.5 ! pulsesink device=in");
        double before = cpuSecondsOfSelf();
        // The player's own loop wakes rarely; polling here must not cost more.
        auto end = Clock::now() + std::chrono::duration<double>(runSeconds);
        while (Clock::now() < end) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        oursCpu = cpuSecondsOfSelf() - before;
        endChild(tone);
    }
    {
        pid_t plain = spawnLaunch(kPlainPipeline);
        plainLatency = latencyMs(onsets);
        pid_t tone = spawnLaunch("audiotestsrc is-live=true volume=0.5 ! pulsesink device=in");
        double before = cpuSecondsOfChild(plain);
        std::this_thread::sleep_for(std::chrono::duration<double>(runSeconds));
        plainCpu = cpuSecondsOfChild(plain) - before;
        endChild(tone);
        endChild(plain);
    }
    std::printf("capture-to-output latency, median of %d onsets: pass-through %.0f ms, gst-launch %.0f ms\n",
                onsets, oursLatency, plainLatency);
    std::printf("CPU over %.0f s: pass-through %.2f s (%.3f s per minute), gst-launch %.2f s (%.3f s per minute)\n",
                runSeconds, oursCpu, oursCpu * 60 / runSeconds, plainCpu, plainCpu * 60 / runSeconds);
    return 0;
}
