/*
 * Runs a throwaway PostgreSQL cluster through the shell: start() makes a temporary folder, fills
 * it with initdb and launches the server with pg_ctl. connection() points to the socket in that
 * folder, so it is of use only after start() has returned an empty text. The destructor undoes as
 * much as start() got done, judging by running_ and folder_.
 */
#include "postgres_server.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string kBin = "/usr/lib/postgresql/15/bin/";

}  // namespace

bool PostgresServer::available() { return std::filesystem::exists(kBin + "postgres"); }

std::string PostgresServer::start() {
    // mkdtemp writes the final name over the six X in place; folder_ is set only once the folder
    // exists, so the destructor removes nothing else.
    std::string pattern = (std::filesystem::temp_directory_path() / "tovashel-pg-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return "no temporary folder";
    folder_ = pattern;
    ::chmod(folder_.c_str(), 0755);
    std::string prefix;
    // initdb refuses to run as root: the cluster belongs to the server's own user.
    if (::geteuid() == 0) {
        const passwd* user = ::getpwnam("postgres");
        if (!user) user = ::getpwnam("nobody");
        if (!user) return "no user to run the server as";
        user_ = user->pw_name;
        if (::chown(folder_.c_str(), user->pw_uid, user->pw_gid) != 0) return "cannot give the folder to " + user_;
        // From a folder the server's user may enter.
        prefix = "cd / && runuser -u " + user_ + " -- ";
    }
    const std::string log = folder_ + "/server.log";
    const std::string initdb = prefix + kBin + "initdb -D " + folder_ + "/data -U postgres -A trust --no-sync -E UTF8"
                               " --locale=C.UTF-8 >/dev/null 2>&1";
    if (std::system(initdb.c_str()) != 0) return "initdb failed";
    // With no listen address the port only names the socket file, so servers in other folders can
    // use 5432 too. -w waits until the server is ready.
    const std::string start = prefix + kBin + "pg_ctl -D " + folder_ + "/data -l " + log + " -o \"-p 5432 -k " +
                              folder_ + " -c listen_addresses='' -c fsync=off\" -w start >/dev/null 2>&1";
    if (std::system(start.c_str()) != 0) {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        return "the server did not start: " + text.str();
    }
    running_ = true;
    return "";
}

std::string PostgresServer::connection() const {
    // libpq takes a host that begins with a slash as a socket folder.
    return "host=" + folder_ + " port=5432 user=postgres dbname=postgres";
}

PostgresServer::~PostgresServer() {
    if (running_) {
        const std::string prefix = user_.empty() ? "" : "cd / && runuser -u " + user_ + " -- ";
        // Immediate mode skips the final checkpoint, which is no loss as the data is deleted next.
        [[maybe_unused]] int rc =
            std::system((prefix + kBin + "pg_ctl -D " + folder_ + "/data -m immediate -w stop >/dev/null 2>&1").c_str());
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}
