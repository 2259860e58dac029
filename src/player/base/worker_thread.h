// Start-up of a worker thread object (the time thread, the transfer thread):
// the object is created, published in its player-state slot, and its body
// runs on a thread that frees the object when the body ends.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "player/base/player_state.h"

// 0 when the body was handed to `start`; 1 when creating the object or the
// thread threw, with the exception's text in `why`, the slot emptied and
// `running` back at 0. The caller has claimed `running` and reports a failure.
template <typename Worker>
int startWorkerThread(SharedInt& running, void*& slot, void (*start)(std::function<void()> body),
                      std::string& why) {
    Worker* worker = nullptr;
    try {
        worker = new Worker;
        // Published before the body runs, so that the body's own clearing of
        // the slot at its end can never come first.
        slot = worker;
        start([worker] {
            worker->run();
            delete worker;
        });
        return 0;
    } catch (const std::exception& e) {
        why = e.what();
        slot = nullptr;
        delete worker;
        running = 0;
        return 1;
    }
}
