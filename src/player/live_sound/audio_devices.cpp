#include "player/live_sound/audio_devices.h"

#include <gst/gst.h>

namespace {

const char* classOf(AudioDeviceKind kind) { return kind == AudioDeviceKind::Capture ? "Audio/Source" : "Audio/Sink"; }

// The element that the device monitor makes for a device carries the name
// the sound server knows it by; the device itself does not expose it.
std::string serverNameOf(GstDevice* device) {
    std::string name;
    GstElement* element = gst_device_create_element(device, nullptr);
    if (!element) return name;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "device")) {
        gchar* value = nullptr;
        g_object_get(element, "device", &value, nullptr);
        if (value) name = value;
        g_free(value);
    }
    gst_object_unref(element);
    return name;
}

std::string displayNameOf(GstDevice* device) {
    gchar* name = gst_device_get_display_name(device);
    std::string text = name ? name : "";
    g_free(name);
    return text;
}

// The sound server moves the streams of a device that goes to another
// device instead of failing them, so a pass-through would go on from or to
// the wrong device; the device monitor's word is passed on instead.
GstBusSyncReply onMonitorMessage(GstBus*, GstMessage* message, gpointer data) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_REMOVED) {
        GstDevice* gone = nullptr;
        gst_message_parse_device_removed(message, &gone);
        if (gone) {
            std::string serverName = serverNameOf(gone);
            std::string name = displayNameOf(gone);
            gst_object_unref(gone);
            const auto& onRemoved = *static_cast<AudioDeviceMonitor::RemovedHandler*>(data);
            if (onRemoved) onRemoved(serverName, name);
        }
    }
    // The handler that drops a message owns it.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

}  // namespace

std::string joinNames(const std::vector<AudioDevice>& devices) {
    std::string text;
    for (size_t i = 0; i < devices.size(); ++i) {
        if (i > 0) text += '\n';
        text += devices[i].name;
    }
    return text;
}

AudioDeviceMonitor::AudioDeviceMonitor(RemovedHandler onRemoved) : onRemoved_(std::move(onRemoved)) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    monitor_ = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor_, classOf(AudioDeviceKind::Capture), nullptr);
    gst_device_monitor_add_filter(monitor_, classOf(AudioDeviceKind::Output), nullptr);
    GstBus* bus = gst_device_monitor_get_bus(monitor_);
    gst_bus_set_sync_handler(bus, onMonitorMessage, &onRemoved_, nullptr);
    gst_object_unref(bus);
}

AudioDeviceMonitor::~AudioDeviceMonitor() {
    // The monitor's thread may still post; it must be silenced before the
    // handler and whatever it reaches go away.
    if (started_) gst_device_monitor_stop(monitor_);
    GstBus* bus = gst_device_monitor_get_bus(monitor_);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(monitor_);
}

void AudioDeviceMonitor::start() {
    if (started_) return;
    // Without a sound server the start fails; a later read tries again, so a
    // server that comes up after the player is still found.
    started_ = gst_device_monitor_start(monitor_);
}

std::vector<AudioDevice> AudioDeviceMonitor::devices(AudioDeviceKind kind) {
    start();
    std::vector<AudioDevice> found;
    if (!started_) return found;
    GList* list = gst_device_monitor_get_devices(monitor_);
    for (GList* item = list; item; item = item->next) {
        auto* device = GST_DEVICE(item->data);
        if (!gst_device_has_classes(device, classOf(kind))) continue;
        found.push_back({displayNameOf(device), serverNameOf(device)});
    }
    g_list_free_full(list, gst_object_unref);
    return found;
}

bool AudioDeviceMonitor::present(const AudioDevice& wanted, AudioDeviceKind kind) {
    for (const AudioDevice& device : devices(kind))
        if (device.serverName == wanted.serverName) return true;
    return false;
}
