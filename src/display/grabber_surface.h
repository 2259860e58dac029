// The display window's TVideoGrabber as the media surface the show talks to.
#pragma once

#include "base/media_surface.h"

// The name alone is enough for a pointer; grabber_surface.cpp includes the full type to make the
// calls.
class TVideoGrabber;

// Lets code that knows only MediaSurface and std::string drive the grabber.
class GrabberSurface : public MediaSurface {
public:
    explicit GrabberSurface(TVideoGrabber* grabber) : grabber_(grabber) {}

    bool SetLogoFromBMPFile(const std::string& path) override;
    bool SetLogoFromJPEGFile(const std::string& path) override;
    void SetLogoLayout(TLogoLayout layout) override;
    void SetLogoDisplayed(bool displayed) override;
    void Stop() override;
    void SetVideoSource(TVideoSource source) override;
    void SetPlayerFileName(const std::string& path) override;
    void SetVideoDevice(int index) override;
    void SetAudioDeviceRendering(bool on) override;
    void SetMuteAudioRendering(bool muted) override;
    int OpenPlayer() override;
    int GetPlayerState() override;
    std::string GetPlayerFileName() override;
    int StartAudioRendering() override;

private:
    // Not owned and not checked for null: it must be valid and outlive the calls made through it.
    TVideoGrabber* grabber_;
};
