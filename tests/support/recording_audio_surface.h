// An audio surface with fixed device lists that records every value it is
// sent, each noted with whether the console showed its unsaved marker then.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "player/base/audio_surface.h"

// Each setter passes through note(), which appends its name and value as text to `calls`; last()
// searches that text backwards. The getters answer from the public lists, so a test can alter the
// devices at any time.
class RecordingAudioSurface : public AudioSurface {
public:
    std::vector<std::string> devices{"Line In", "USB Microphone"};
    // Keyed by position in `devices`. A device without an entry has no inputs.
    std::map<int, std::vector<std::string>> inputsOf{{0, {"Line", "Microphone"}}, {1, {"USB"}}};
    std::vector<std::string> renderers{"Speakers", "HDMI"};

    std::vector<std::string> calls;
    // Asked at each call: true while the unsaved marker shows.
    std::function<bool()> unsaved;
    // Until selectCaptureDevice is called, -1 matches no key of `inputsOf`, so inputCount() is 0
    // and inputNames() is empty.
    int device = -1;
    // What soundLevels answers.
    AudioLevels levels;

    std::string captureDeviceNames() override { return join(devices); }
    int captureDeviceCount() override { return static_cast<int>(devices.size()); }
    std::string inputNames() override { return join(inputs()); }
    int inputCount() override { return static_cast<int>(inputs().size()); }
    std::string outputDeviceNames() override { return join(renderers); }
    int outputDeviceCount() override { return static_cast<int>(renderers.size()); }

    void selectCaptureDevice(int index) override {
        // Stored before the callback runs, so a listener that asks for inputNames() gets those of
        // the new device. The note also comes first, which keeps this call ahead of any the
        // listener makes.
        device = index;
        note("selectCaptureDevice", index);
        if (onCaptureDeviceChanged) onCaptureDeviceChanged();
    }
    void selectInput(int index) override { note("selectInput", index); }
    void selectOutputDevice(int index) override { note("selectOutputDevice", index); }
    // The bool is recorded as a number, so last("setInputMono") gives "1" or "0".
    void setInputMono(bool mono) override { note("setInputMono", mono); }
    void setInputVolume(int level) override { note("setInputVolume", level); }
    void setInputBalance(int balance) override { note("setInputBalance", balance); }
    void setOutputVolume(int volume) override { note("setOutputVolume", volume); }
    void setOutputBalance(int balance) override { note("setOutputBalance", balance); }
    AudioLevels soundLevels() const override { return levels; }

    // The last value a setter was sent, e.g. last("setOutputVolume"); "" if none.
    std::string last(const std::string& setter) const {
        for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
            // The added space stops a setter's name from matching a longer name that begins with
            // it.
            if (call->rfind(setter + " ", 0) != 0) continue;
            std::string value = call->substr(setter.size() + 1);
            // Cuts off the saved marker: "setOutputVolume 40 (unsaved)" leaves "40 (unsaved)",
            // then "40".
            return value.substr(0, value.find(' '));
        }
        return "";
    }

private:
    std::vector<std::string> inputs() const {
        auto found = inputsOf.find(device);
        return found == inputsOf.end() ? std::vector<std::string>{} : found->second;
    }
    static std::string join(const std::vector<std::string>& names) {
        std::string text;
        // Newlines go between names only, with none at the end; an empty list gives "".
        for (const std::string& name : names) text += (text.empty() ? "" : "\n") + name;
        return text;
    }
    void note(const char* setter, int value) {
        std::string call = std::string(setter) + " " + std::to_string(value);
        // With no `unsaved` function set, the call is recorded without a marker.
        if (unsaved) call += unsaved() ? " (unsaved)" : " (saved)";
        calls.push_back(call);
    }
};
