// The real binary started as systemd starts a Type=notify unit with a
// watchdog: the test listens on the datagram socket named by NOTIFY_SOCKET
// and looks at what the player says, and when.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/core_fixture.h"
#include "support/program_run.h"

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

struct Message {
    std::string text;
    Steady::time_point at;
};

// What systemd would receive, each datagram stamped on arrival.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        timeval wait{0, 100000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        reader_ = std::thread([this] {
            char buffer[4096];
            while (!stop_) {
                ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
                if (n <= 0) continue;
                std::lock_guard<std::mutex> guard(mutex_);
                messages_.push_back({std::string(buffer, static_cast<size_t>(n)), Steady::now()});
            }
        });
    }
    ~NotifySocket() {
        stop_ = true;
        reader_.join();
        if (fd_ >= 0) ::close(fd_);
        ::unlink(path_.c_str());
    }
    bool bound() const { return bound_; }
    std::vector<Message> messages() {
        std::lock_guard<std::mutex> guard(mutex_);
        return messages_;
    }
    // Arrival times of one message text, from `since` on.
    std::vector<Steady::time_point> times(const std::string& text, Steady::time_point since = {}) {
        std::vector<Steady::time_point> found;
        for (const Message& m : messages()) {
            if (m.text == text && m.at >= since) found.push_back(m.at);
        }
        return found;
    }

private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Message> messages_;
    std::thread reader_;
};

long long msBetween(Steady::time_point from, Steady::time_point to) {
    return std::chrono::duration_cast<milliseconds>(to - from).count();
}

class ServiceNotifyTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        for (const char* sub : {"Slides", "Logs"}) fs::create_directories(folder + "/" + sub);
        ASSERT_EQ(std::system(("/usr/bin/convert -size 640x360 xc:red '" + folder + "/Slides/red.bmp'").c_str()), 0);
    }
    void TearDown() override {
        ::unsetenv("NOTIFY_SOCKET");
        ::unsetenv("WATCHDOG_USEC");
        CoreTest::TearDown();
    }

    void settings(const std::string& slidePlaylist) {
        writeFile(folder + "/Tovashel.Set",
                  runnableSettingsText({"SITE_ID_STRING=Notify_Test", "SLIDE_SHOW=5",
                                        "USE_STANDARD_SLIDE_PLAYLIST=" + slidePlaylist}));
    }

    // The manager's environment for the player: its socket and a watchdog of
    // two seconds, so the player must speak at least once a second.
    void listen() {
        socket_ = std::make_unique<NotifySocket>(folder + "/notify.sock");
        ASSERT_TRUE(socket_->bound()) << std::strerror(errno);
        ::setenv("NOTIFY_SOCKET", (folder + "/notify.sock").c_str(), 1);
        ::setenv("WATCHDOG_USEC", "2000000", 1);
    }

    Steady::time_point waitForReady(ProgramRun& player) {
        EXPECT_TRUE(waitFor(30000, [&] { return !socket_->times("READY=1").empty() || !player.running(); }));
        std::vector<Steady::time_point> ready = socket_->times("READY=1");
        EXPECT_EQ(ready.size(), 1u) << programLog();
        return ready.empty() ? Steady::now() : ready.front();
    }

    // Every WATCHDOG=1 of a stretch of the running show comes at most half the
    // watchdog interval after the one before, and not more often than needed.
    // The first may take a little longer: the show's first slide and its live
    // sound are set up before the first pass.
    void expectSteadyWatchdog(Steady::time_point from, Steady::time_point to) {
        std::vector<Steady::time_point> pings = socket_->times("WATCHDOG=1", from);
        pings.erase(std::remove_if(pings.begin(), pings.end(), [&](auto t) { return t > to; }), pings.end());
        ASSERT_GE(pings.size(), 3u);
        for (size_t i = 1; i < pings.size(); ++i) {
            EXPECT_LE(msBetween(pings[i - 1], pings[i]), 1000) << "ping " << i;
            EXPECT_GE(msBetween(pings[i - 1], pings[i]), 400) << "ping " << i;
        }
        EXPECT_LE(msBetween(pings.back(), to), 1000);
    }

    // SIGTERM ends the show in order; STOPPING=1 is the last word.
    void stopAndExpectStopping(ProgramRun& player) {
        player.signal(SIGTERM);
        EXPECT_EQ(player.wait(30), 0);
        std::vector<Message> all = socket_->messages();
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back().text, "STOPPING=1");
        EXPECT_EQ(socket_->times("STOPPING=1").size(), 1u);
        EXPECT_EQ(socket_->times("READY=1").size(), 1u);
    }

    std::string programLog() const { return readFile(folder + "/Logs/Tovashel.Log"); }

    std::unique_ptr<NotifySocket> socket_;
};

}  // namespace

