// What the show needs of the media surface on the display window. The real
// surface plays through GStreamer; tests put a recording one in its place.
// Every call comes from the main thread.
#pragma once

#include <cstdint>
#include <string>

enum SurfaceState { kSurfaceClosed = 0, kSurfaceStopped = 1, kSurfacePaused = 2, kSurfacePlaying = 3 };

class MediaSurface {
public:
    virtual ~MediaSurface() = default;

    // True when the picture was read; setSlideShown(true) puts it on the
    // screen, centred and fitted.
    virtual bool loadBmpSlide(const std::string& path) = 0;
    virtual bool loadJpegSlide(const std::string& path) = 0;
    virtual void setSlideShown(bool shown) = 0;

    // Ends playback or live sound; raises no end-of-stream event.
    virtual void stop() = 0;
    // Off stops the live sound and makes its start fail until on again.
    virtual void allowLiveSound(bool on) = 0;
    virtual void muteLiveSound(bool muted) = 0;
    // True when the file is open and playing.
    virtual bool openFile(const std::string& path) = 0;
    // A hint: `path` is likely the next file to open. The surface may get it
    // ready meanwhile, so that item follows this one without a pause.
    virtual void prepare(const std::string& path) = 0;
    virtual int surfaceState() = 0;
    // A count that moves on while the open file plays: at each picture or
    // sound reaching its sink with a time stamp other than the one before it
    // (stamps may start lower again), and while a picture waits on the screen
    // for the time the file gives it (a still frame). It stands still when
    // the file stops delivering or has nothing to show for a stretch, while
    // the pipeline's own clock would go on. Only its changes mean anything.
    virtual int64_t playProgress() = 0;
    // The last file's path, still readable after stop.
    virtual std::string lastFileName() = 0;
    // Why the last slide load or open failed, for the operator: "empty
    // file", "a PNG picture under a .jpg name", a decoder's error.
    virtual std::string failureReason() = 0;
    // True when the capture device's sound plays through the output device.
    virtual bool startLiveSound() = 0;
};

// The surface of the display window; null until the windows exist.
MediaSurface* mediaSurface();
