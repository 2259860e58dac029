// What one status run costs, through the real pieces: the display window
// playing a video, its picture taken as the player takes it, the status
// text, and both files replaced on pyftpdlib on 127.0.0.1 through the program's
// client. Needs an X display (e.g. under Xvfb):
//   build/bench/bench_status_upload [runs]
// Prints the median and the highest wall time and CPU time of a run (the
// status thread's and the main thread's share, the grab), and keeps the
// last status and picture in /tmp/tovashel-status-bench/.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "lib/bench_support.h"
#include "player/app/qt_platform.h"
#include "player/app/screen_picture.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/base/show_tally.h"
#include "player/display/display_window.h"
#include "player/ftp_client/curl_transfer_client.h"
#include "player/media/media_surface_widget.h"
#include "player/upload/status_upload.h"

#ifndef FTP_TEST_SERVER_SCRIPT
#error "the build must name ftp_test_server.py"
#endif

namespace fs = std::filesystem;

namespace {

// Counts only the CPU time of the calling thread, so two readings can be subtracted only when both
// come from the same thread. A reading of 1 s and 500000000 ns gives 1.5.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    PlayerApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, so the result lists are never empty
    // when their median and maximum are taken.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::string work = "/tmp/tovashel-status-bench";
    // A port file left by an earlier run would end the wait for the server at once and give a
    // stale port.
    fs::remove_all(work);
    fs::create_directories(work + "/site/Logs");
    fs::create_directories(work + "/server");
    const std::string clip = work + "/blue.mp4";
    if (std::system(("ffmpeg -loglevel error -y -f lavfi -i color=c=blue:size=1280x720:rate=30:duration=120 "
                     "-f lavfi -i sine=duration=120 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest '" + clip + "'")
                        .c_str()) != 0) {
        return 1;
    }

    // The child does nothing but become the server; if that fails it leaves through _exit, which
    // skips the exit handlers it shares with the parent.
    pid_t server = ::fork();
    if (server == 0) {
        ::execl("/usr/bin/python3", "/usr/bin/python3", FTP_TEST_SERVER_SCRIPT, "--root", (work + "/server").c_str(),
                "--port-file", (work + "/port").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Waits up to 500 x 10 ms, about 5 s, for the server to write its port. If the file never
    // comes, port stays 0 and the run ends.
    for (int i = 0; i < 500 && !fs::exists(work + "/port"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int port = 0;
    std::ifstream(work + "/port") >> port;
    if (port == 0) return 1;

    // This name is also the server folder from which the last status is read back at the end, so
    // the two must change together.
    copyText(ps.SITE_ID_STRING, "Bench Lobby");
    copyText(ps.FTP_HOST, "127.0.0.1");
    copyText(ps.FTP_USER_NAME, "player");
    copyText(ps.FTP_PASSWORD, "Secret7");
    copyText(ps.versionText, " v1.0.0.1");
    copyText(ps.programFolder, (work + "/site").c_str());
    ps.STATUS_UPLOAD_MINUTES = 5;
    ps.SLIDE_SHOW = 10;
    ps.VIDEO_SHOW = 180;
    ps.runningSince = encodeDateTime(currentClock().now());

    auto* display = new DisplayWindow;
    display->show();
    CurlTransferClient::Limits limits;
    limits.port = static_cast<uint16_t>(port);
    auto* client = new CurlTransferClient(limits);

    // The main thread's share of a run: the steps the status thread hands over.
    std::atomic<double> mainCpu{0.0};
    Seams seams;
    useQtPlatform(seams);
    // Copied before the seam is replaced, so that the wrapper below calls the platform's runner
    // and not itself.
    const MainThreadRunner queue = seams.mainThread;
    // Both clock readings are taken inside the handed-over step, so they measure the thread that
    // runs it. The inner function borrows the step and the earlier reading by reference, which
    // needs the runner to wait until it has finished.
    seams.mainThread = [queue, &mainCpu](const std::function<void()>& step) {
        return queue([&] {
            const double before = threadCpuSeconds();
            step();
            mainCpu = mainCpu + (threadCpuSeconds() - before);
        });
    };
    seams.ftpClient = client;
    seams.mediaSurface = display->surfaceWidget;
    seams.screenPicture = [display](int maxWidth) { return windowPictureJpeg(*display, maxWidth); };
    seams.liveSound = [display](std::string& device) { return liveSoundState(display->surfaceWidget->liveSound(), device); };
    installSeams(seams);

    if (!display->surfaceWidget->openFile(clip)) {
        std::fprintf(stderr, "the clip did not open\n");
        return 1;
    }
    noteItemShown("blue.mp4", false);
    spin(1000);

    std::vector<double> wall, cpu;
    int failed = 0;
    for (int i = 0; i < runs; ++i) {
        mainCpu = 0.0;
        std::atomic<bool> done{false};
        double runCpu = 0.0, runWall = 0.0;
        // The run needs a thread of its own because it hands steps to the main thread, which
        // meanwhile keeps spinning; joining at once would leave those steps waiting on a blocked
        // thread.
        std::thread run([&] {
            const auto start = std::chrono::steady_clock::now();
            const double before = threadCpuSeconds();
            // Any result other than 0 counts as failure. The sum is read only after the last join,
            // so a plain int is enough.
            failed += runStatusUpload();
            runCpu = threadCpuSeconds() - before;
            runWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            done = true;
        });
        while (!done) spin(5);
        run.join();
        wall.push_back(runWall * 1000.0);
        // Shares of 0.004 s and 0.011 s, for example, are stored as 15 ms. mainCpu was zeroed
        // before the run, so it holds this run's steps alone.
        cpu.push_back((runCpu + mainCpu) * 1000.0);
        spin(200);  // runs come minutes apart; the video plays on between them
    }
    display->surfaceWidget->stop();

    fs::copy_file(work + "/site/Logs/Tovashel-Screen.jpg", work + "/screen-during-video.jpg",
                  fs::copy_options::overwrite_existing);
    std::printf("status runs: %d, failed: %d\n", runs, failed);
    std::printf("wall ms: median %.1f, highest %.1f\n", median(wall), *std::max_element(wall.begin(), wall.end()));
    std::printf("cpu ms (status thread + main thread's grab): median %.1f, highest %.1f\n", median(cpu),
                *std::max_element(cpu.begin(), cpu.end()));
    std::printf("last status (%s):\n", (work + "/server/Bench Lobby/Tovashel-Status.txt").c_str());
    std::ifstream status(work + "/server/Bench Lobby/Tovashel-Status.txt");
    std::stringstream text;
    text << status.rdbuf();
    std::printf("%s", text.str().c_str());
    std::printf("picture during the video: %s\n", (work + "/screen-during-video.jpg").c_str());

    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    return failed == 0 ? 0 : 1;
}
