// The operator's files: the settings sample a first start writes and the
// A-V record the console saves, each cut before, during and after its write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/durable_file.h"
#include "guest.h"
#include "player/base/player_state.h"
#include "player/log/program_log.h"
#include "player/settings/av_settings_file.h"
#include "player/settings/settings_file.h"

namespace {

// The record the console saves at boot k: every field moves with k, so that a
// record mixed of two saves, or of a save and zeros, decodes to no boot.
AvSelection selectionOfBoot(int k) {
    AvSelection s;
    s.audioCaptureDevice = k % 3;
    s.audioInput = (k + 1) % 4;
    s.mono = k % 2;
    s.inputVolume = (k * 7919) % 65536;
    s.inputBalance = (k * 131) % 32768 - 16384;
    s.audioRenderer = (k + 2) % 3;
    s.outputVolume = k;
    s.outputBalance = 16383 - (k * 17) % 32768;
    return s;
}

bool sameSelection(const AvSelection& a, const AvSelection& b) {
    unsigned char ra[kAvRecordSize], rb[kAvRecordSize];
    encodeAvSelection(a, ra);
    encodeAvSelection(b, rb);
    return std::memcmp(ra, rb, kAvRecordSize) == 0;
}

// The console's audio controls as the save and the restore reach them: the
// values on screen are the boot's, what the restore applies is recorded.
class GuestControls : public AudioControls {
public:
    AvSelection screen;
    AvSelection applied;
    bool windowsExist() override { return true; }
    int audioDevicesCount() override { return 3; }
    int audioInputsCount() override { return 4; }
    int audioRenderersCount() override { return 3; }
    void selectCaptureDevice(int index) override { applied.audioCaptureDevice = index; }
    void selectInput(int index) override { applied.audioInput = index; }
    void setMono(bool on) override { applied.mono = on ? 1 : 0; }
    void setInputVolume(int32_t level) override { applied.inputVolume = level; }
    void setInputBalance(int32_t balance) override { applied.inputBalance = balance; }
    void selectRenderer(int index) override { applied.audioRenderer = index; }
    void setOutputVolume(int32_t volume) override { applied.outputVolume = volume; }
    void setOutputBalance(int32_t balance) override { applied.outputBalance = balance; }
    AvSelection onScreen() override { return screen; }
};

// Events in the order a boot reaches them; the host names the last one it
// saw before the cut.
const std::vector<std::string> kOperatorEvents = {"none", "sample-begin", "sample-done", "av-begin", "av-done",
                                                  "end"};

int eventRank(const std::string& event) { return ::eventRank(kOperatorEvents, event); }

class OperatorScenario {
public:
    explicit OperatorScenario(const Options& o) : options(o) {}

    int run() {
        const std::string f = options.folder;
        usePlayerFolder(f);
        setPath(ps.settingsFilePath, f + "/Tovashel.Set");
        setPath(ps.avFilePath, f + "/Tovashel.Av");

        if (!referenceSample()) return 2;
        return runBoot(options, problems, [this] { check(); }, [this] { steps(); });
    }

private:
    const Options& options;
    std::string sample;
    std::vector<std::string> problems;
    int holds = -1;  // the boot whose record Tovashel.Av held at the check

    // What the player writes as its sample, by its own writer, on a folder
    // that no cut reaches.
    bool referenceSample() {
        const std::string real = ps.settingsFilePath;
        setPath(ps.settingsFilePath, "/tmp/reference.Set");
        ::unlink("/tmp/reference.Set");
        writeSampleConfigFile();
        bool exists = false;
        sample = readWhole("/tmp/reference.Set", exists);
        setPath(ps.settingsFilePath, real);
        if (!exists || sample.empty()) {
            report("verdict FAIL the reference sample could not be written");
            return false;
        }
        return true;
    }

    void check() {
        const int last = eventRank(options.last);
        if (last < 0) {
            problems.push_back("unknown last event " + options.last);
            return;
        }
        const int previous = options.boot - 1;  // the boot the cut ended

        bool exists = false;
        const std::string settings = readWhole(ps.settingsFilePath, exists);
        if (exists && settings != sample) {
            problems.push_back("Tovashel.Set holds " + std::to_string(settings.size()) + " bytes, not the whole sample of " +
                               std::to_string(sample.size()));
        }
        if (!exists && last >= eventRank("sample-done")) {
            problems.push_back("Tovashel.Set is gone although its sample was written before the cut");
        }

        // The record the file held when the cut boot began its steps.
        const std::string note = readWhole(notePath(), exists);
        if (!exists) {
            problems.push_back("the note of the record before the cut is missing");
            return;
        }
        const int oldBoot = std::atoi(note.c_str());
        const std::string av = readWhole(ps.avFilePath, exists);
        if (exists) {
            if (av.size() != static_cast<size_t>(kAvRecordSize)) {
                problems.push_back("Tovashel.Av holds " + std::to_string(av.size()) + " bytes");
            } else {
                unsigned char record[kAvRecordSize];
                std::memcpy(record, av.data(), kAvRecordSize);
                const AvSelection s = decodeAvSelection(record);
                if (sameSelection(s, selectionOfBoot(previous))) {
                    holds = previous;
                } else if (oldBoot >= 1 && sameSelection(s, selectionOfBoot(oldBoot))) {
                    holds = oldBoot;
                } else {
                    problems.push_back("Tovashel.Av is neither the old nor the new record");
                }
            }
        } else if (oldBoot >= 1) {
            problems.push_back("Tovashel.Av is gone although an earlier boot had saved it");
        }
        if (last >= eventRank("av-done") && exists && holds != previous) {
            problems.push_back("Tovashel.Av is the old record although the save had ended before the cut");
        }
        if (last >= eventRank("av-done") && !exists) {
            problems.push_back("Tovashel.Av is missing although the save had ended before the cut");
        }

        // The restarted player's own readers take what is there.
        if (exists && holds >= 1) {
            GuestControls controls;
            if (readAudioSelectionFromDisk(controls) != 0 || !sameSelection(controls.applied, selectionOfBoot(holds))) {
                problems.push_back("the restarted player did not restore the record it found");
            }
        }
        const bool settingsThere = ::access(ps.settingsFilePath, F_OK) == 0;
        readConfigurationFromDisk();
        // A missing file makes the player write its sample; either way it
        // must be the whole sample afterwards.
        const std::string after = readWhole(ps.settingsFilePath, exists);
        if (after != sample) {
            problems.push_back(std::string("after the restart Tovashel.Set is not the whole sample") +
                               (settingsThere ? "" : " (it had been missing)"));
        }
    }

    std::string notePath() const { return options.folder + "/powercut.av-old"; }

    void steps() {
        // Which record counts as the old one after a cut in this boot's save.
        if (!replaceFileDurably(notePath(), std::to_string(holds) + "\n")) report("error " + errnoText("note"));
        // The first start is made again: without the settings file the
        // player writes its sample. Its removal reaches the disk before the
        // window of the cut opens, so that "old" means "none".
        if (::unlink(ps.settingsFilePath) != 0 && errno != ENOENT) report("error unlink " + errnoText("unlink"));
        if (!syncFolder(options.folder)) report("error " + errnoText("sync folder"));
        report("ready");

        report("sample-begin");
        readConfigurationFromDisk();
        report("sample-done");

        GuestControls controls;
        controls.screen = selectionOfBoot(options.boot);
        report("av-begin");
        const int saved = writeAudioSelectionToDisk(controls);
        report(saved == 0 ? "av-done" : "error the A-V save failed");
        report("end");
    }
};

}  // namespace

int runOperatorScenario(const Options& options) { return OperatorScenario(options).run(); }
