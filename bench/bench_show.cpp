// Show figures, each against a peer in the same run. Needs an X display:
//   build/bench/bench_show [transitions]
// (a) the gap between two continuous videos: from the end-of-stream event of
//     one to the first frame of the next, through the real time thread and
//     its hand-over; peer: gst-play-1.0 playing the same two files as a playlist.
// (c) openFile of a 1920x1080 H.264 file not prepared ahead, to its first
//     frame painted; peer: a bare playbin to that file prerolled into a
//     fakesink in the same process.
// (b) a slide's delay: from the time thread's due second to the 1920x1080
//     JPEG painted on the surface; peer: decoding the file with gst-launch jpegdec.
// (d) an interval video prepared ahead as the time thread does it, from its
//     due second to its first frame painted; peer: the cold open of (c).
// (e) the first video of a run, in a fresh process each time (this program
//     run again with --first): openFile of the first continuous video to
//     its first frame painted, got ready at start-up as the program does and
//     not; peer: a bare playbin's first preroll in a fresh process.
#include <gst/gst.h>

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
#include <unistd.h>
#include <vector>

#include "lib/bench_support.h"
#include "player/app/qt_platform.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/media/media_surface_widget.h"
#include "player/schedule/slide_presentation.h"
#include "player/schedule/time_thread.h"
#include "player/schedule/video_presentation.h"

namespace {

using Steady = std::chrono::steady_clock;

double wallOf(const std::string& command) {
    auto start = Steady::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// Notes when each open returns, which is after the first frame is shown.
class TimedSurface : public MediaSurfaceWidget {
public:
    using MediaSurfaceWidget::MediaSurfaceWidget;
    std::vector<Steady::time_point> opened;
    std::vector<double> openMs;
    bool openFile(const std::string& path) override {
        const auto start = Steady::now();
        const bool rc = MediaSurfaceWidget::openFile(path);
        opened.push_back(Steady::now());
        openMs.push_back(std::chrono::duration<double, std::milli>(opened.back() - start).count());
        return rc;
    }
};

void addEntry(ContentEntry* list, SharedInt& count, const std::string& path) {
    ContentEntry& e = list[count.load()];
    copyText(e.path, kPathSize, path.c_str());
    copyText(e.name, kNameSize, std::filesystem::path(path).filename().c_str());
    count = count + 1;
}

// Continuous videos, no slides, no cut, no logs, no alternate window.
void continuousVideosOnly() {
    ps.VIDEO_SHOW = -1;
    ps.SLIDE_SHOW = 0;
    ps.MAX_MOVIE_TIME = 0;
    ps.DEBUG_LOGGING = 0;
    ps.ENABLE_SHOW_LOGGING = 0;
    ps.ALTERNATE_SHOW_START_HOUR = -1;
    ps.ALTERNATE_SHOW_END_HOUR = -1;
}

// A playbin to `file` prerolled into a fakesink for the picture and
// `audioSink` for the sound: the time until it is paused on its first frame.
double barePreroll(const std::string& file, const char* audioSink) {
    gchar* uri = gst_filename_to_uri(file.c_str(), nullptr);
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    g_object_set(playbin, "uri", uri, "video-sink", gst_element_factory_make("fakesink", nullptr), "audio-sink",
                 gst_element_factory_make(audioSink, nullptr), nullptr);
    g_free(uri);
    QElapsedTimer timer;
    timer.start();
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    gst_element_get_state(playbin, nullptr, nullptr, GST_CLOCK_TIME_NONE);
    const double ms = timer.nsecsElapsed() / 1e6;
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    return ms;
}

// One run's first video, as the program starts it: the display laid out,
// the first video got ready (or not), then the time thread, whose first pass
// opens it after its own start-up wait. The rest of the program's start-up
// (console, sound devices) is left out, so the preparation has less time
// here than in the program. Prints the open's milliseconds.
int firstVideoOfARun(const std::string& file, bool prepare) {
    QWidget window;
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(0, 0, 720, 570);
    auto* surface = new TimedSurface(&window);
    surface->setGeometry(0, 0, 720, 570);
    window.show();
    changeSeams([&](Seams& s) { s.mediaSurface = surface; });
    continuousVideosOnly();
    addEntry(ps.videoList, ps.videoCount, file);
    if (prepare) prepareFirstVideo();
    startTimeThread();
    while (surface->openMs.empty() && ps.timeThreadRunning) spin(5);
    ps.stopRequested = 1;
    while (ps.timeThreadRunning) spin(20);
    surface->stop();
    installSeams(Seams{});
    if (surface->openMs.empty()) return 1;
    std::printf("%.1f\n", surface->openMs.front());
    return 0;
}

// Runs this program again in `mode` on `file` and reads the figure it prints.
double inFreshProcess(const std::string& mode, const std::string& file) {
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe " + mode + " " + file;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    double ms = -1;
    if (std::fscanf(pipe, "%lf", &ms) != 1) ms = -1;
    pclose(pipe);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    PlayerApplication app(argc, argv);
    Seams seams;
    useQtPlatform(seams);
    installSeams(std::move(seams));
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "--first" || mode == "--first-unprepared") return firstVideoOfARun(argv[2], mode == "--first");
    if (mode == "--first-peer") {
        gst_init(nullptr, nullptr);
        std::printf("%.1f\n", barePreroll(argv[2], "pulsesink"));
        return 0;
    }
    const int transitions = argc > 1 ? std::max(2, std::atoi(argv[1])) : 6;
    char pattern[] = "/tmp/tovashel-bench-show-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string dir = pattern;
    const std::string one = dir + "/one.mp4", two = dir + "/two.mp4", slide = dir + "/slide.jpg";
    for (const std::string& clip : {one, two}) {
        wallOf("ffmpeg -loglevel error -y -f lavfi -i testsrc=duration=2:size=640x360:rate=30 -f lavfi "
               "-i sine=duration=2 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest " + clip);
    }
    QImage picture(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x % 256, y % 256, 90));
    picture.save(QString::fromStdString(slide), "JPEG", 90);

