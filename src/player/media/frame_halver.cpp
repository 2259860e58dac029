#include "player/media/frame_halver.h"

#include <gst/gst.h>
#include <gst/video/gstvideofilter.h>
#include <gst/video/gstvideopool.h>
#include <gst/video/video.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "player/media/frame_fitter.h"

// Written for the compiler to vectorise (see CMakeLists.txt): it runs over
// every pixel of 4K frames. Made for AVX2 too, taken where the processor has
// it: twice the pixels a step of SSE2's.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void halvePlane(const uint8_t* source, int sourceStride, uint8_t* target, int targetStride, int width,
                int height) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* upper = source + qsizetype(2 * y) * sourceStride;
        const uint8_t* lower = upper + sourceStride;
        uint8_t* row = target + qsizetype(y) * targetStride;
        for (int x = 0; x < width; ++x) {
            row[x] = uint8_t((upper[2 * x] + upper[2 * x + 1] + lower[2 * x] + lower[2 * x + 1] + 2) >> 2);
        }
    }
}

QSize halvedFrameSize(int width, int height, int parN, int parD, int surfaceWidth, int surfaceHeight,
                      bool halvable) {
    if (!halvable || width <= 0 || height <= 0 || surfaceWidth <= 0 || surfaceHeight <= 0) return {width, height};
    const QSize picture = fittedPictureSize(width, height, parN, parD, surfaceWidth, surfaceHeight);
    // Sizes in fours keep both planes' halves whole; the picture's size
    // stays the same at each step, as halving keeps the frame's shape.
    while (width % 4 == 0 && height % 4 == 0 && width >= 2 * picture.width() && height >= 2 * picture.height()) {
        width /= 2;
        height /= 2;
    }
    return {width, height};
}

namespace {

struct FrameHalver {
    GstVideoFilter parent;
    int surfaceWidth;
    int surfaceHeight;
    // The stream's tags turn its frames sideways (a phone's upright clip):
    // they are judged against the surface turned the other way.
    bool sideways;
    // The planes between the halvings of a frame halved more than once,
    // kept from frame to frame.
    std::vector<uint8_t>* between;  // two
};

struct FrameHalverClass {
    GstVideoFilterClass parent_class;
};

enum { kPropSurfaceWidth = 1, kPropSurfaceHeight };

GType frameHalverType();
FrameHalver* asHalver(gpointer object) {
    return G_TYPE_CHECK_INSTANCE_CAST(object, frameHalverType(), FrameHalver);
}

bool halvableFormat(const GstStructure* structure) {
    const gchar* format = gst_structure_get_string(structure, "format");
    return format && (std::strcmp(format, "I420") == 0 || std::strcmp(format, "YV12") == 0);
}

// Caps that leave out the colours are read by the frame's size: BT.709 for
// HD and larger, BT.601 below. A 4K frame halved twice would be read as
// BT.601 and its colours shift; the frame out states what the frame in was read as.
void keepColours(GstCaps* caps, guint index, GstStructure* out) {
    GstCaps* one = gst_caps_copy_nth(caps, index);
    GstVideoInfo info;
    if (gst_video_info_from_caps(&info, one)) {
        gchar* colorimetry = gst_video_colorimetry_to_string(&GST_VIDEO_INFO_COLORIMETRY(&info));
        if (colorimetry) gst_structure_set(out, "colorimetry", G_TYPE_STRING, colorimetry, nullptr);
        g_free(colorimetry);
        const gchar* site = gst_video_chroma_site_to_string(GST_VIDEO_INFO_CHROMA_SITE(&info));
        if (site) gst_structure_set(out, "chroma-site", G_TYPE_STRING, site, nullptr);
    }
    gst_caps_unref(one);
}

GstCaps* transformCaps(GstBaseTransform* transform, GstPadDirection direction, GstCaps* caps, GstCaps* filter) {
    FrameHalver* self = asHalver(transform);
    GST_OBJECT_LOCK(self);
    const int surfaceWidth = self->sideways ? self->surfaceHeight : self->surfaceWidth;
    const int surfaceHeight = self->sideways ? self->surfaceWidth : self->surfaceHeight;
    GST_OBJECT_UNLOCK(self);
    GstCaps* result = gst_caps_new_empty();
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        GstStructure* structure = gst_structure_copy(gst_caps_get_structure(caps, i));
        GstCapsFeatures* features = gst_caps_features_copy(gst_caps_get_features(caps, i));
        const bool systemMemory = gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY);
        if (direction == GST_PAD_SINK) {
            // What a frame of these caps leaves as.
            int width = 0, height = 0, parN = 1, parD = 1;
            if (systemMemory && gst_structure_get_int(structure, "width", &width) &&
                gst_structure_get_int(structure, "height", &height)) {
                if (!gst_structure_get_fraction(structure, "pixel-aspect-ratio", &parN, &parD)) parN = parD = 1;
                const QSize size = halvedFrameSize(width, height, parN, parD, surfaceWidth, surfaceHeight,
                                                   halvableFormat(structure));
                if (size != QSize(width, height)) keepColours(caps, i, structure);
                gst_structure_set(structure, "width", G_TYPE_INT, size.width(), "height", G_TYPE_INT, size.height(),
                                  nullptr);
            }
            result = gst_caps_merge_structure_full(result, structure, features);
        } else {
            // What may come in for these caps out: the same, or any larger
            // frame of the format that halves down to them.
            if (systemMemory) {
                GstStructure* larger = gst_structure_copy(structure);
                gst_structure_set(larger, "width", GST_TYPE_INT_RANGE, 1, G_MAXINT, "height", GST_TYPE_INT_RANGE, 1,
                                  G_MAXINT, nullptr);
                result = gst_caps_merge_structure_full(result, structure, gst_caps_features_copy(features));
                result = gst_caps_merge_structure_full(result, larger, features);
            } else {
                result = gst_caps_merge_structure_full(result, structure, features);
            }
        }
    }
    if (filter) {
        GstCaps* both = gst_caps_intersect_full(filter, result, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(result);
        result = both;
    }
    return result;
}

