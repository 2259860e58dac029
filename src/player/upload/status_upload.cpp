#include "player/upload/status_upload.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "common/durable_file.h"
#include "player/base/ftp_client.h"
#include "player/base/ftp_connection.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/base/text_format.h"
#include "player/base/worker_thread.h"
#include "player/content_sync/commands.h"
#include "player/log/program_log.h"
#include "player/upload/ftp_steps.h"
#include "player/upload/status_report.h"

namespace {

// How long a status run waits for the connection another run holds.
constexpr int kStatusWaitMs = 60000;

long long wholeSeconds(const LocalTime& now) {
    LocalTime second = now;
    second.millisecond = 0;
    return std::llround(encodeDateTime(second) * 86400.0);
}

// The copy in Logs that the upload sends; rewritten at every run.
std::string writeLocalCopy(const char* name, const std::string& bytes) {
    const std::string path = std::string(ps.programFolder) + "/Logs/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("Cannot Create " + path);
    const bool written = writeAll(fd, bytes);
    ::close(fd);
    if (!written) throw std::runtime_error("Cannot Write " + path);
    return path;
}

// The FTP part of a run; the caller holds the connection lock and
// disconnects afterwards. The commands are read first, so that the status
// this run sends carries what became of them.
void sendBoth(const std::string& picture) {
    FtpClient* client = ftpClient();
    step("Connect", [&] {
        if (client == nullptr) throw std::logic_error("No FTP client installed");
        applyFtpSettings();
        client->connect();
    });
    step("Site Folder", [&] { enterSiteFolder(*client); });
    runCommandFiles(*client, CommandOccasion::StatusRun, currentClock().now());
    std::string statusPath, picturePath;
    step("Local Copy", [&] {
        statusPath = writeLocalCopy(kStatusFileName, statusReportText(gatherStatusFacts()));
        picturePath = writeLocalCopy(kScreenFileName, picture);
    });
    step("Status File", [&] { replaceSiteFile(*client, statusPath, kStatusFileName); });
    step("Screen Picture", [&] { replaceSiteFile(*client, picturePath, kScreenFileName); });
}

// 0 sent, 1 failed, 2 the connection was the nightly run's.
int attemptRun() {
    std::string picture;
    step("Screen Capture", [&] {
        picture = screenPicture(kStatusPictureWidth);
        if (picture.empty()) throw std::runtime_error("The Display Window Could Not Be Taken");
    });

    // A content look gives the connection up within moments; a nightly run
    // may keep it far longer, and then this run leaves its turn out.
    std::unique_lock<std::mutex> connection;
    if (!takeConnectionTurn(connection, kStatusWaitMs)) return 2;
    if (ps.stopRequested != 0) return 0;
    ps.statusConnected = 1;
    struct Disconnect {
        ~Disconnect() {
            if (FtpClient* client = ftpClient()) client->disconnect();
            ps.statusConnected = 0;
        }
    } disconnect;
    sendBoth(picture);
    return 0;
}

}  // namespace

void replaceSiteFile(FtpClient& client, const std::string& localPath, const std::string& name) {
    const std::string target = std::string(ps.SITE_ID_STRING) + "/" + name;
    const std::string part = target + kPartSuffix;
    client.upload(localPath, part, false, 0);
    client.rename(part, target);
}

void enterSiteFolder(FtpClient& client) {
    const std::string site = ps.SITE_ID_STRING;
    try {
        client.changeDir(site);
    } catch (const std::exception&) {
        client.makeDir(site);
        client.changeDir(site);
    }
    client.changeDirUp();
}

int statusOffsetSeconds(const char* siteId, int intervalMinutes) { return siteOffsetSeconds(siteId, intervalMinutes); }

long long nextStatusDue(long long nowSeconds, int intervalMinutes, const char* siteId) {
    return nextTurn(nowSeconds, intervalMinutes * 60LL, statusOffsetSeconds(siteId, intervalMinutes));
}

void checkStatusUpload(const LocalTime& now) {
    const int minutes = ps.STATUS_UPLOAD_MINUTES;
    if (minutes <= 0) return;
    const long long seconds = wholeSeconds(now);
    const double due = ps.statusDueAt;
    // Planned at the first second; planned again when the clock was set
    // back by more than an interval, which would otherwise pause the runs.
    if (due == 0.0 || due - static_cast<double>(seconds) > minutes * 60.0) {
        ps.statusDueAt = static_cast<double>(nextStatusDue(seconds, minutes, ps.SITE_ID_STRING));
        return;
    }
    if (static_cast<double>(seconds) < due) return;
    // One run per interval at most, also after the clock was set forward.
    ps.statusDueAt = static_cast<double>(nextStatusDue(seconds, minutes, ps.SITE_ID_STRING));
    // A run that still waits for a slow server takes this turn as well.
    if (ps.statusThreadRunning != 0) return;
    // The nightly run goes first: it runs, or starts at the next minute change.
    if (ps.transferThreadRunning != 0 || (ps.transferRequested == 1 && ps.transferRetryAt == 0.0)) return;
    startStatusThread();
}

int startStatusThread() {
    int32_t idle = 0;
    if (!ps.statusThreadRunning.compare_exchange_strong(idle, 1)) return 1;
    std::string why;
    if (startWorkerThread<StatusThread>(ps.statusThreadRunning, ps.statusThread, startUploadThreadBody, why) != 0) {
        writeProgramLog(formatText("startStatusThread Got An Exception %s", why.c_str()));
        return 1;
    }
    return 0;
}

int runStatusUpload() {
    std::string failure;
    try {
        const int result = attemptRun();
        if (result == 2) return 0;
        ps.statusFailedRuns = 0;
        return 0;
    } catch (const StepFailed& e) {
        failure = formatText("Status Upload Failed At %s, %s", e.step, e.what());
    } catch (const std::exception& e) {
        failure = formatText("Status Upload Failed, %s", e.what());
    }
    // Once per streak: a server that is out all day must not fill the log,
    // and the status file on the server tells when it came back.
    if (ps.statusFailedRuns.fetch_add(1) == 0 && ps.stopRequested == 0) writeProgramLog(failure);
    return 1;
}

void statusDisconnectForShutdown() {
    if (ps.statusConnected == 0) return;
    if (FtpClient* client = ftpClient()) {
        client->abort();
        client->disconnect();
    }
}

void StatusThread::run() {
    runStatusUpload();
    ps.statusThread = nullptr;
    // Last: the time thread may start the next run as soon as it sees this.
    ps.statusThreadRunning = 0;
}
