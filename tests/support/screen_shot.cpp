/*
 * Captures the X screen through an external command and offers waits that keep Qt's event loop
 * turning while they poll. A pixel wait takes a fresh screenshot for each check and compares the
 * colour with a tolerance.
 */
#include "screen_shot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <string>
#include <unistd.h>

QImage takeScreenShot() {
    // The process id keeps test programs running side by side from overwriting each other's
    // picture.
    const std::string path = "/tmp/tovashel-shot-" + std::to_string(getpid()) + ".png";
    const std::string command = "import -window root " + path;
    if (std::system(command.c_str()) != 0) return {};
    QImage image(QString::fromStdString(path));
    std::remove(path.c_str());
    return image;
}

bool processEventsUntil(int timeoutMs, const std::function<bool()>& predicate) {
    QElapsedTimer timer;
    timer.start();
    // The predicate is tested before the clock, so a condition that already holds succeeds even
    // with a timeout of 0.
    while (!predicate()) {
        if (timer.elapsed() > timeoutMs) return false;
        // A running event loop, as in the program: some steps wait for one.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void processEventsFor(int milliseconds) {
    processEventsUntil(milliseconds, [] { return false; });
}

bool near(QColor actual, QColor expected) {
    return std::abs(actual.red() - expected.red()) <= 60 && std::abs(actual.green() - expected.green()) <= 60 &&
           std::abs(actual.blue() - expected.blue()) <= 60;
}

QColor waitForPixel(int x, int y, QColor expected, int timeoutMs) {
    // Stays an invalid QColor if no screenshot could be taken before the timeout.
    QColor seen;
    processEventsUntil(timeoutMs, [&] {
        QImage shot = takeScreenShot();
        if (shot.isNull()) return false;
        seen = shot.pixelColor(x, y);
        return near(seen, expected);
    });
    return seen;
}
