/*
 * Passes each media surface call straight to the one TVideoGrabber and hands its result back
 * unchanged. The only work done here is on text: paths arrive as std::string and go on as QString,
 * and the player's file name makes the way back. No state is kept, so the order of calls matters
 * just as it does for the grabber itself.
 */
#include "display/grabber_surface.h"

#include "platform/video_grabber.h"

// fromStdString reads the bytes as UTF-8, so paths must come in that encoding.
bool GrabberSurface::SetLogoFromBMPFile(const std::string& path) {
    return grabber_->SetLogoFromBMPFile(QString::fromStdString(path));
}

bool GrabberSurface::SetLogoFromJPEGFile(const std::string& path) {
    return grabber_->SetLogoFromJPEGFile(QString::fromStdString(path));
}

void GrabberSurface::SetLogoLayout(TLogoLayout layout) { grabber_->SetLogoLayout(layout); }
void GrabberSurface::SetLogoDisplayed(bool displayed) { grabber_->SetLogoDisplayed(displayed); }
void GrabberSurface::Stop() { grabber_->Stop(); }
void GrabberSurface::SetVideoSource(TVideoSource source) { grabber_->SetVideoSource(source); }

void GrabberSurface::SetPlayerFileName(const std::string& path) {
    grabber_->SetPlayerFileName(QString::fromStdString(path));
}

void GrabberSurface::SetVideoDevice(int index) { grabber_->SetVideoDevice(index); }
void GrabberSurface::SetAudioDeviceRendering(bool on) { grabber_->SetAudioDeviceRendering(on); }
void GrabberSurface::SetMuteAudioRendering(bool muted) { grabber_->SetMuteAudioRendering(muted); }
int GrabberSurface::OpenPlayer() { return grabber_->OpenPlayer(); }
int GrabberSurface::GetPlayerState() { return grabber_->GetPlayerState(); }
std::string GrabberSurface::GetPlayerFileName() { return grabber_->GetPlayerFileName().toStdString(); }

int GrabberSurface::StartAudioRendering() { return grabber_->StartAudioRendering(); }
