// The live sound against the real test sound server that scripts/test starts:
// null sinks "out" (Test_Output) and "in" (Test_Input); tones are played into
// "in", whose monitor is the capture device, and measured on "out.monitor".
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <fstream>
#include <gst/gst.h>
#include <sstream>

#include "player/base/player_state.h"
#include "player/console/console_window.h"
#include "player/live_sound/audio_pass_through.h"
#include "player/widgets/vu_meter.h"
#include "support/sound_probe.h"
#include "support/core_fixture.h"

namespace {

constexpr double kToleranceDb = 1.5;
constexpr double kSilentBelowDb = -50.0;

// The "Description:" lines of `pactl list sources|sinks`, in the server's order.
std::string pactlDescriptions(const std::string& what) {
    std::string text = runCommand("pactl list " + what + " | sed -n 's/^[[:space:]]*Description: //p'");
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

bool near(double actual, double expected) {
    if (expected <= kSilentBelowDb) return actual <= kSilentBelowDb;
    return std::fabs(actual - expected) <= kToleranceDb;
}

class SoundServerTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "no test sound server: PULSE_SERVER is not set";
        useProgramFolder();
    }

    bool logged(const std::string& text) const {
        if (!std::ifstream(ps.programLogPath)) return false;
        for (const std::string& line : programLogTexts())
            if (line == text) return true;
        return false;
    }

    static constexpr const char* kLoadGone =
        "pactl load-module module-null-sink sink_name=gone sink_properties=device.description=Test_Gone";

    // The pass-through runs from a capture device of its own, which is then
    // unplugged; returns once the loss is logged.
    void startThenUnplug(AudioPassThrough& audio) {
        std::string module = runCommand(kLoadGone);
        ASSERT_FALSE(module.empty());
        // A monitor that runs already hears of the new device a moment later.
        waitUntil([&] { return indexOf(audio.captureDeviceNames(), "Monitor of Test_Gone") >= 0; });
        bool started = route(audio, "Monitor of Test_Gone", "Test_Output") && audio.startLiveSound() != 0;
        runCommand("pactl unload-module " + module);
        ASSERT_TRUE(started);
        ASSERT_TRUE(waitUntil([&] { return logged("AudioPassThrough Stopped: Device Gone: Monitor of Test_Gone"); }));
    }

    // Selects the capture device and output by name; false when either is missing.
    bool route(AudioPassThrough& audio, const std::string& capture, const std::string& output) {
        int device = indexOf(audio.captureDeviceNames(), capture);
        int renderer = indexOf(audio.outputDeviceNames(), output);
        if (device < 0 || renderer < 0) return false;
        audio.selectCaptureDevice(device);
        audio.selectOutputDevice(renderer);
        return true;
    }
};

}  // namespace

TEST_F(SoundServerTest, ListsNameTheServersDevicesInItsOrder) {
    AudioPassThrough audio;
    EXPECT_EQ(audio.captureDeviceNames(), "Monitor of Test_Output\nMonitor of Test_Input");
    EXPECT_EQ(audio.captureDeviceCount(), 2);
    EXPECT_EQ(audio.captureDeviceNames(), pactlDescriptions("sources"));
    EXPECT_EQ(audio.outputDeviceNames(), "Test_Output\nTest_Input");
    EXPECT_EQ(audio.outputDeviceCount(), 2);
    EXPECT_EQ(audio.outputDeviceNames(), pactlDescriptions("sinks"));
    EXPECT_EQ(audio.inputNames(), "");
    EXPECT_EQ(audio.inputCount(), 0);
}

TEST_F(SoundServerTest, SelectingADeviceRaisesTheEventWithThatDevicesInputs) {
    AudioPassThrough audio;
    std::vector<std::string> seen;
    audio.onCaptureDeviceChanged = [&] {
        seen.push_back(audio.inputNames() + "|" + std::to_string(audio.inputCount()));
    };
    audio.captureDeviceCount();
    audio.selectCaptureDevice(1);
    audio.selectInput(0);
    EXPECT_EQ(audio.selectedInput(), 0);
    audio.selectCaptureDevice(0);
    EXPECT_EQ(audio.selectedInput(), -1) << "an input of the old device must not stay selected";
    audio.selectCaptureDevice(-1);
    EXPECT_EQ(seen, (std::vector<std::string>{"Monitor of Test_Input|1", "Monitor of Test_Output|1", "|0"}));
}

