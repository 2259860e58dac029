// Midnight: the clock (moved by libfaketime, which the guest's init preloads
// for this scenario) crosses midnight while the player writes its program log
// and its show log; the rotation makes the day's dated copies and the nightly
// run sends them to the FTP server on the guest's loopback, cut anywhere.
// After the cut every line written before the player's last sync is there
// once and whole, every log file is whole, and the restarted player's first
// run leaves every dated copy on the server whole and once.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/durable_file.h"
#include "common/site_files.h"
#include "guest.h"
#include "guest_ftp.h"
#include "midnight_logs.h"
#include "player/base/console_status.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/base/text_format.h"
#include "player/log/program_log.h"
#include "player/upload/backlog.h"
#include "player/upload/transfer_thread.h"

namespace fs = std::filesystem;

namespace {

// The server stands for the head office's machine, which a cut of the player
// does not reach: its root is on a disk of its own that the guest's init
// mounts with -o sync, so that every byte the server has written, and every
// name it has made, is on that disk before the server goes on; what the cut
// takes from it is only what was still on the wire, as when a player's power
// goes during an upload to a real server. A tmpfs would lose it all, and the
// player's own data disk would lose what its page cache held.
const std::string kServerRoot = "/run/server/root";
// Slow enough that the cuts drawn after the upload's start land inside it.
constexpr int kServerReadLimit = 4096;

const std::vector<std::string> kEvents = {
    "none",     "ready",    "line-1",    "line-2",       "line-3",    "rotation-begin", "program-rotated", "rotated",
    "line-4",   "line-5",   "line-6",    "upload-begin", "show-sent", "program-sent",   "uploaded",        "end"};

bool reached(const std::string& last, const std::string& event) {
    return eventRank(kEvents, last) >= eventRank(kEvents, event);
}

// The guest's init starts the program with FAKETIME "+0" and no cache, so
// that a new offset in the environment moves the clock at once. Only the
// scenario's own thread changes it, while no other thread runs.
long gOffset = 0;

// Moves the local clock to `hour`:`minute`:`second` of the day `day` days
// after 31 December 2026.
bool setClock(int day, int hour, int minute, int second) {
    std::tm wanted{};
    wanted.tm_year = 2027 - 1900;
    wanted.tm_mday = day;
    wanted.tm_hour = hour;
    wanted.tm_min = minute;
    wanted.tm_sec = second;
    wanted.tm_isdst = -1;
    const long target = static_cast<long>(std::mktime(&wanted));
    const long real = static_cast<long>(std::time(nullptr)) - gOffset;
    gOffset = target - real;
    ::setenv("FAKETIME", formatText("%+ld", gOffset).c_str(), 1);
    const LocalTime now = localClock().now();
    return now.day == wanted.tm_mday && now.hour == hour && now.minute == minute && now.second - second <= 1;
}

// The transfer's status texts are the run's only word of how far it got: a
// file is on the server once it says the transfer completed.
class UploadWatch : public ConsoleStatus {
public:
    bool nightly = false;
    int sent = 0;
    void setStatusText(StatusLine line, const std::string& text) override {
        if (!nightly || line != StatusLine::Transfer || text != "File Transfered Completed") return;
        ++sent;
        // The nightly run of mode 3 sends the show log's copy first.
        if (sent <= 2) report(sent == 1 ? "show-sent" : "program-sent");
    }
    void setStatusColor(StatusLine, BgrColor) override {}
};

class MidnightScenario {
public:
    explicit MidnightScenario(const Options& o) : options(o), logs(o.folder + "/Logs", kServerRoot + "/Power Cut", parentFolder(o.folder) + "/midnight.ledger") {}

    int run() {
        if (const char* fake = std::getenv("FAKETIME"); fake == nullptr || std::string(fake) != "+0") {
            report("verdict FAIL the program does not run under libfaketime with FAKETIME=+0");
            return 2;
        }
        ps.ENABLE_SHOW_LOGGING = 1;
        usePlayerFolder(options.folder);
        if (!startServer()) return 2;
        if (!setClock(options.boot, 8, 0, 0)) {
            report("verdict FAIL libfaketime does not move the clock");
            return 2;
        }
        return runBoot(options, problems, [this] { check(); }, [this] { steps(); });
    }

private:
    const Options& options;
    MidnightLogs logs;
    std::vector<std::string> problems;
    GuestFtp ftp;
    UploadWatch watch;

