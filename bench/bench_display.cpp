// Media surface figures against GStreamer's own tools on the same files, in
// the same run. Needs an X display (e.g. under Xvfb):
//   build/bench/bench_display [runs]
// Prints: 4K JPEG to screen against gst-launch jpegdec; openFile to first
// frame and CPU seconds for a 1080p30 clip played to its end against gst-play-1.0.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "lib/bench_support.h"
#include "player/media/media_surface_widget.h"

namespace {

// Times MediaSurfaceWidget inside this process and GStreamer's tools as child processes, on one
// picture and one clip generated at the start. CPU time comes from cpuSeconds on both sides: the
// widget's as a RUSAGE_SELF difference, a tool's as the RUSAGE_CHILDREN difference that runCommand
// takes around std::system. Each round adds its figures to vectors and the medians are printed, so
// one slow round hardly shifts a result.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Wall seconds of a shell command; its CPU seconds into `cpu`.
double runCommand(const std::string& command, double* cpu = nullptr) {
    // RUSAGE_CHILDREN counts a child only once it has been waited for. std::system waits for its
    // shell before returning, so the second reading includes this command and the difference
    // leaves out earlier ones.
    double before = cpuSeconds(RUSAGE_CHILDREN);
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (cpu) *cpu = cpuSeconds(RUSAGE_CHILDREN) - before;
    return wall;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Text that is not a number gives 0 from atoi and so becomes 1 run; the medians below always
    // have at least one value.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    char pattern[] = "/tmp/tovashel-bench-XXXXXX";
    // mkdtemp writes the chosen name over the X's in the array, so dir can be copied from it only
    // afterwards.
    if (!mkdtemp(pattern)) return 1;
    const std::string dir = pattern;
    const std::string jpeg = dir + "/uhd.jpg";
    const std::string clip = dir + "/clip1080.mp4";

    QImage picture(3840, 2160, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    }
    picture.save(QString::fromStdString(jpeg), "JPEG", 90);
    runCommand("ffmpeg -loglevel error -y -f lavfi -i testsrc=duration=10:size=1920x1080:rate=30 "
               "-f lavfi -i sine=duration=10 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest " +
               clip);

    QWidget window;
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(0, 0, 720, 570);
    auto* surface = new MediaSurfaceWidget(&window);
    surface->setGeometry(0, 0, 720, 570);
    surface->setSlideShown(true);
    window.show();
    spin(200);

    std::vector<double> logo, jpegdec, gstStart;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        surface->loadJpegSlide(jpeg);
        surface->repaint();  // paints and flushes to the X server now
        logo.push_back(timer.nsecsElapsed() / 1e6);
        jpegdec.push_back(1000 * runCommand("gst-launch-1.0 -q filesrc location=" + jpeg + " ! jpegdec ! fakesink"));
        // A single buffer with no decoder costs little beyond starting the process, a cost the
        // surface in this process does not pay.
        gstStart.push_back(1000 * runCommand("gst-launch-1.0 -q fakesrc num-buffers=1 ! fakesink"));
    }
    // With 150 ms for jpegdec and 60 ms for the start-up, 90 ms of decoding remain; a surface at
    // 45 ms then prints a ratio of 0.50.
    double decodeOnly = median(jpegdec) - median(gstStart);
    std::printf("4K JPEG to screen (SetLogoFromJPEGFile + paint): %.1f ms median of %d\n", median(logo), runs);
    std::printf("  peer gst-launch jpegdec ! fakesink: %.1f ms wall, %.1f ms without its %.1f ms start-up; "
                "ratio surface/peer decode %.2f\n",
                median(jpegdec), decodeOnly, median(gstStart), median(logo) / decodeOnly);

    std::vector<double> firstFrame, cpu, peerWall, peerCpu;
    // Capped at three rounds, since each plays the 10 s clip twice, once here and once in the
    // peer.
    for (int i = 0; i < std::min(runs, 3); ++i) {
        bool ended = false;
        surface->onEnded = [&] { ended = true; };
        // Read before openFile, so the CPU spent on opening counts as well as the playing.
        double before = cpuSeconds(RUSAGE_SELF);
        QElapsedTimer timer;
        timer.start();
        if (!surface->openFile(clip)) {
            std::fprintf(stderr, "open failed: %s\n", surface->lastErrorText().toUtf8().constData());
            return 1;
        }
        firstFrame.push_back(timer.nsecsElapsed() / 1e6);
        while (!ended) spin(20);
        cpu.push_back(cpuSeconds(RUSAGE_SELF) - before);
        double childCpu = 0;
        peerWall.push_back(runCommand("gst-play-1.0 -q --no-interactive --videosink=ximagesink " + clip +
                                          " >/dev/null 2>&1",
                                      &childCpu));
        peerCpu.push_back(childCpu);
    }
    // The divisor 10 is the clip's length in seconds: 1.5 CPU-s prints as 0.150 per played second.
    std::printf("1080p30 10 s clip: OpenPlayer to first frame %.0f ms; %.2f CPU-s to its end (%.3f per played s)\n",
                median(firstFrame), median(cpu), median(cpu) / 10);
    std::printf("  peer gst-play-1.0 (ximagesink, own process): %.2f CPU-s, %.1f s wall; ratio CPU surface/peer %.2f\n",
                median(peerCpu), median(peerWall), median(cpu) / median(peerCpu));
    std::filesystem::remove_all(dir);
    return 0;
}