TEST_F(SoundServerTest, BadIndicesSelectNothingAndStartFails) {
    AudioPassThrough audio;
    ASSERT_EQ(audio.captureDeviceCount(), 2);
    audio.selectCaptureDevice(2);
    EXPECT_EQ(audio.selectedCaptureDevice(), -1);
    EXPECT_TRUE(logged("SetAudioDevice Index 2 Out Of Range"));
    audio.selectInput(1);
    EXPECT_EQ(audio.selectedInput(), -1);
    audio.outputDeviceCount();
    audio.selectOutputDevice(7);
    EXPECT_EQ(audio.selectedOutputDevice(), -1);
    EXPECT_TRUE(logged("SetAudioRenderer Index 7 Out Of Range"));

    EXPECT_EQ(audio.startLiveSound(), 0);
    EXPECT_FALSE(audio.isPassingSoundThrough());
    EXPECT_TRUE(logged("StartAudioRendering No Audio Capture Device Selected"));
}

TEST_F(SoundServerTest, OutOfRangeValuesAreClamped) {
    AudioPassThrough audio;
    struct Case {
        const char* what;
        void (AudioPassThrough::*set)(int);
        int (AudioPassThrough::*get)() const;
        int value, expected;
    };
    const Case cases[] = {
        {"input level above", &AudioPassThrough::setInputVolume, &AudioPassThrough::inputVolume, 70000, 65535},
        {"input level below", &AudioPassThrough::setInputVolume, &AudioPassThrough::inputVolume, -1, 0},
        {"input balance above", &AudioPassThrough::setInputBalance, &AudioPassThrough::inputBalance, 32768, 32767},
        {"input balance below", &AudioPassThrough::setInputBalance, &AudioPassThrough::inputBalance, -40000, -32768},
        {"volume above", &AudioPassThrough::setOutputVolume, &AudioPassThrough::outputVolume, 65536, 65535},
        {"volume below", &AudioPassThrough::setOutputVolume, &AudioPassThrough::outputVolume, -300, 0},
        {"balance above", &AudioPassThrough::setOutputBalance, &AudioPassThrough::outputBalance, 99999, 32767},
        {"balance below", &AudioPassThrough::setOutputBalance, &AudioPassThrough::outputBalance, -32769, -32768},
    };
    for (const Case& c : cases) {
        (audio.*c.set)(c.value);
        EXPECT_EQ((audio.*c.get)(), c.expected) << c.what;
    }
}

TEST_F(SoundServerTest, ADeviceGoneBeforeTheStartFailsTheStart) {
    std::string module = runCommand(
        "pactl load-module module-null-sink sink_name=gone sink_properties=device.description=Test_Gone");
    ASSERT_FALSE(module.empty());
    AudioPassThrough audio;
    bool routed = route(audio, "Monitor of Test_Gone", "Test_Output");
    runCommand("pactl unload-module " + module);
    ASSERT_TRUE(routed);
    // The server tells its clients of the loss a moment later.
    ASSERT_TRUE(waitUntil([&] { return indexOf(audio.captureDeviceNames(), "Monitor of Test_Gone") < 0; }));

    EXPECT_EQ(audio.startLiveSound(), 0);
    EXPECT_FALSE(audio.isPassingSoundThrough());
    EXPECT_TRUE(logged("StartAudioRendering Audio Capture Device Gone: Monitor of Test_Gone"));
}

