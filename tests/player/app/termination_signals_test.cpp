// Termination signals against the live sound on the real test sound server
// (PULSE_SERVER, set by scripts/test): a signal that lands on one of the
// sound client's threads breaks off what it waits for, and the start it is
// making fails.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "player/app/termination_signals.h"
#include "player/base/player_state.h"
#include "player/live_sound/audio_pass_through.h"
#include "support/sound_probe.h"
#include "support/core_fixture.h"

namespace {

class TerminationSignalTest : public CoreTest {
protected:
    sigset_t savedMask{};
    void SetUp() override {
        CoreTest::SetUp();
        if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "no test sound server: PULSE_SERVER is not set";
        useProgramFolder();
        pthread_sigmask(SIG_SETMASK, nullptr, &savedMask);
    }
    void TearDown() override {
        pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
        CoreTest::TearDown();
    }
};

}  // namespace

TEST_F(TerminationSignalTest, LiveSoundStartsWhileSignalsArrive) {
    blockTerminationSignals();
    handleTerminationSignals();
    AudioPassThrough audio;
    const int device = indexOf(audio.captureDeviceNames(), "Monitor of Test_Input");
    const int renderer = indexOf(audio.outputDeviceNames(), "Test_Output");
    ASSERT_GE(device, 0);
    ASSERT_GE(renderer, 0);
    audio.selectCaptureDevice(device);
    audio.selectOutputDevice(renderer);

    // Far more signals than a service manager sends, so that some fall in
    // every start.
    std::atomic<bool> storming{true};
    std::thread storm([&] {
        while (storming) {
            ::kill(::getpid(), SIGTERM);
            ::usleep(200);
        }
    });
    int started = 0;
    constexpr int kStarts = 10;
    for (int i = 0; i < kStarts; ++i) {
        started += audio.startLiveSound() != 0 ? 1 : 0;
        audio.stop();
    }
    storming = false;
    storm.join();
    EXPECT_EQ(started, kStarts);
    EXPECT_EQ(ps.terminationRequested.load(), 1) << "the signals still reach the player";
}
