/*
 * Keeps the surface pointer in an atomic, null until one is set.
 */
#include "base/media_surface.h"

#include <atomic>

namespace {
std::atomic<MediaSurface*> surface{nullptr};
}

MediaSurface* mediaSurface() { return surface.load(); }
void setMediaSurface(MediaSurface* s) { surface.store(s); }
