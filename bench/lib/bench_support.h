// Small helpers the benchmarks of the windows share.
#pragma once

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <vector>

// The middle value (the upper one of an even count); 0 for none.
inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Lets the main thread's events run for `ms` milliseconds, as the program's
// own loop would between two steps.
inline void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