    bool startServer() {
        // The server is another machine with a clock of its own; it must not
        // inherit the player's.
        ::unsetenv("LD_PRELOAD");
        std::error_code ec;
        fs::create_directories(kServerRoot, ec);
        if (!ftp.start(kServerRoot, {"--read-limit", std::to_string(kServerReadLimit)})) return false;
        ps.AUTO_TRANSFER_MODE = 3;
        Seams seams = ftp.seams();
        seams.consoleStatus = &watch;
        installSeams(seams);
        return true;
    }

    // One transfer run on its own thread, as the time thread starts it;
    // false when it did not end within a minute.
    bool transferRun() {
        ps.transferRequested = 1;
        if (startTransferThread() != 0) return false;
        for (int i = 0; i < 600 && ps.transferThreadRunning != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return ps.transferThreadRunning == 0;
    }

    void check() {
        const int lastBoot = options.boot - 1;
        if (eventRank(kEvents, options.last) < 0) {
            problems.push_back("unknown last event " + options.last);
            return;
        }
        // The writes the player had synced: those whose line the host saw.
        int synced = 0;
        for (int n = 1; n <= kWrites; ++n) {
            if (reached(options.last, "line-" + std::to_string(n))) synced = n;
        }
        const MidnightLogs::Found found = logs.judge(lastBoot, synced, problems);
        const int day = lastBoot;  // the day before the midnight the last boot crossed
        if (reached(options.last, "program-rotated") && !found.dated.count(datedName(kProgramLogPrefix, day))) {
            problems.push_back("the program log's rotation had ended before the cut, but its dated copy is missing");
        }
        if (reached(options.last, "rotated") && !found.dated.count(datedName(kShowLogPrefix, day))) {
            problems.push_back("the show log's rotation had ended before the cut, but its dated copy is missing");
        }
        // What had reached the server before the cut stays there whole.
        if (reached(options.last, "show-sent")) logs.expectOnServer(datedName(kShowLogPrefix, day), problems);
        if (reached(options.last, "program-sent")) logs.expectOnServer(datedName(kProgramLogPrefix, day), problems);
        if (reached(options.last, "uploaded")) {
            const ConfirmedLogs confirmed = ConfirmedLogs::load();
            for (const std::string& name : {datedName(kShowLogPrefix, day), datedName(kProgramLogPrefix, day)}) {
                const std::string path = logs.folder() + "/" + name;
                if (!confirmed.covers({name, path, localFileSize(path.c_str())})) {
                    problems.push_back("the nightly run had ended before the cut, but Uploaded.Lst lacks " + name);
                }
            }
        }

        // The restarted player: the start's repair of a cut rotation, its
        // first line, its first slide, and the first pass's run for the days
        // the server lacks.
        finishCutRotation();
        writeProgramLog(formatText("BOJ  after the cut of boot %d", lastBoot));
        writeShowLog(formatText("restart-%d.jpg", options.boot));
        if (backlogWaiting(ps.AUTO_TRANSFER_MODE) && !transferRun()) {
            problems.push_back("the restart's transfer run did not end within a minute");
        }
        if (ps.transferRequested != 0) problems.push_back("the restart's transfer run did not complete");
        logs.read(false, "after the restart: ", problems);
        logs.judgeServer(problems);
    }

    void write(int n) {
        const std::string text = writeText(options.boot, n);
        if (toShowLog(n)) {
            writeShowLog(text);
        } else {
            writeProgramLog(text);
        }
        report("line-" + std::to_string(n));
    }

    void steps() {
        if (!setClock(options.boot, 23, 59, 58)) report("error libfaketime does not move the clock");
        report("ready");
        for (int n = 1; n <= kWritesBefore; ++n) write(n);
        for (int i = 0; i < 200 && localClock().now().hour != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (localClock().now().hour != 0) report("error the clock never reached midnight");
        // What the time thread's pass does at midnight, before anything else.
        report("rotation-begin");
        rotateProgramLog();
        report("program-rotated");
        rotateShowLog();
        report("rotated");
        for (int n = kWritesBefore + 1; n <= kWrites; ++n) write(n);
        // The run that midnight requests, at the next minute change.
        report("upload-begin");
        watch.nightly = true;
        const bool ended = transferRun();
        watch.nightly = false;
        if (!ended || ps.transferRequested != 0) {
            report("error the nightly run did not complete");
            return;
        }
        report("uploaded");
        report("end");
    }
};

}  // namespace

int runMidnightScenario(const Options& options) { return MidnightScenario(options).run(); }
