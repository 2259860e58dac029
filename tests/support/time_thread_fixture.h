// The time thread's passes, driven by the test's own clock, with a recording
// surface and console, and a transfer starter that only counts its starts.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "player/base/player_state.h"
#include "player/upload/transfer_thread.h"
#include "show_fixture.h"

class TimeThreadTest : public ShowTest {
protected:
    int transferStarts = 0;
    void SetUp() override {
        ShowTest::SetUp();
        // The run itself is not this test's subject: count it and free its
        // thread object, which the dropped body would have freed.
        changeSeams([this](Seams& seams) {
            seams.startUploadThread = [this](std::function<void()>) {
                ++transferStarts;
                delete static_cast<TransferThread*>(ps.transferThread);
                ps.transferThread = nullptr;
            };
        });
    }
    // Passes at every second from hh:mm:ss for `seconds` seconds, `perSecond`
    // passes in each as the thread makes them; the offsets (seconds from the
    // start, once for each step) at which `count` grew.
    std::vector<int> walkNoting(int hour, int minute, int second, int seconds, const std::function<size_t()>& count,
                                int perSecond = 1) {
        std::vector<int> at;
        int total = (hour * 60 + minute) * 60 + second;
        for (int i = 0; i < seconds; ++i) {
            int t = (total + i) % 86400;
            for (int p = 0; p < perSecond; ++p) {
                size_t before = count();
                passAt(t / 3600, t / 60 % 60, t % 60);
                for (size_t n = before; n < count(); ++n) at.push_back(i);
            }
        }
        return at;
    }
    size_t statuses(const std::string& text) const {
        return std::count(console.statusHistory.begin(), console.statusHistory.end(), text);
    }
    std::vector<std::string> slidesShown() const {
        std::vector<std::string> out;
        for (const std::string& call : surface.shown())
            if (call.rfind("openFile", 0) != 0) out.push_back(call.substr(call.rfind('/') + 1));
        return out;
    }
};

// Gaps between successive entries of `at`.
inline std::vector<int> gaps(const std::vector<int>& at) {
    std::vector<int> out;
    for (size_t i = 1; i < at.size(); ++i) out.push_back(at[i] - at[i - 1]);
    return out;
}