TEST_F(SoundServerTest, ADeviceUnpluggedWhileRunningStopsThePassThrough) {
    struct Case {
        const char* capture;
        const char* output;
        const char* logLine;
    };
    const Case cases[] = {
        {"Monitor of Test_Gone", "Test_Output", "AudioPassThrough Stopped: Device Gone: Monitor of Test_Gone"},
        {"Monitor of Test_Input", "Test_Gone", "AudioPassThrough Stopped: Device Gone: Test_Gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logLine);
        std::string module = runCommand(
            "pactl load-module module-null-sink sink_name=gone sink_properties=device.description=Test_Gone");
        ASSERT_FALSE(module.empty());
        AudioPassThrough audio;
        bool started = route(audio, c.capture, c.output) && audio.startLiveSound() != 0;
        runCommand("pactl unload-module " + module);
        ASSERT_TRUE(started);

        EXPECT_TRUE(waitUntil([&] { return !audio.isPassingSoundThrough(); }));
        EXPECT_TRUE(waitUntil([&] { return logged(c.logLine); }));
        // The show goes on: the pass-through starts again on devices still there.
        ASSERT_TRUE(route(audio, "Monitor of Test_Input", "Test_Output"));
        EXPECT_EQ(audio.startLiveSound(), 1);
    }
}

// A USB capture device that drops out and comes back: the site must not stay
// silent until someone comes. While the device is away the tries are silent;
// the loss and the return are each logged once.
TEST_F(SoundServerTest, LiveSoundComesBackWithItsDevice) {
    AudioPassThrough audio;
    ASSERT_NO_FATAL_FAILURE(startThenUnplug(audio));

    // Away for longer than the first waits: nothing starts, nothing is written.
    waitUntil([] { return false; }, 7.0);
    EXPECT_FALSE(audio.isPassingSoundThrough());
    const size_t linesWhileAway = programLogTexts().size();

    std::string module = runCommand(kLoadGone);
    ASSERT_FALSE(module.empty());
    const unsigned long serialBefore = audio.soundLevels().serial;
    const bool back = waitUntil([&] { return audio.isPassingSoundThrough(); }, 10.0);
    // Sound flows again: the meters are fed by buffers that reach the output.
    const bool flowing = back && waitUntil([&] { return audio.soundLevels().serial > serialBefore + 5; }, 5.0);
    const std::vector<std::string> lines = programLogTexts();
    runCommand("pactl unload-module " + module);
    EXPECT_TRUE(back) << "the pass-through did not start again within 10 s of the device's return";
    EXPECT_TRUE(flowing);
    ASSERT_GE(lines.size(), linesWhileAway);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + linesWhileAway - 1, lines.end()),
              (std::vector<std::string>{"AudioPassThrough Stopped: Device Gone: Monitor of Test_Gone",
                                        "AudioPassThrough Restarted: Monitor of Test_Gone"}));
}

// A video silences the live sound on purpose: a device that comes back
// while it plays must not bring the sound back under it.
TEST_F(SoundServerTest, LiveSoundStoppedOnPurposeStaysStopped) {
    AudioPassThrough audio;
    ASSERT_NO_FATAL_FAILURE(startThenUnplug(audio));
    audio.stop();

    std::string module = runCommand(kLoadGone);
    waitUntil([] { return false; }, 5.0);
    const bool restarted = audio.isPassingSoundThrough();
    runCommand("pactl unload-module " + module);
    EXPECT_FALSE(restarted);
    EXPECT_FALSE(logged("AudioPassThrough Restarted: Monitor of Test_Gone"));
}

TEST_F(SoundServerTest, AMissingGStreamerElementFailsTheStart) {
    AudioPassThrough audio;
    ASSERT_TRUE(route(audio, "Monitor of Test_Input", "Test_Output"));
    // Put back also when an assertion ends the test early: later tests in
    // this process need the element.
    struct HiddenElement {
        GstRegistry* registry = gst_registry_get();
        GstPluginFeature* feature = gst_registry_lookup_feature(registry, "audiopanorama");
        HiddenElement() {
            if (feature) gst_registry_remove_feature(registry, feature);
        }
        ~HiddenElement() {
            if (!feature) return;
            gst_registry_add_feature(registry, feature);
            gst_object_unref(feature);
        }
    } hidden;
    ASSERT_NE(hidden.feature, nullptr);

    EXPECT_EQ(audio.startLiveSound(), 0);
    EXPECT_FALSE(audio.isPassingSoundThrough());
    EXPECT_TRUE(logged("StartAudioRendering Missing GStreamer Element"));
    EXPECT_FALSE(logged("StartAudioRendering Pipeline Link Failed"));
}

// Without a sound server there is nothing to list and nothing to start, and
// no call may hang or crash.
TEST(NoSoundServerTest, ListsAreEmptyAndStartFails) {
    const char* previous = std::getenv("PULSE_SERVER");
    std::string saved = previous ? previous : "";
    ::setenv("PULSE_SERVER", "unix:/nonexistent/tovashel-no-server", 1);
    {
        AudioPassThrough audio;
        EXPECT_EQ(audio.captureDeviceNames(), "");
        EXPECT_EQ(audio.captureDeviceCount(), 0);
        EXPECT_EQ(audio.outputDeviceNames(), "");
        EXPECT_EQ(audio.outputDeviceCount(), 0);
        audio.selectCaptureDevice(0);
        EXPECT_EQ(audio.selectedCaptureDevice(), -1);
        EXPECT_EQ(audio.inputCount(), 0);
        EXPECT_EQ(audio.startLiveSound(), 0);
        EXPECT_FALSE(audio.isPassingSoundThrough());
    }
    if (previous) ::setenv("PULSE_SERVER", saved.c_str(), 1);
    else ::unsetenv("PULSE_SERVER");
}

// A running pass-through from the monitor of "in" to "out", with a tone in "in".
class PassThroughTest : public SoundServerTest {
protected:
    void SetUp() override {
        SoundServerTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(route(audio, "Monitor of Test_Input", "Test_Output"));
        setBaseline();
        ASSERT_EQ(audio.startLiveSound(), 1);
    }

