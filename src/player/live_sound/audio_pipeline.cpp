#include "player/live_sound/audio_pipeline.h"

#include <algorithm>
#include <cmath>
#include <gst/gst.h>

#include "player/log/program_log.h"

namespace {

constexpr guint64 kLevelIntervalNs = 50 * GST_MSECOND;

// Balance must attenuate the far channel only: the panoramas' default
// method moves one channel's sound into the other. Capture and output
// share one thread without the queue between them, and the output's waits
// then starve the capture: sound comes through in bursts seconds apart. A
// leaky queue is no cure: it drops what the output holds back while it
// starts, with the same bursts. The devices are outside input and so are
// set on the elements, never written into this text.
std::string description() {
    return "pulsesrc name=source ! queue ! audioconvert ! capsfilter caps=\"audio/x-raw,channels=2\" "
           "! volume name=inputVolume ! audiopanorama name=inputPan method=simple ! audioconvert "
           "! capsfilter name=channels caps=\"audio/x-raw,channels=2\" ! audioconvert "
           "! capsfilter caps=\"audio/x-raw,channels=2\" ! audioresample ! volume name=outputVolume "
           "! audiopanorama name=outputPan method=simple "
           "! level interval=" + std::to_string(kLevelIntervalNs) + " post-messages=true "
           "! pulsesink name=sink";
}

// The bin keeps its own reference, which outlives every use of the result.
GstElement* named(GstElement* bin, const char* name) {
    GstElement* element = gst_bin_get_by_name(GST_BIN(bin), name);
    if (element) gst_object_unref(element);
    return element;
}

// The outermost bin holding `object`, with a reference; nullptr if none.
GstElement* topBinOf(GstObject* object) {
    GstObject* top = object ? GST_OBJECT(gst_object_ref(object)) : nullptr;
    while (top) {
        GstObject* parent = gst_object_get_parent(top);
        if (!parent) break;
        gst_object_unref(top);
        top = parent;
    }
    if (top && !GST_IS_BIN(top)) {
        gst_object_unref(top);
        return nullptr;
    }
    return GST_ELEMENT(top);
}

double dbOrSilence(double db) { return std::isfinite(db) ? std::max(db, AudioLevels::kSilenceDb) : AudioLevels::kSilenceDb; }

}  // namespace

bool buildAudioPipeline(const std::string& captureDevice, const std::optional<std::string>& outputDevice,
                        AudioPipeline* built) {
    *built = AudioPipeline{};
    GError* error = nullptr;
    // Without the flag a missing element still yields a partial pipeline.
    GstElement* pipeline =
        gst_parse_launch_full(description().c_str(), nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &error);
    if (error || !pipeline) {
        // The parser reports a link it cannot make as a parse error too.
        bool missing = error && error->domain == GST_PARSE_ERROR && error->code == GST_PARSE_ERROR_NO_SUCH_ELEMENT;
        writeProgramLog(missing ? "StartAudioRendering Missing GStreamer Element"
                                : "StartAudioRendering Pipeline Link Failed");
        g_clear_error(&error);
        if (pipeline) gst_object_unref(pipeline);
        return false;
    }
    gst_object_set_name(GST_OBJECT(pipeline), "audio-pass-through");
    g_object_set(named(pipeline, "source"), "device", captureDevice.c_str(), nullptr);
    built->pipeline = pipeline;
    built->inputVolume = named(pipeline, "inputVolume");
    built->inputPan = named(pipeline, "inputPan");
    built->channels = named(pipeline, "channels");
    built->outputVolume = named(pipeline, "outputVolume");
    built->outputPan = named(pipeline, "outputPan");
    built->sink = named(pipeline, "sink");
    if (outputDevice) g_object_set(built->sink, "device", outputDevice->c_str(), nullptr);
    return true;
}

bool readLevels(GstMessage* message, AudioLevels* levels) {
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ELEMENT) return false;
    const GstStructure* s = gst_message_get_structure(message);
    if (!s || !gst_structure_has_name(s, "level")) return false;
    const GValue* peaks = gst_structure_get_value(s, "peak");
    if (!peaks) return false;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    auto* array = static_cast<GValueArray*>(g_value_get_boxed(peaks));
    double left = AudioLevels::kSilenceDb, right = AudioLevels::kSilenceDb;
    if (array && array->n_values >= 1) left = g_value_get_double(g_value_array_get_nth(array, 0));
    right = left;
    if (array && array->n_values >= 2) right = g_value_get_double(g_value_array_get_nth(array, 1));
    G_GNUC_END_IGNORE_DEPRECATIONS
    levels->leftDb = dbOrSilence(left);
    levels->rightDb = dbOrSilence(right);
    return true;
}

void recalculateLatency(GstMessage* latencyMessage) {
    // Not on the posting streaming thread: that could deadlock.
    if (GstElement* top = topBinOf(GST_MESSAGE_SRC(latencyMessage))) {
        gst_element_call_async(
            top, [](GstElement* bin, gpointer) { gst_bin_recalculate_latency(GST_BIN(bin)); }, nullptr, nullptr);
        gst_object_unref(top);
    }
}