gboolean setInfo(GstVideoFilter* filter, GstCaps*, GstVideoInfo* in, GstCaps*, GstVideoInfo* out) {
    // Frames the halver does not shrink go on as they are, not copied.
    const bool same = GST_VIDEO_INFO_WIDTH(in) == GST_VIDEO_INFO_WIDTH(out) &&
                      GST_VIDEO_INFO_HEIGHT(in) == GST_VIDEO_INFO_HEIGHT(out);
    if (!same && (GST_VIDEO_INFO_FORMAT(in) != GST_VIDEO_INFO_FORMAT(out) ||
                  (GST_VIDEO_INFO_FORMAT(in) != GST_VIDEO_FORMAT_I420 && GST_VIDEO_INFO_FORMAT(in) != GST_VIDEO_FORMAT_YV12))) {
        return FALSE;
    }
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(filter), same);
    return TRUE;
}

GstFlowReturn transformFrame(GstVideoFilter* filter, GstVideoFrame* in, GstVideoFrame* out) {
    FrameHalver* self = asHalver(filter);
    std::vector<uint8_t>* between = self->between;
    for (int c = 0; c < 3; ++c) {
        int width = GST_VIDEO_FRAME_COMP_WIDTH(in, c), height = GST_VIDEO_FRAME_COMP_HEIGHT(in, c);
        const int targetWidth = GST_VIDEO_FRAME_COMP_WIDTH(out, c);
        const uint8_t* source = static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(in, c));
        int stride = GST_VIDEO_FRAME_COMP_STRIDE(in, c);
        // All but the last halving into planes of their own, the last into the frame out.
        for (int step = 0; width / 2 > targetWidth; ++step) {
            width /= 2;
            height /= 2;
            std::vector<uint8_t>& next = between[step % 2];
            next.resize(size_t(width) * height);
            halvePlane(source, stride, next.data(), width, width, height);
            source = next.data();
            stride = width;
        }
        if (width / 2 != targetWidth) return GST_FLOW_ERROR;
        halvePlane(source, stride, static_cast<uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(out, c)),
                   GST_VIDEO_FRAME_COMP_STRIDE(out, c), targetWidth, GST_VIDEO_FRAME_COMP_HEIGHT(out, c));
    }
    return GST_FLOW_OK;
}

GstBaseTransformClass* parentTransform = nullptr;

gboolean sinkEvent(GstBaseTransform* transform, GstEvent* event) {
    // A new stream (the next of a chained file) starts upright until its tags say otherwise.
    const bool streamStart = GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START;
    if (streamStart || GST_EVENT_TYPE(event) == GST_EVENT_TAG) {
        GstTagList* tags = nullptr;
        if (!streamStart) gst_event_parse_tag(event, &tags);
        FrameTurn turn = FrameTurn::None;
        if (streamStart || frameTurnOf(tags, turn)) {
            FrameHalver* self = asHalver(transform);
            GST_OBJECT_LOCK(self);
            const bool changed = self->sideways != turnsSideways(turn);
            self->sideways = turnsSideways(turn);
            GST_OBJECT_UNLOCK(self);
            // The tags come after the caps: the size out is chosen again.
            if (changed) gst_base_transform_reconfigure_src(transform);
        }
    }
    return parentTransform->sink_event(transform, event);
}

