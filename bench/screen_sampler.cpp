// What a viewer sees at one point of the screen: reads one pixel of the root
// window with XGetImage at a steady rate and prints each change of its colour
// with its CLOCK_MONOTONIC time, until SIGTERM/SIGINT or the given seconds.
//   bench_screen_sampler X Y [--rate HZ] [--seconds S]
// Output, one line each:
//   # clock monotonic <s> realtime <s>      both clocks at the start
//   <monotonic s> <rrggbb> <ms>              the first sample and every change,
//                                            with the time since the sample
//                                            before it: how early the change
//                                            may have come
//   # samples <n> in <s> s: <hz> Hz, longest interval <ms> ms, <n> failed reads
// Links only Xlib, so it measures any binary without knowing how it draws.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

double seconds(const timespec& t) { return double(t.tv_sec) + double(t.tv_nsec) / 1e9; }

timespec now(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return t;
}

void advance(timespec& t, long nanoseconds) {
    t.tv_nsec += nanoseconds;
    while (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
}

// A mask's lowest bit and width, to read 8-bit channels from any TrueColor
// visual (Xvfb's 24-bit one is 0xff0000/0xff00/0xff).
int shiftOf(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    const unsigned long width = mask >> shiftOf(mask);
    return int(((pixel & mask) >> shiftOf(mask)) * 255 / width);
}

int usage() {
    std::fprintf(stderr, "usage: bench_screen_sampler X Y [--rate HZ] [--seconds S]\n");
    return 2;
}

// A window that goes away between two reads makes XGetImage fail with an X
// error; the default handler would end the program in the middle of a run.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const int x = std::atoi(argv[1]);
    const int y = std::atoi(argv[2]);
    double rate = 1000.0;
    double limit = 0.0;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rate") == 0) {
            rate = std::atof(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--seconds") == 0) {
            limit = std::atof(argv[i + 1]);
        } else {
            return usage();
        }
    }
    if (rate <= 0) return usage();

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_screen_sampler: cannot open display %s\n", XDisplayName(nullptr));
        return 1;
    }
    XSetErrorHandler(ignoreXError);
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    if (x < 0 || y < 0 || x >= DisplayWidth(display, screen) || y >= DisplayHeight(display, screen)) {
        std::fprintf(stderr, "bench_screen_sampler: %d,%d is off the screen\n", x, y);
        return 1;
    }
    const Visual* visual = DefaultVisual(display, screen);

    struct sigaction action{};
    action.sa_handler = requestStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    // Paced rather than flat out: on a machine of two cores a spinning
    // sampler and the X server it keeps busy would take the CPU from the very
    // player whose changes it times.
    const long period = long(1e9 / rate);
    const timespec start = now(CLOCK_MONOTONIC);
    std::printf("# clock monotonic %.6f realtime %.6f\n", seconds(start), seconds(now(CLOCK_REALTIME)));
    std::fflush(stdout);

    timespec next = start;
    double previous = seconds(start);
    double longest = 0.0;
    long samples = 0, failed = 0;
    long last = -1;
    while (!stopRequested) {
        XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
        const timespec at = now(CLOCK_MONOTONIC);
        const double t = seconds(at);
        if (!image) {
            ++failed;
        } else {
            const unsigned long pixel = XGetPixel(image, 0, 0);
            XDestroyImage(image);
            const long rgb = (channel(pixel, visual->red_mask) << 16) | (channel(pixel, visual->green_mask) << 8) |
                             channel(pixel, visual->blue_mask);
            if (rgb != last) {
                std::printf("%.6f %06lx %.1f\n", t, rgb, (t - previous) * 1000.0);
                std::fflush(stdout);
                last = rgb;
            }
        }
        if (samples > 0 && t - previous > longest) longest = t - previous;
        previous = t;
        ++samples;
        if (limit > 0 && t - seconds(start) >= limit) break;

        advance(next, period);
        if (seconds(next) < t) next = at;  // fell behind: keep the pace from here, no burst
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR && !stopRequested) {
        }
    }
    const double elapsed = previous - seconds(start);
    std::printf("# samples %ld in %.3f s: %.0f Hz, longest interval %.1f ms, %ld failed reads\n", samples, elapsed,
                elapsed > 0 ? double(samples) / elapsed : 0.0, longest * 1000.0, failed);
    XCloseDisplay(display);
    return 0;
}
