/* Watches one pixel of the X screen and prints each change of its colour with
 * the monotonic time, so a soak run can tell what a viewer saw without asking
 * the player. Its own lateness is printed too: when this loop wakes far too
 * late, the machine stalled, and any pause of the player around that time is
 * the machine's, not the player's.
 *
 *   screen_watch X Y PERIOD_MS STALL_MS  >changes
 * Lines: "c SECONDS R G B" for a colour change, "s SECONDS LENGTH" for a stall
 * that ended at SECONDS and lasted LENGTH seconds beyond the period.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static volatile sig_atomic_t stop;
static void onSignal(int sig) { (void)sig; stop = 1; }

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: screen_watch X Y PERIOD_MS STALL_MS\n");
        return 2;
    }
    int x = atoi(argv[1]), y = atoi(argv[2]);
    double period = atof(argv[3]) / 1000.0, stallLimit = atof(argv[4]) / 1000.0;
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "screen_watch: cannot open the display\n");
        return 1;
    }
    signal(SIGTERM, onSignal);
    signal(SIGINT, onSignal);
    Window root = DefaultRootWindow(display);
    unsigned long last = ~0UL;
    double previous = now();
    struct timespec pause = {0, (long)(period * 1e9)};
    setvbuf(stdout, NULL, _IOLBF, 0);
    while (!stop) {
        XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
        double t = now();
        if (t - previous - period > stallLimit) printf("s %.3f %.3f\n", t, t - previous - period);
        previous = t;
        if (image) {
            unsigned long pixel = XGetPixel(image, 0, 0);
            XDestroyImage(image);
            if (pixel != last) {
                last = pixel;
                printf("c %.3f %lu %lu %lu\n", t, (pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
            }
        }
        nanosleep(&pause, NULL);
    }
    XCloseDisplay(display);
    return 0;
}
