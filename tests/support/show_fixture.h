// A program folder with content, a recording media surface and a recording
// console, and a time thread whose passes the test drives with its own clock.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "player/base/console_status.h"
#include "player/base/media_surface.h"
#include "player/schedule/time_thread.h"

class RecordingSurface : public MediaSurface {
public:
    std::vector<std::string> calls;
    std::set<std::string> badPictures;  // full paths whose slide load fails
    std::set<std::string> badVideos;    // full paths that do not open
    int state = kSurfaceClosed;
    bool audioResult = true;
    // What playProgress answers; it moves on at each call unless frozen,
    // as a playing file's does.
    int64_t progress = 0;
    bool progressFrozen = false;
    std::string fileName;

    bool loadBmpSlide(const std::string& path) override { return slide("BMP " + path, path); }
    bool loadJpegSlide(const std::string& path) override { return slide("JPEG " + path, path); }
    void setSlideShown(bool on) override { calls.push_back(on ? "setSlideShown on" : "setSlideShown off"); }
    void stop() override {
        calls.push_back("stop");
        if (state > kSurfaceStopped) state = kSurfaceStopped;
    }
    void allowLiveSound(bool on) override { calls.push_back(on ? "allowLiveSound on" : "allowLiveSound off"); }
    void muteLiveSound(bool muted) override { calls.push_back(muted ? "muteLiveSound on" : "muteLiveSound off"); }
    bool openFile(const std::string& path) override {
        fileName = path;
        calls.push_back("openFile " + path);
        if (badVideos.count(fileName)) return false;
        state = kSurfacePlaying;
        return true;
    }
    void prepare(const std::string& path) override { calls.push_back("prepare " + path); }
    int surfaceState() override { return state; }
    int64_t playProgress() override { return progressFrozen ? progress : progress++; }
    std::string lastFileName() override { return fileName; }
    // What failureReason answers after a failed load or open.
    std::string reason = "the fault of the test's file";
    std::string failureReason() override { return reason; }
    bool startLiveSound() override {
        calls.push_back("startLiveSound");
        return audioResult;
    }

    // The calls that put something on the screen: slide loads and opens.
    std::vector<std::string> shown() const;
    // Calls whose text starts with `prefix`.
    size_t count(const std::string& prefix) const;
    // The live sound plays: its start came after the last stop, which the
    // real surface applies to the live sound as well as to a video.
    bool liveSoundOn() const;

private:
    bool slide(const std::string& call, const std::string& path) {
        calls.push_back(call);
        return badPictures.count(path) == 0;
    }
};

class RecordingConsole : public ConsoleStatus {
public:
    std::string caption[2];
    BgrColor color[2] = {kButtonFace, kButtonFace};
    std::vector<std::string> statusHistory;  // showStatusLine captions in order
    void setStatusText(StatusLine line, const std::string& text) override {
        caption[static_cast<int>(line)] = text;
        if (line == StatusLine::Show) statusHistory.push_back(text);
    }
    void setStatusColor(StatusLine line, BgrColor c) override { color[static_cast<int>(line)] = c; }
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