    void setBaseline() {
        audio.setInputVolume(65535);
        audio.setInputBalance(0);
        audio.setInputMono(false);
        audio.setOutputVolume(65535);
        audio.setOutputBalance(0);
        audio.muteLiveSound(false);
    }

    // Waits until the output shows the expected levels in a run of
    // consecutive measurements, and the pass-through's own meters show them
    // too: sound that comes through only in bursts must fail.
    testing::AssertionResult outputReaches(double left, double right, double seconds = 10.0) {
        constexpr int kRun = 10;
        int run = 0;
        unsigned long lastSerial = probe.serial();
        bool ok = waitUntil([&] {
            if (probe.serial() != lastSerial) {
                lastSerial = probe.serial();
                run = near(probe.leftDb(), left) && near(probe.rightDb(), right) ? run + 1 : 0;
            }
            AudioLevels own = audio.soundLevels();
            return run >= kRun && near(own.leftDb, left) && near(own.rightDb, right);
        }, seconds);
        if (ok) return testing::AssertionSuccess();
        AudioLevels own = audio.soundLevels();
        return testing::AssertionFailure() << "expected L " << left << " R " << right << " dB; output L "
                                           << probe.leftDb() << " R " << probe.rightDb() << " (run of " << run
                                           << "), meters L " << own.leftDb << " R " << own.rightDb;
    }

    AudioPassThrough audio;
    OutputProbe probe{"out.monitor"};
};

TEST_F(PassThroughTest, OutputFollowsLevelsBalancesAndMute) {
    Tone tone("in");
    ASSERT_TRUE(tone.playing());
    const double full = -6.0;  // the tone's peak
    const double silent = -120.0;
    struct Case {
        const char* what;
        std::function<void(AudioPassThrough&)> set;
        double left, right;
    };
    const Case cases[] = {
        {"unchanged", [](AudioPassThrough&) {}, full, full},
        {"input level a quarter", [](AudioPassThrough& a) { a.setInputVolume(16384); }, full - 12.0, full - 12.0},
        {"input level zero", [](AudioPassThrough& a) { a.setInputVolume(0); }, silent, silent},
        {"input balance full left", [](AudioPassThrough& a) { a.setInputBalance(-32768); }, full, silent},
        {"input balance half right", [](AudioPassThrough& a) { a.setInputBalance(16384); }, full - 6.0, full},
        {"output volume half", [](AudioPassThrough& a) { a.setOutputVolume(32768); }, full - 6.0, full - 6.0},
        {"output volume a quarter", [](AudioPassThrough& a) { a.setOutputVolume(16384); }, full - 12.0, full - 12.0},
        {"output volume above range is full", [](AudioPassThrough& a) { a.setOutputVolume(1000000); }, full, full},
        {"output balance full right", [](AudioPassThrough& a) { a.setOutputBalance(32767); }, silent, full},
        {"output balance full left", [](AudioPassThrough& a) { a.setOutputBalance(-32768); }, full, silent},
        {"input and output balance apart", [](AudioPassThrough& a) { a.setInputBalance(-32768); a.setOutputBalance(32767); }, silent, silent},
        {"muted", [](AudioPassThrough& a) { a.muteLiveSound(true); }, silent, silent},
    };
    for (const Case& c : cases) {
        setBaseline();
        c.set(audio);
        EXPECT_TRUE(outputReaches(c.left, c.right)) << c.what;
    }
    EXPECT_TRUE(audio.isPassingSoundThrough());
}

TEST_F(PassThroughTest, MonoMixesBothCaptureChannelsIntoBothOutputs) {
    Tone leftOnly("in", -1.0);
    ASSERT_TRUE(leftOnly.playing());
    ASSERT_TRUE(outputReaches(-6.0, -120.0));
    audio.setInputMono(true);
    // Half of each capture channel goes into the mix.
    EXPECT_TRUE(outputReaches(-12.0, -12.0));
    audio.setInputMono(false);
    EXPECT_TRUE(outputReaches(-6.0, -120.0));
}

