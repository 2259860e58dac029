// A program folder with content, a recording media surface and a recording
// console, and a time thread whose passes the test drives with its own clock.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "base/console_status.h"
#include "base/media_surface.h"
#include "schedule/time_thread.h"
#include "support/core_fixture.h"

class RecordingSurface : public MediaSurface {
public:
    std::vector<std::string> calls;
    std::set<std::string> badPictures;  // full paths whose logo load fails
    std::set<std::string> badVideos;    // full paths that do not open
    int state = kSurfaceClosed;
    int audioResult = 1;
    // What GetPlayerProgress answers; it moves on at each call unless frozen,
    // as a playing file's does.
    int64_t progress = 0;
    bool progressFrozen = false;
    std::string fileName;

    bool SetLogoFromBMPFile(const std::string& path) override { return logo("BMP " + path, path); }
    bool SetLogoFromJPEGFile(const std::string& path) override { return logo("JPEG " + path, path); }
    void SetLogoLayout(LogoLayout) override { calls.push_back("SetLogoLayout centred"); }
    void SetLogoDisplayed(bool on) override { calls.push_back(on ? "SetLogoDisplayed on" : "SetLogoDisplayed off"); }
    void Stop() override {
        calls.push_back("Stop");
        if (state > kSurfaceStopped) state = kSurfaceStopped;
    }
    void SetVideoSource(SurfaceSource source) override {
        calls.push_back(source == kFileSource ? "SetVideoSource file" : "SetVideoSource capture");
    }
    void SetPlayerFileName(const std::string& path) override {
        fileName = path;
        calls.push_back("SetPlayerFileName " + path);
    }
    void SetVideoDevice(int index) override { calls.push_back("SetVideoDevice " + std::to_string(index)); }
    void SetAudioDeviceRendering(bool on) override { calls.push_back(on ? "Rendering on" : "Rendering off"); }
    void SetMuteAudioRendering(bool muted) override { calls.push_back(muted ? "Mute on" : "Mute off"); }
    int OpenPlayer() override {
        calls.push_back("OpenPlayer");
        if (badVideos.count(fileName)) return 0;
        state = kSurfacePlaying;
        return -1;
    }
    void Prepare(const std::string& path) override { calls.push_back("Prepare " + path); }
    int GetPlayerState() override { return state; }
    int64_t GetPlayerProgress() override { return progressFrozen ? progress : progress++; }
    std::string GetPlayerFileName() override { return fileName; }
    int StartAudioRendering() override {
        calls.push_back("StartAudioRendering");
        return audioResult;
    }

    // The calls that put something on the screen: logo loads and opens.
    std::vector<std::string> shown() const;
    // Calls whose text starts with `prefix`.
    size_t count(const std::string& prefix) const;
    // The live sound plays: its start came after the last Stop, which the
    // real surface applies to the live sound as well as to a video.
    bool liveSoundOn() const;

private:
    bool logo(const std::string& call, const std::string& path) {
        calls.push_back(call);
        return badPictures.count(path) == 0;
    }
};

class RecordingConsole : public ConsoleStatus {
public:
    std::string caption[2];
    BgrColor color[2] = {kButtonFace, kButtonFace};
    std::vector<std::string> statusHistory;  // showStatusLine captions in order
    void setCaption(StatusLine line, const std::string& text) override {
        caption[static_cast<int>(line)] = text;
        if (line == StatusLine::Show) statusHistory.push_back(text);
    }
    void setColor(StatusLine line, BgrColor c) override { color[static_cast<int>(line)] = c; }
};

class ShowTest : public CoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Valid settings in memory: the given show values (seconds for videos),
    // no alternate hours, show logging on.
    void configure(int slideShow, int videoShow, int maxMovieTime = 0);
    void addFiles(const std::string& contentFolder, const std::vector<std::string>& names) const;
    // Fills both lists as start-up does.
    void fillLists();

    // One pass at the given time of 13 December 2026.
    bool passAt(int hour, int minute, int second);
    // Passes at every second from (h,m,s) for `seconds` seconds, one pass a second.
    void walk(int hour, int minute, int second, int seconds);

    std::vector<std::string> showLogNames() const;
    std::string path(const std::string& contentFolder, const std::string& name) const;

    RecordingSurface surface;
    RecordingConsole console;
    TimeThread thread;
};