gboolean proposeAllocation(GstBaseTransform* transform, GstQuery* decided, GstQuery* query) {
    if (gst_base_transform_is_passthrough(transform)) {
        return parentTransform->propose_allocation(transform, decided, query);
    }
    // Nothing on offer, no pool and no video meta, as the sink offers the
    // decoder when nothing stands between them: avdec then decodes into a
    // pool of its own and hands over frames it reuses. Offered video meta,
    // it handed over frames that libav still held, and each was copied
    // into a new mapping, faulted in page by page: a fifth of the CPU at 4K.
    (void)query;
    return TRUE;
}

gboolean decideAllocation(GstBaseTransform* transform, GstQuery* query) {
    // The sink offers no pool; without one each frame out would be a new
    // mapping of its own, faulted in page by page and unmapped again.
    if (gst_query_get_n_allocation_pools(query) == 0) {
        GstCaps* caps = nullptr;
        gst_query_parse_allocation(query, &caps, nullptr);
        GstVideoInfo info;
        if (caps && gst_video_info_from_caps(&info, caps)) {
            GstBufferPool* pool = gst_video_buffer_pool_new();
            gst_query_add_allocation_pool(query, pool, guint(GST_VIDEO_INFO_SIZE(&info)), 0, 0);
            gst_object_unref(pool);
        }
    }
    return parentTransform->decide_allocation(transform, query);
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* property) {
    FrameHalver* self = asHalver(object);
    GST_OBJECT_LOCK(self);
    if (id == kPropSurfaceWidth) {
        self->surfaceWidth = g_value_get_int(value);
    } else if (id == kPropSurfaceHeight) {
        self->surfaceHeight = g_value_get_int(value);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, property);
    }
    GST_OBJECT_UNLOCK(self);
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* property) {
    FrameHalver* self = asHalver(object);
    GST_OBJECT_LOCK(self);
    if (id == kPropSurfaceWidth) {
        g_value_set_int(value, self->surfaceWidth);
    } else if (id == kPropSurfaceHeight) {
        g_value_set_int(value, self->surfaceHeight);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, property);
    }
    GST_OBJECT_UNLOCK(self);
}

GObjectClass* parentClass = nullptr;

void finalize(GObject* object) {
    delete[] asHalver(object)->between;
    parentClass->finalize(object);
}

void initInstance(GTypeInstance* instance, gpointer) {
    FrameHalver* self = reinterpret_cast<FrameHalver*>(instance);
    self->surfaceWidth = 0;
    self->surfaceHeight = 0;
    self->sideways = false;
    self->between = new std::vector<uint8_t>[2];
}

void initClass(gpointer klass, gpointer) {
    parentClass = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->set_property = setProperty;
    object->get_property = getProperty;
    object->finalize = finalize;
    const auto flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(object, kPropSurfaceWidth,
                                    g_param_spec_int("surface-width", "Surface width", "Width of the surface painted on",
                                                     0, G_MAXINT, 0, flags));
    g_object_class_install_property(object, kPropSurfaceHeight,
                                    g_param_spec_int("surface-height", "Surface height",
                                                     "Height of the surface painted on", 0, G_MAXINT, 0, flags));
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Frame halver", "Filter/Converter/Video/Scaler",
                                          "Halves 4:2:0 frames of twice the picture's size or more",
                                          "Tovashel");
    GstCaps* any = gst_caps_from_string("video/x-raw(ANY)");
    gst_element_class_add_pad_template(element, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, any));
    gst_element_class_add_pad_template(element, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, any));
    gst_caps_unref(any);
    parentTransform = GST_BASE_TRANSFORM_CLASS(g_type_class_peek_parent(klass));
    GstBaseTransformClass* transform = GST_BASE_TRANSFORM_CLASS(klass);
    transform->transform_caps = transformCaps;
    transform->propose_allocation = proposeAllocation;
    transform->decide_allocation = decideAllocation;
    transform->sink_event = sinkEvent;
    GstVideoFilterClass* video = GST_VIDEO_FILTER_CLASS(klass);
    video->set_info = setInfo;
    video->transform_frame = transformFrame;
}

GType frameHalverType() {
    static GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(FrameHalverClass);
        info.class_init = initClass;
        info.instance_size = sizeof(FrameHalver);
        info.instance_init = initInstance;
        return g_type_register_static(GST_TYPE_VIDEO_FILTER, "TovashelFrameHalver", &info, GTypeFlags(0));
    }();
    return type;
}

}  // namespace

void registerFrameHalver() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst_is_initialized()) gst_init(nullptr, nullptr);
        gst_element_register(nullptr, kFrameHalverName, GST_RANK_NONE, frameHalverType());
    });
}

GstElement* makeFrameHalver(int surfaceWidth, int surfaceHeight) {
    registerFrameHalver();
    return GST_ELEMENT(g_object_new(frameHalverType(), "surface-width", surfaceWidth, "surface-height", surfaceHeight,
                                    nullptr));
}
