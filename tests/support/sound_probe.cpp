/*
 * Plays and measures sound through GStreamer pipelines built from text descriptions, and helps
 * tests wait and run commands. A tone is a pipeline that plays as long as its object lives. A
 * probe's pipeline posts peak levels on its bus, and a sync handler passes them to take() on the
 * thread that posts them, while the test reads them from its own. A mutex therefore guards the
 * levels and the serial number. A pipeline that cannot be built stays null, which stop() accepts.
 */
#include "sound_probe.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <gst/gst.h>
#include <thread>

namespace {

GstBusSyncReply onProbeMessage(GstBus*, GstMessage* message, gpointer data) {
    const GstStructure* s = gst_message_get_structure(message);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT && s && gst_structure_has_name(s, "level")) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        auto* peaks = static_cast<GValueArray*>(g_value_get_boxed(gst_structure_get_value(s, "peak")));
        double left = g_value_get_double(g_value_array_get_nth(peaks, 0));
        // A mono source has a single peak, which then counts for both sides.
        double right = peaks->n_values > 1 ? g_value_get_double(g_value_array_get_nth(peaks, 1)) : left;
        G_GNUC_END_IGNORE_DEPRECATIONS
        static_cast<OutputProbe*>(data)->take(left, right);
    }
    // Nothing here pops messages from the bus, so keeping them would let its queue grow for as
    // long as the probe runs.
    return GST_BUS_DROP;
}

GstElement* launch(const std::string& description) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    // The parser can set an error and still return a partly built pipeline, so both have to be
    // freed.
    if (error) {
        g_clear_error(&error);
        if (pipeline) gst_object_unref(pipeline);
        return nullptr;
    }
    return pipeline;
}

void stop(GstElement*& pipeline) {
    if (!pipeline) return;
    // GStreamer wants an element in the NULL state before its last reference goes. This also ends
    // the streaming threads that call take().
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    pipeline = nullptr;
}

// Digital silence has a peak of minus infinity dB; it becomes -120, as does -150, while -6 stays.
double floorDb(double db) { return std::isfinite(db) ? std::max(db, -120.0) : -120.0; }

}  // namespace

Tone::Tone(const std::string& device, double pan) {
    char description[256];
    std::snprintf(description, sizeof description,
                  "audiotestsrc is-live=true freq=440 volume=0.5 ! audio/x-raw,channels=2 ! "
                  "audiopanorama method=simple panorama=%.2f ! pulsesink device=%s",
                  pan, device.c_str());
    pipeline_ = launch(description);
    if (pipeline_ && gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) stop(pipeline_);
}

Tone::~Tone() { stop(pipeline_); }

OutputProbe::OutputProbe(const std::string& source) {
    pipeline_ = launch("pulsesrc device=" + source + " ! level interval=50000000 ! fakesink");
    if (!pipeline_) return;
    GstBus* bus = gst_element_get_bus(pipeline_);
    // Set before the pipeline plays, so the first level message already finds the handler.
    gst_bus_set_sync_handler(bus, onProbeMessage, this, nullptr);
    gst_object_unref(bus);
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

OutputProbe::~OutputProbe() { stop(pipeline_); }

void OutputProbe::take(double left, double right) {
    std::lock_guard lock(lock_);
    left_ = floorDb(left);
    right_ = floorDb(right);
    ++serial_;
}

double OutputProbe::leftDb() const {
    std::lock_guard lock(lock_);
    return left_;
}

double OutputProbe::rightDb() const {
    std::lock_guard lock(lock_);
    return right_;
}

unsigned long OutputProbe::serial() const {
    std::lock_guard lock(lock_);
    return serial_;
}

bool waitUntil(const std::function<bool()>& done, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        // Checked after `done`, so even a wait of 0 seconds tests the condition once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string runCommand(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    return ::pclose(pipe) == 0 ? output : "";
}
