// The file's progress towards the screen, which the schedule's stall check
// reads: what reaches the sinks, and how long the container says each
// picture lasts.
#include "player/media/video_pipeline.h"

#include <gst/gst.h>

namespace {

// A picture stamped within this of the end of the one before it follows it
// in the file's own time; one stamped later leaves a gap with nothing to
// show. Gaps shorter than the stall check's ten seconds never end a video, so
// the figure only has to be well inside that.
constexpr int64_t kGapAllowance = 500 * GST_MSECOND;
// A container's time stamp this far below the highest one recorded starts a
// new timeline (a chained file): what was recorded past it is dropped. Frames
// out of order (B-frames) stay well within it.
constexpr int64_t kNewTimeline = GST_SECOND;
// Containers run ahead of the sinks by the queues between them; more entries
// than this are never needed.
constexpr size_t kMaxDeclared = 1024;
bool isVideo(GstPad* pad) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) return false;
    const bool video = gst_caps_get_size(caps) > 0 &&
                       g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
    gst_caps_unref(caps);
    return video;
}

}  // namespace

void VideoPipeline::watchSink(GstElement* sink, SinkWatch& watch) {
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    if (!pad) return;
    // What reaches the sinks, not the clock: a position query would go on
    // while a stalled file delivers nothing.
    gst_pad_add_probe(
        pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            auto& watch = *static_cast<SinkWatch*>(data);
            if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
                if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info)) watch.pipeline->arrived(watch, buffer);
                return GST_PAD_PROBE_OK;
            }
            GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
            if (watch.video && event && GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
                const GstSegment* segment = nullptr;
                gst_event_parse_segment(event, &segment);
                if (segment->format == GST_FORMAT_TIME) watch.pipeline->segmentStarts(int64_t(segment->start));
            }
            return GST_PAD_PROBE_OK;
        },
        &watch, nullptr);
    gst_object_unref(pad);
}

void VideoPipeline::arrived(SinkWatch& watch, GstBuffer* buffer) {
    if (!GST_BUFFER_PTS_IS_VALID(buffer)) return;
    const int64_t pts = int64_t(GST_BUFFER_PTS(buffer));
    int64_t end = pts;
    if (watch.video) {
        if (GST_BUFFER_DURATION_IS_VALID(buffer)) end += int64_t(GST_BUFFER_DURATION(buffer));
        end = std::max(end, declaredEnd(pts));
    }
    const int64_t now = g_get_monotonic_time();
    std::lock_guard<std::mutex> lock(progressLock_);
    // A changed time stamp, not a higher one: the stamps of chained files
    // start lower again.
    if (pts != watch.lastPts) {
        watch.lastPts = pts;
        ++steps_;
    }
    if (!watch.video) return;
    // The sink now waits for this picture's time, the one before it on the
    // screen. Within that one's time the wait is the file's own pace; past
    // it, nothing is shown for a stretch the file does not account for.
    endWait(now);
    waitingPts_ = pts;
    if (coveredUntil_ < 0 || pts <= coveredUntil_ + kGapAllowance) waitSinceUs_ = now;
    coveredUntil_ = end;
}

void VideoPipeline::segmentStarts(int64_t start) {
    // The first picture after it is due at the segment's start.
    std::lock_guard<std::mutex> lock(progressLock_);
    coveredUntil_ = start;
}

void VideoPipeline::shown(int64_t pts) {
    std::lock_guard<std::mutex> lock(progressLock_);
    if (pts != waitingPts_) return;
    endWait(g_get_monotonic_time());
    waitingPts_ = -1;
}

void VideoPipeline::endWait(int64_t nowUs) {
    if (waitSinceUs_ < 0) return;
    steps_ += (nowUs - waitSinceUs_) / 1000;
    waitSinceUs_ = -1;
}

int64_t VideoPipeline::progress() const {
    std::lock_guard<std::mutex> lock(progressLock_);
    int64_t steps = steps_;
    if (waitSinceUs_ >= 0) steps += (g_get_monotonic_time() - waitSinceUs_) / 1000;
    return steps;
}

void VideoPipeline::watchDemuxers() {
    // Every element playbin makes, also inside its bins; demuxers add their
    // pads once they know the streams.
    g_signal_connect(
        playbin_, "deep-element-added",
        G_CALLBACK(+[](GstBin*, GstBin*, GstElement* element, gpointer self) {
            GstElementFactory* factory = gst_element_get_factory(element);
            const gchar* klass = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
            if (klass && std::strstr(klass, "Decoder") && std::strstr(klass, "Video")) {
                auto* pipeline = static_cast<VideoPipeline*>(self);
                std::lock_guard<std::mutex> lock(pipeline->decodersLock_);
                pipeline->decoders_.push_back(GST_ELEMENT(gst_object_ref(element)));
                return;
            }
            if (!klass || !std::strstr(klass, "Demux")) return;
            g_signal_connect(
                element, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer self) {
                    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
                    gst_pad_add_probe(
                        pad, GST_PAD_PROBE_TYPE_BUFFER,
                        [](GstPad* pad, GstPadProbeInfo* info, gpointer self) {
                            GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
                            // A still picture of an MP4 file lasts as long as
                            // the container says; its parser gives it one frame
                            // period of the stream's rate instead.
                            if (buffer && GST_BUFFER_PTS_IS_VALID(buffer) && GST_BUFFER_DURATION_IS_VALID(buffer) &&
                                isVideo(pad)) {
                                static_cast<VideoPipeline*>(self)->declare(
                                    int64_t(GST_BUFFER_PTS(buffer)),
                                    int64_t(GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer)));
                            }
                            return GST_PAD_PROBE_OK;
                        },
                        self, nullptr);
                }),
                self);
        }),
        this);
}

void VideoPipeline::declare(int64_t pts, int64_t end) {
    std::lock_guard<std::mutex> lock(declaredLock_);
    if (!declaredEnds_.empty() && declaredEnds_.rbegin()->first > pts + kNewTimeline) {
        declaredEnds_.erase(declaredEnds_.upper_bound(pts), declaredEnds_.end());
    }
    declaredEnds_[pts] = end;
    if (declaredEnds_.size() > kMaxDeclared) declaredEnds_.erase(declaredEnds_.begin());
}

int64_t VideoPipeline::declaredEnd(int64_t pts) {
    std::lock_guard<std::mutex> lock(declaredLock_);
    const auto found = declaredEnds_.find(pts);
    const int64_t end = found == declaredEnds_.end() ? -1 : found->second;
    // The sink takes pictures in the order they are shown: those before it are done.
    declaredEnds_.erase(declaredEnds_.begin(), declaredEnds_.upper_bound(pts));
    return end;
}