// The show's cycle around a video: the live sound stops for the video and
// comes back after it with the call order the show uses.
TEST_F(PassThroughTest, RenderingOffStopsTheSoundAndTheShowsRestartBringsItBack) {
    Tone tone("in");
    ASSERT_TRUE(outputReaches(-6.0, -6.0));

    audio.stop();
    audio.allowLiveSound(false);
    audio.muteLiveSound(false);
    EXPECT_FALSE(audio.isPassingSoundThrough());
    EXPECT_TRUE(waitUntil([&] { return probe.leftDb() <= kSilentBelowDb && probe.rightDb() <= kSilentBelowDb; }));
    EXPECT_EQ(audio.startLiveSound(), 0);
    EXPECT_TRUE(logged("StartAudioRendering Audio Device Rendering Is Off"));

    audio.stop();
    audio.allowLiveSound(true);
    audio.muteLiveSound(false);
    EXPECT_EQ(audio.startLiveSound(), 1);
    EXPECT_TRUE(outputReaches(-6.0, -6.0));
}

// The show stops and starts the live sound around every video, hundreds of
// times a day: a stopped pass-through must leave nothing open behind.
TEST_F(PassThroughTest, StopAndStartAroundVideosLeaveNoDescriptorsBehind) {
    auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
    };
    auto cycle = [&] {
        audio.stop();
        ASSERT_EQ(audio.startLiveSound(), 1);
    };
    cycle();  // what the first start opens for good (the server's connection) stays
    const auto before = openDescriptors();
    for (int i = 0; i < 4; ++i) cycle();
    EXPECT_TRUE(waitUntil([&] { return openDescriptors() <= before; }, 5.0))
        << openDescriptors() - before << " descriptors more after four restarts";
}

TEST_F(PassThroughTest, DeselectingTheCaptureDeviceWhileRunningStopsIt) {
    audio.selectCaptureDevice(-1);
    EXPECT_FALSE(audio.isPassingSoundThrough());
    EXPECT_TRUE(logged("AudioPassThrough Stopped: No Audio Capture Device Selected"));
    EXPECT_EQ(audio.inputCount(), 0);
}

TEST_F(PassThroughTest, ChangingTheOutputWhileRunningMovesTheSound) {
    // Unloaded also when an assertion ends the test early, so that later
    // tests find the server's usual two devices.
    struct LoadedSink {
        std::string module = runCommand(
            "pactl load-module module-null-sink sink_name=other sink_properties=device.description=Test_Other");
        ~LoadedSink() {
            if (!module.empty()) runCommand("pactl unload-module " + module);
        }
    } sink;
    ASSERT_FALSE(sink.module.empty());
    Tone tone("in");
    ASSERT_TRUE(outputReaches(-6.0, -6.0));
    {
        OutputProbe other("other.monitor");
        audio.selectOutputDevice(indexOf(audio.outputDeviceNames(), "Test_Other"));
        EXPECT_TRUE(audio.isPassingSoundThrough());
        EXPECT_TRUE(waitUntil([&] { return near(other.leftDb(), -6.0) && near(other.rightDb(), -6.0); }))
            << "new output L " << other.leftDb() << " R " << other.rightDb();
        EXPECT_TRUE(waitUntil([&] { return probe.leftDb() <= kSilentBelowDb && probe.rightDb() <= kSilentBelowDb; }));
        audio.stop();
    }
}

// The console places the meters; their needles follow the levels that the
// pass-through measures, each its own channel.
TEST_F(PassThroughTest, ConsoleMetersFollowTheChannelsAndDetach) {
    Tone leftOnly("in", -1.0);
    ConsoleWindow console(&audio);
    console.setVuMeters(true);
    QWidget* left = console.leftMeterPanel;
    QWidget* right = console.rightMeterPanel;
    auto* leftMeter = left->findChild<VuMeter*>();
    auto* rightMeter = right->findChild<VuMeter*>();
    ASSERT_NE(leftMeter, nullptr);
    ASSERT_NE(rightMeter, nullptr);
    EXPECT_EQ(leftMeter->size(), left->size());

    EXPECT_TRUE(waitUntil([&] { return std::fabs(leftMeter->needleDb() - -6.0) <= kToleranceDb; }))
        << "left needle at " << leftMeter->needleDb();
    EXPECT_EQ(rightMeter->needleDb(), VuMeter::kMinDb);

    console.setVuMeters(false);
    EXPECT_EQ(left->findChild<VuMeter*>(), nullptr);
    EXPECT_EQ(right->findChild<VuMeter*>(), nullptr);
}

TEST(VuMeterTest, NeedleRisesAtOnceAndFallsSlowly) {
    VuMeter meter("L");
    meter.setLevelDb(0.0);
    EXPECT_EQ(meter.needleDb(), 0.0);
    meter.setLevelDb(-40.0);
    EXPECT_EQ(meter.needleDb(), -1.5);
    meter.setLevelDb(50.0);
    EXPECT_EQ(meter.needleDb(), VuMeter::kMaxDb);
    EXPECT_EQ(meter.needlePosition(), 1.0);
}