    QWidget window;
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(0, 0, 720, 570);
    auto* grabber = new TimedSurface(&window);
    grabber->setGeometry(0, 0, 720, 570);
    grabber->setSlideShown(true);
    window.show();
    spin(200);
    TimedSurface& surface = *grabber;
    changeSeams([&](Seams& s) { s.mediaSurface = grabber; });

    // (a) continuous videos through the real time thread.
    continuousVideosOnly();
    addEntry(ps.videoList, ps.videoCount, one);
    addEntry(ps.videoList, ps.videoCount, two);
    std::vector<Steady::time_point> ended;
    grabber->onEnded = [&] {
        ended.push_back(Steady::now());
        finishVideo();
    };
    startTimeThread();
    while (static_cast<int>(ended.size()) < transitions && ps.timeThreadRunning) spin(20);
    ps.stopRequested = 1;
    while (ps.timeThreadRunning) spin(20);
    grabber->stop();
    std::vector<double> gaps;
    for (size_t i = 0; i + 1 < surface.opened.size() && i < ended.size(); ++i) {
        gaps.push_back(std::chrono::duration<double, std::milli>(surface.opened[i + 1] - ended[i]).count());
    }
    // A first run pays for loading the plugins; it would be taken for the gap.
    wallOf("gst-play-1.0 -q --no-interactive --videosink=ximagesink " + one + " >/dev/null 2>&1");
    double playOne = wallOf("gst-play-1.0 -q --no-interactive --videosink=ximagesink " + one + " >/dev/null 2>&1");
    double playTwo =
        wallOf("gst-play-1.0 -q --no-interactive --videosink=ximagesink " + one + " " + two + " >/dev/null 2>&1");
    double peerGap = 1000 * (playTwo - playOne - 2.0);
    std::printf("(a) gap between continuous videos, end of one to first frame of the next: %.0f ms median of %zu\n",
                median(gaps), gaps.size());
    std::printf("    peer gst-play-1.0 playlist of the same files: about %.0f ms (two files %.2f s, one %.2f s)\n",
                peerGap, playTwo, playOne);