TEST_F(ServiceNotifyTest, ReadyAfterStartUpWatchdogWhileTheShowRunsStoppingAtTheEnd) {
    settings("N");
    listen();
    ProgramRun player(TOVASHEL_BINARY, folder, false);
    waitForReady(player);
    ASSERT_TRUE(player.running()) << programLog();
    EXPECT_EQ(socket_->messages().front().text, "READY=1") << "nothing before READY";

    ASSERT_TRUE(waitFor(5000, [&] { return !socket_->times("WATCHDOG=1").empty(); })) << programLog();
    const Steady::time_point firstPing = socket_->times("WATCHDOG=1").front();
    std::this_thread::sleep_for(milliseconds(5000));
    expectSteadyWatchdog(firstPing, Steady::now());
    stopAndExpectStopping(player);
}

// A pass stuck in a list read on the time thread (here a play-order list that
// is a named pipe nobody writes to) keeps the console alive but the show
// still: the manager must hear nothing, so that its watchdog restarts the
// player. When the read returns, the pings come back.
TEST_F(ServiceNotifyTest, FallsSilentWhileThePassHangsAndSpeaksAgainAfter) {
    settings("Y");
    writeFile(folder + "/Tovashel.ssl", "red.bmp\r\n");
    listen();
    ProgramRun player(TOVASHEL_BINARY, folder, false);
    waitForReady(player);
    ASSERT_TRUE(waitFor(5000, [&] { return !socket_->times("WATCHDOG=1").empty(); })) << programLog();

    const std::string list = folder + "/Tovashel.ssl";
    ASSERT_EQ(::mkfifo((list + ".fifo").c_str(), 0644), 0);
    fs::rename(list + ".fifo", list);
    // The console's Reload Slides, by its shortcut; the time thread rebuilds
    // the list at its next second.
    std::string console;
    ASSERT_TRUE(waitFor(10000, [&] {
        console = findWindows("^Video Player, Site Notify Test,", player.pid());
        return !console.empty();
    }));
    console = console.substr(0, console.find('\n'));
    commandOutput("xdotool windowfocus --sync " + console + " 2>/dev/null");
    commandOutput("xdotool key alt+s 2>/dev/null");
    ASSERT_TRUE(waitFor(5000, [&] {
        return programLog().find("Manual Reload Of Slides Requested") != std::string::npos;
    })) << programLog();
    // The pass that reads the list begins within a second and a quarter.
    std::this_thread::sleep_for(milliseconds(2000));

    const Steady::time_point hung = Steady::now();
    std::this_thread::sleep_for(milliseconds(3000));
    EXPECT_TRUE(socket_->times("WATCHDOG=1", hung).empty()) << "no ping while the pass hangs";
    EXPECT_TRUE(player.running());
    EXPECT_EQ(programLog().find("TimeThread Reload Of Slides Complete"), std::string::npos);

    // The writer comes: the read ends and the pass goes on.
    const Steady::time_point released = Steady::now();
    int pipe = ::open(list.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(pipe, 0) << "the pass waits on the pipe: " << std::strerror(errno);
    ASSERT_EQ(::write(pipe, "red.bmp\r\n", 9), 9);
    ::close(pipe);
    writeFile(list + ".new", "red.bmp\r\n");
    fs::rename(list + ".new", list);
    ASSERT_TRUE(waitFor(3000, [&] { return !socket_->times("WATCHDOG=1", released).empty(); })) << programLog();
    EXPECT_TRUE(waitFor(3000, [&] {
        return programLog().find("TimeThread Reload Of Slides Complete") != std::string::npos;
    }));
    stopAndExpectStopping(player);
}
