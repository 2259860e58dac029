// What the show needs of the media surface on the display window. The real
// surface plays through GStreamer; tests put a recording one in its place.
// Every call comes from the main thread.
#pragma once

#include <cstdint>
#include <string>

enum SurfaceState { kSurfaceClosed = 0, kSurfaceStopped = 1, kSurfacePaused = 2, kSurfacePlaying = 3 };
enum SurfaceSource { kLiveSoundSource = 0, kFileSource = 1 };
enum LogoLayout { kLogoCentered = 0 };

class MediaSurface {
public:
    virtual ~MediaSurface() = default;

    // True when the picture became the logo.
    virtual bool SetLogoFromBMPFile(const std::string& path) = 0;
    virtual bool SetLogoFromJPEGFile(const std::string& path) = 0;
    virtual void SetLogoLayout(LogoLayout layout) = 0;
    virtual void SetLogoDisplayed(bool displayed) = 0;

    // Ends playback or live sound; raises no end-of-stream event.
    virtual void Stop() = 0;
    virtual void SetVideoSource(SurfaceSource source) = 0;
    virtual void SetPlayerFileName(const std::string& path) = 0;
    virtual void SetVideoDevice(int index) = 0;
    virtual void SetAudioDeviceRendering(bool on) = 0;
    virtual void SetMuteAudioRendering(bool muted) = 0;
    // Non-zero when the file is open and playing.
    virtual int OpenPlayer() = 0;
    // A hint: `path` is likely the next file to open. The surface may get it
    // ready meanwhile, so that item follows this one without a pause.
    virtual void Prepare(const std::string& path) = 0;
    virtual int GetPlayerState() = 0;
    // A count that moves on while the open file plays: at each picture or
    // sound reaching its sink with a time stamp other than the one before it
    // (stamps may start lower again), and while a picture waits on the screen
    // for the time the file gives it (a still frame). It stands still when
    // the file stops delivering or has nothing to show for a stretch, while
    // the pipeline's own clock would go on. Only its changes mean anything.
    virtual int64_t GetPlayerProgress() = 0;
    // The last file's path, still readable after Stop.
    virtual std::string GetPlayerFileName() = 0;
    // Non-zero when the capture device's sound plays through the renderer.
    virtual int StartAudioRendering() = 0;
};

// The surface of the display window; null until the windows exist.
MediaSurface* mediaSurface();
