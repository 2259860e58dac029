// An audio surface with fixed device lists that records every value it is
// sent, each noted with whether the console showed its unsaved marker then.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/audio_surface.h"

// Setters append text to calls and last searches it from the end, so tests can check both the
// order of calls and the final value. The selected device decides which inputs are listed.
class RecordingAudioSurface : public AudioSurface {
public:
    std::vector<std::string> devices{"Line In", "USB Microphone"};
    // Keyed by index into devices: device 0 has two inputs, device 1 has one.
    std::map<int, std::vector<std::string>> inputsOf{{0, {"Line", "Microphone"}}, {1, {"USB"}}};
    std::vector<std::string> renderers{"Speakers", "HDMI"};

    std::vector<std::string> calls;
    // Asked at each call: true while the unsaved marker shows.
    std::function<bool()> unsaved;
    // Stays -1 until SetAudioDevice is called; no entry of inputsOf has that key by default, so
    // the input list starts empty.
    int device = -1;
    // What GetAudioLevels answers.
    AudioLevels levels;

    std::string GetAudioDevices() override { return join(devices); }
    int GetAudioDevicesCount() override { return static_cast<int>(devices.size()); }
    std::string GetAudioInputs() override { return join(inputs()); }
    int GetAudioInputsCount() override { return static_cast<int>(inputs().size()); }
    std::string GetAudioRenderers() override { return join(renderers); }
    int GetAudioRenderersCount() override { return static_cast<int>(renderers.size()); }

    void SetAudioDevice(int index) override {
        // Stored and noted before the callback runs, so a handler that asks for inputs gets those
        // of the new device, and the calls it makes are recorded after this one.
        device = index;
        note("SetAudioDevice", index);
        if (OnAudioDeviceSelected) OnAudioDeviceSelected();
    }
    void SetAudioInput(int index) override { note("SetAudioInput", index); }
    void SetAudioRenderer(int index) override { note("SetAudioRenderer", index); }
    // The bool becomes an int, so true is recorded as "SetAudioInputMono 1".
    void SetAudioInputMono(bool mono) override { note("SetAudioInputMono", mono); }
    void SetAudioInputLevel(int level) override { note("SetAudioInputLevel", level); }
    void SetAudioInputBalance(int balance) override { note("SetAudioInputBalance", balance); }
    void SetAudioVolume(int volume) override { note("SetAudioVolume", volume); }
    void SetSpeakerVolume(int volume) override { note("SetSpeakerVolume", volume); }
    void SetAudioBalance(int balance) override { note("SetAudioBalance", balance); }
    void SetSpeakerBalance(int balance) override { note("SetSpeakerBalance", balance); }
    // Carries two values, so it bypasses note and gets no saved or unsaved suffix. For this
    // setter, last returns the meter number, not on or off.
    void SetVUMeterSetting(int meter, bool on) override {
        calls.push_back("SetVUMeterSetting " + std::to_string(meter) + (on ? " on" : " off"));
    }
    AudioLevels GetAudioLevels() const override { return levels; }

    // The last value a setter was sent, e.g. last("SetAudioVolume"); "" if none.
    std::string last(const std::string& setter) const {
        for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
            // The added blank makes the whole name match: "SetAudioInput " does not match
            // "SetAudioInputMono 1". Searching from position 0 tests the start of the text only.
            if (call->rfind(setter + " ", 0) != 0) continue;
            std::string value = call->substr(setter.size() + 1);
            // "SetAudioVolume 70 (unsaved)" leaves "70 (unsaved)", cut at the blank to "70".
            // Without a suffix the whole rest is the value.
            return value.substr(0, value.find(' '));
        }
        return "";
    }

private:
    std::vector<std::string> inputs() const {
        // find adds no entry for an unknown device, which the index operator would do and a const
        // method cannot.
        auto found = inputsOf.find(device);
        return found == inputsOf.end() ? std::vector<std::string>{} : found->second;
    }
    static std::string join(const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names) text += (text.empty() ? "" : "\n") + name;
        return text;
    }
    void note(const char* setter, int value) {
        std::string call = std::string(setter) + " " + std::to_string(value);
        // Calling an empty std::function throws, so without a callback the entry is just name and
        // value.
        if (unsaved) call += unsaved() ? " (unsaved)" : " (saved)";
        calls.push_back(call);
    }
};