    // (b) a slide from its due second to the picture painted.
    ps.stopRequested = 0;
    ps.SLIDE_SHOW = 5;
    ps.VIDEO_SHOW = 0;
    addEntry(ps.slideList, ps.slideCount, slide);
    TimeThread timeThread;
    std::vector<double> delays, decode;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer timer;
        timer.start();
        timeThread.showNextSlide();  // what the hand-over runs on the due second
        grabber->repaint();
        delays.push_back(timer.nsecsElapsed() / 1e6);
        decode.push_back(1000 * wallOf("gst-launch-1.0 -q filesrc location=" + slide + " ! jpegdec ! fakesink"));
    }
    std::printf("(b) 1920x1080 JPEG slide, due second to painted: %.1f ms median of %zu\n", median(delays),
                delays.size());
    std::printf("    peer gst-launch-1.0 jpegdec ! fakesink (own process): %.1f ms\n", median(decode));
    // (c) an open from cold, as for the first or an interval video; with and
    // without sound, since opening the sound stream is part of the wait.
    grabber->onEnded = nullptr;
    const std::string hd = dir + "/hd.mp4", hdSound = dir + "/hd-sound.mp4";
    wallOf("ffmpeg -loglevel error -y -f lavfi -i testsrc2=duration=3:size=1920x1080:rate=30 -c:v libx264 "
           "-pix_fmt yuv420p " + hd);
    wallOf("ffmpeg -loglevel error -y -f lavfi -i testsrc2=duration=3:size=1920x1080:rate=30 -f lavfi "
           "-i sine=duration=3 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest " + hdSound);
    for (const std::string& file : {hd, hdSound}) {
        std::vector<double> opens, bare;
        for (int i = 0; i < 9; ++i) {
            grabber->stop();
            spin(100);
            QElapsedTimer timer;
            timer.start();
            grabber->openFile(file);
            opens.push_back(timer.nsecsElapsed() / 1e6);
            spin(100);

            bare.push_back(barePreroll(file, file == hd ? "fakesink" : "pulsesink"));
        }
        grabber->stop();
        const bool sound = file == hdSound;
        std::printf("(c) OpenPlayer of a 1920x1080 H.264 file%s, not prepared, to its first frame painted: "
                    "%.0f ms median of %zu (max %.0f)\n",
                    sound ? " with AAC sound" : "", median(opens), opens.size(),
                    *std::max_element(opens.begin(), opens.end()));
        std::printf("    peer bare playbin prerolled into fakesink%s, same process: %.0f ms\n",
                    sound ? " and pulsesink" : "", median(bare));
    }

    // (d) an interval video as the time thread starts it: prepared two
    // seconds before it is due, then opened.
    ps.SLIDE_SHOW = 5;
    ps.VIDEO_SHOW = 120;
    ps.videoCount = 0;
    addEntry(ps.videoList, ps.videoCount, hdSound);
    std::vector<double> intervalOpens;
    for (int i = 0; i < 9; ++i) {
        grabber->stop();
        ps.videoFinished = 1;
        timeThread.prepareNextVideoStep();
        spin(2000);
        QElapsedTimer timer;
        timer.start();
        timeThread.playNextVideo();  // what the hand-over runs on the due second
        intervalOpens.push_back(timer.nsecsElapsed() / 1e6);
        spin(100);
    }
    grabber->stop();
    std::printf("(d) interval video (the file with sound) prepared %d s ahead, as the time thread does, from the "
                "due second to its first frame painted: %.0f ms median of %zu (max %.0f); peer: (c) above\n",
                kPrepareAheadSeconds, median(intervalOpens), intervalOpens.size(),
                *std::max_element(intervalOpens.begin(), intervalOpens.end()));

    // (e) the first video of a run, each in a fresh process.
    std::vector<double> firstPrepared, firstCold, firstPeer;
    for (int i = 0; i < 5; ++i) {
        firstPrepared.push_back(inFreshProcess("--first", hdSound));
        firstCold.push_back(inFreshProcess("--first-unprepared", hdSound));
        firstPeer.push_back(inFreshProcess("--first-peer", hdSound));
    }
    std::printf("(e) first video of a run (the file with sound), fresh process, OpenPlayer to its first frame "
                "painted: %.0f ms median of %zu (max %.0f) got ready at start-up; %.0f ms not\n",
                median(firstPrepared), firstPrepared.size(),
                *std::max_element(firstPrepared.begin(), firstPrepared.end()), median(firstCold));
    std::printf("    peer bare playbin's first preroll into fakesink and pulsesink, fresh process: %.0f ms\n",
                median(firstPeer));

    installSeams(Seams{});
    std::filesystem::remove_all(dir);
    return 0;
}
