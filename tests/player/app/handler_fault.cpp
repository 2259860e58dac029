// Preloaded into the real player to make an event handler throw, as a fault
// of a library or of our own code would: the first time a video whose path
// holds "handler-fault" is opened, GStreamer's file-name call throws, past
// every guard of the show's own steps. Once only, so that what ends the
// player is the box closing itself, not a second fault.
#include <dlfcn.h>
#include <glib.h>
#include <stdexcept>
#include <string>

extern "C" gchar* gst_filename_to_uri(const gchar* filename, GError** error) {
    static bool thrown = false;
    if (!thrown && filename && std::string(filename).find("handler-fault") != std::string::npos) {
        thrown = true;
        throw 42;
    }
    using Real = gchar* (*)(const gchar*, GError**);
    static auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "gst_filename_to_uri"));
    return real ? real(filename, error) : nullptr;
}
