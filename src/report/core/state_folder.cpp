/*
 * Chooses the folder for the report's own files, moves them there from the output folder, and ties
 * a store to one server folder. defaultStateFolder only builds a path and creates nothing.
 * moveStateOutOfOutput answers with lines for the log and claimServerFolder with a refusal, empty
 * when the run may go on, so the caller decides what to do with either.
 */
#include "report/core/state_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

#include "common/durable_file.h"
#include "report/core/text_encoding.h"

namespace fs = std::filesystem;

namespace {

const char* const kDatabase = "tovashel-report.sqlite";

// Renames `from` to `to`, or copies it across file systems, synced, and
// removes it; false when `from` stays where it was.
bool moveFile(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) {
        syncFolder(parentFolder(to));
        return true;
    }
    // Only a rename across file systems is worth a copy; any other error leaves `from` where it
    // was.
    if (errno != EXDEV) return false;
    std::error_code error;
    // Copied under another name first, so that `to` never holds half a file: it appears by the
    // rename, after the copy is synced.
    const std::string temporary = to + ".new";
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, error);
    if (error) return false;
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !syncAndClose(fd) || ::rename(temporary.c_str(), to.c_str()) != 0) return false;
    syncFolder(parentFolder(to));
    return ::unlink(from.c_str()) == 0;
}

}  // namespace

std::string defaultStateFolder() {
    if (const char* systemd = std::getenv("STATE_DIRECTORY"); systemd && *systemd) {
        // Several folders are separated by colons; the report asks for one.
        const std::string folders = systemd;
        // "/var/lib/a:/var/lib/b" gives "/var/lib/a"; without a colon find returns npos and the
        // whole text is taken.
        return folders.substr(0, folders.find(':'));
    }
    if (::geteuid() == 0) return "/var/lib/tovashel-report";
    // A relative XDG_STATE_HOME is passed over, as it would depend on the folder the run was
    // started in.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') return std::string(xdg) + "/tovashel-report";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/state/tovashel-report";
}

std::vector<std::string> moveStateOutOfOutput(const std::string& output, const std::string& state) {
    std::vector<std::string> lines;
    std::error_code error;
    if (fs::equivalent(output, state, error)) {
        lines.push_back("the state folder is the output folder " + output +
                        ": a web server that publishes it publishes the database too; give --state another folder");
        return lines;
    }
    const std::string oldDatabase = output + "/" + kDatabase;
    if (!fs::exists(oldDatabase, error)) return lines;
    if (fs::exists(state + "/" + kDatabase, error)) {
        lines.push_back("left " + oldDatabase + " in place: " + state +
                        " has its own database; remove the old one, the web server may publish it");
        return lines;
    }
    const std::string oldLock = output + "/tovashel-report.lock";
    const int lock = ::open(oldLock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // Waits here until a run that holds the old lock lets go of it.
    if (lock >= 0) ::flock(lock, LOCK_EX);
    // The write-ahead log first: the database is moved last, so that a move
    // cut short is taken up again by the next run.
    for (const char* name : {"tovashel-report.sqlite-wal", "tovashel-report.log.1", "tovashel-report.log",
                             "tovashel-report.noted", kDatabase}) {
        const std::string from = output + "/" + name;
        // A file that an interrupted run has already moved is missing here and passed over, so the
        // next run carries on with the rest.
        if (!fs::exists(from, error)) continue;
        if (!moveFile(from, state + "/" + name)) {
            lines.push_back("could not move " + from + " to " + state + ": " + std::strerror(errno));
            if (lock >= 0) ::close(lock);
            return lines;
        }
    }
    // SQLite's index of the write-ahead log; it is rebuilt from the log when needed, so it is
    // removed and not moved.
    fs::remove(output + "/tovashel-report.sqlite-shm", error);
    ::unlink(oldLock.c_str());
    if (lock >= 0) ::close(lock);
    lines.push_back("moved the database and log from " + output + " to " + state);
    return lines;
}

std::string claimServerFolder(ReportStore& store, const std::string& serverFolder, const std::string& state,
                              bool postgres) {
    std::error_code error;
    // Links and dots are resolved, so that one folder reached by two paths compares as one; a path
    // that cannot be resolved is only made absolute.
    fs::path path = fs::canonical(serverFolder, error);
    if (error) path = fs::absolute(serverFolder, error);
    // Paths are bytes; the database keeps text, and the refusal shows it.
    const std::string folder = shownName(path.string());
    const std::string recorded = store.serverFolder();
    // The first run to use the store claims it; later runs must name the same folder.
    if (recorded.empty()) {
        store.setServerFolder(folder);
        return "";
    }
    if (recorded == folder) return "";
    return (postgres ? "the database" : "the state folder " + state) + " holds the report of the server folder " +
           recorded + ", not of " + folder + ": give " + folder + " its own " +
           (postgres ? "--postgres database and --state FOLDER" : "--state FOLDER");
}
