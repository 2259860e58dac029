/*
 * Builds the console's audio controls and keeps them in step with the audio surface. An operator's
 * change runs a handler that marks the settings unsaved and passes the value to the surface, if
 * there is one. Restore and save go through ConsoleAudioControls, a short-lived adapter that lets
 * the settings-file functions set and read the same widgets. The VU meters are made when switched
 * on, fed by a timer and deleted when switched off.
 */
#include "console/console_audio.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QStringList>

#include "audio/av_settings_file.h"
#include "base/audio_surface.h"
#include "base/seams.h"
#include "console/console_window.h"
#include "platform/caption_panel.h"
#include "platform/range_track_bar.h"
#include "platform/lamp_switch.h"
#include "platform/vu_meter.h"

namespace {

// The save button's colour while nothing is unsaved. It is asked for afresh at each call, so it
// follows the application's palette.
QColor normalCaptionColor() { return QApplication::palette().color(QPalette::WindowText); }

void colorList(QComboBox* box, TColor color) {
    QPalette pal = box->palette();
    pal.setColor(QPalette::Button, toQColor(color));
    pal.setColor(QPalette::Base, toQColor(color));
    box->setPalette(pal);
}

// The restore and the save see the console's controls through this: setting
// a control moves it as the program would (track bars and switches then run
// their change handlers when the value differs) and sends the value to the
// surface.
class ConsoleAudioControls : public AudioControls {
public:
    // Both pointers are borrowed; the adapter lives for one restore or save and frees neither.
    ConsoleAudioControls(ConsoleWindow* form, AudioSurface* surface) : form_(form), surface_(surface) {}

    // The other methods use the pointers unchecked, so they may run only after this has returned
    // true.
    bool windowsExist() override { return form_ != nullptr && surface_ != nullptr; }
    int audioDevicesCount() override { return surface_->GetAudioDevicesCount(); }
    int audioInputsCount() override { return surface_->GetAudioInputsCount(); }
    int audioRenderersCount() override { return surface_->GetAudioRenderersCount(); }

    // setCurrentIndex does not emit activated, so the combo box's handler stays silent: the
    // surface must be told here, and the settings are not marked unsaved. The input list is not
    // refilled here either; AudioDeviceSelected does that.
    void selectCaptureDevice(int index) override {
        form_->AudioDeviceComboBox->setCurrentIndex(index);
        surface_->SetAudioDevice(index);
    }
    void selectInput(int index) override {
        form_->AudioInputComboBox->setCurrentIndex(index);
        surface_->SetAudioInput(index);
    }
    void setMono(bool on) override {
        form_->MonoiSwitchLed->setActive(on);
        surface_->SetAudioInputMono(on);
    }
    void setInputVolume(int32_t level) override {
        form_->VolumeTrackBar->setValue(level);
        // Needed although the track bar's handler sends the level too: restoring 32768 to a bar
        // already at 32768 changes nothing and runs no handler, yet the surface must still get the
        // value.
        surface_->SetAudioInputLevel(level);
    }
    void setInputBalance(int32_t balance) override {
        form_->BalanceTrackBar->setValue(balance);
        surface_->SetAudioInputBalance(balance);
    }
    void selectRenderer(int index) override {
        form_->OutDeviceComboBox->setCurrentIndex(index);
        surface_->SetAudioRenderer(index);
    }
    void setOutputVolume(int32_t volume) override {
        form_->OutVolTrackBar->setValue(volume);
        surface_->SetAudioVolume(volume);
        // The volume goes to two settings of the surface, here as in OutVolTrackBarChange; a
        // change to one place needs the other. The balance below is paired in the same way.
        surface_->SetSpeakerVolume(volume);
    }
    void setOutputBalance(int32_t balance) override {
        form_->OutputBalanceTrackBar->setValue(balance);
        surface_->SetAudioBalance(balance);
        surface_->SetSpeakerBalance(balance);
    }

    // Reads the widgets, not the surface, so a save stores what the operator sees. A list with
    // nothing picked gives the index -1.
    AvSelection onScreen() override {
        AvSelection s;
        s.audioCaptureDevice = form_->AudioDeviceComboBox->currentIndex();
        s.audioInput = form_->AudioInputComboBox->currentIndex();
        s.mono = form_->MonoiSwitchLed->Active() ? 1 : 0;
        s.inputVolume = form_->VolumeTrackBar->value();
        s.inputBalance = form_->BalanceTrackBar->value();
        s.audioRenderer = form_->OutDeviceComboBox->currentIndex();
        s.outputVolume = form_->OutVolTrackBar->value();
        s.outputBalance = form_->OutputBalanceTrackBar->value();
        return s;
    }

private:
    ConsoleWindow* form_;
    AudioSurface* surface_;
};

// 50 ms between readings, so the meters move 20 times a second.
constexpr int kMeterRefreshMs = 50;

VuMeter* placeMeter(const QString& label, QWidget* panel) {
    auto* meter = new VuMeter(label, panel);
    meter->setGeometry(panel->rect());
    // A panel laid out later still gets a meter that fills it.
    if (!panel->layout()) {
        auto* layout = new QHBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // The layout stays with the panel when a meter is deleted, so switching the meters on again
    // finds it and adds the new meter to it.
    panel->layout()->addWidget(meter);
    // A child added to a panel that is already visible stays hidden until it is shown.
    meter->show();
    return meter;
}
}  // namespace

void replaceComboItems(QComboBox* box, const std::string& lines) {
    box->clear();
    // Splitting an empty text would give one empty item, so it is skipped and the list stays
    // empty. "A\nB" gives two items.
    if (!lines.empty()) box->addItems(QString::fromStdString(lines).split('\n'));
    // Filling an empty list selects its first item by itself.
    box->setCurrentIndex(-1);
}

int ConsoleWindow::readAudioSelectionFromDisk() {
    ConsoleAudioControls controls(this, audioSurface_);
    // The leading :: picks the free function; inside the class the bare name means this method.
    return ::readAudioSelectionFromDisk(controls);
}

int ConsoleWindow::writeAudioSelectionToDisk() {
    ConsoleAudioControls controls(this, audioSurface_);
    return ::writeAudioSelectionToDisk(controls);
}

void ConsoleWindow::AudioDeviceSelected() {
    // No input is picked: the operator chooses one, or the restore does.
    if (audioSurface_) replaceComboItems(AudioInputComboBox, audioSurface_->GetAudioInputs());
}

// Creates the widgets with the window as parent, which then deletes them. The small lambdas give
// the captions, lists, bars and meter panels of both columns one look and connect their handlers.
void ConsoleWindow::createAudioControls() {
    auto caption = [this](const char* text, int left, int top, TColor color) {
        auto* label = new CaptionPanel(this);
        label->setGeometry(left, top, 312, 21);
        label->setCaption(text);
        label->setBackgroundColor(color);
        label->setBorder(CaptionPanel::Border::Lowered);
        return label;
    };
    auto list = [this](int left, int top, TColor color, void (ConsoleWindow::*handler)()) {
        auto* box = new QComboBox(this);
        box->setGeometry(left, top, 313, 21);
        box->setEditable(false);
        colorList(box, color);
        // Only the operator's picks count as changes, not the program's.
        connect(box, &QComboBox::activated, this, handler);
        return box;
    };
    auto bar = [this](int left, int minimum, int maximum, int top, int step, int position,
                      void (ConsoleWindow::*handler)()) {
        auto* trackBar = new RangeTrackBar(this);
        trackBar->setGeometry(left, top, 326, 30);
        // The range comes before the position, because a slider clamps a value to the range in
        // force. The signal is connected last: the starting position is no change by the operator,
        // and the handler would colour SaveAudioSourceBtn, which is created further down.
        trackBar->setRange(minimum, maximum);
        trackBar->setSingleStep(step);
        trackBar->setValue(position);
        connect(trackBar, &QSlider::valueChanged, this, handler);
        return trackBar;
    };

    AudioDeviceiLabel = caption("Audio Capture Devices", 8, 8, clMoneyGreen);
    AudioDeviceComboBox = list(8, 32, clMoneyGreen, &ConsoleWindow::AudioDeviceComboBoxChange);
    AudioInputiLabel = caption("Audio Input Source", 8, 64, clMoneyGreen);
    AudioInputComboBox = list(8, 88, clMoneyGreen, &ConsoleWindow::AudioInputComboBoxChange);
    VolumeiLabel = caption("Input Volume", 8, 120, clMoneyGreen);
    // Levels run from 0 to 65535, so 32768 starts the input at half; the output below starts at
    // 16384, a quarter. Balances run from -32768 to 32767 with 0 in the middle.
    VolumeTrackBar = bar(1, 0, 65535, 141, 64, 32768, &ConsoleWindow::VolumeTrackBarChange);
    BalanceiLabel = caption("L   -   Input Balance   -   R", 8, 184, clMoneyGreen);
    BalanceTrackBar = bar(1, -32768, 32767, 205, 1, 0, &ConsoleWindow::BalanceTrackBarChange);

    AudioOutiLabel = caption("Audio Output Device", 336, 64, clSkyBlue);
    OutDeviceComboBox = list(336, 88, clSkyBlue, &ConsoleWindow::OutDeviceComboBoxChange);
    OutVoliLabel = caption("Output Volume", 336, 120, clSkyBlue);
    OutVolTrackBar = bar(329, 0, 65535, 141, 1, 16384, &ConsoleWindow::OutVolTrackBarChange);
    OutBaliLabel = caption("L   -   Output Balance   -   R", 336, 184, clSkyBlue);
    OutputBalanceTrackBar = bar(329, -32768, 32767, 205, 1, 0, &ConsoleWindow::OutputBalanceTrackBarChange);

    MonoiSwitchLed = new LampSwitch("Mono", this);
    MonoiSwitchLed->setGeometry(368, 248, 134, 25);
    MonoiSwitchLed->OnChange = [this] { MonoiSwitchLedChange(); };

    SaveAudioSourceBtn = new QPushButton("Save &A-V Settings", this);
    SaveAudioSourceBtn->setGeometry(520, 248, 134, 25);
    QFont bold = SaveAudioSourceBtn->font();
    bold.setBold(true);
    SaveAudioSourceBtn->setFont(bold);
    setCaptionColor(SaveAudioSourceBtn, normalCaptionColor());
    connect(SaveAudioSourceBtn, &QPushButton::clicked, this, &ConsoleWindow::SaveAudioSourceBtnClick);

    VUiSwitchLed = new LampSwitch("V&U Meters", this);
    VUiSwitchLed->setGeometry(232, 328, 121, 25);
    VUiSwitchLed->OnChange = [this] { VUiSwitchLedChange(); };

    auto meterPanel = [this](const char* text, int left) {
        auto* panel = new QLabel(text, this);
        panel->setGeometry(left, 288, 134, 100);
        panel->setAlignment(Qt::AlignCenter);
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        // Hidden until setVuMeters shows the panel, so the placeholder text is not seen at the
        // start.
        panel->hide();
        return panel;
    };
    Panel1 = meterPanel("Panel1", 368);
    Panel2 = meterPanel("Panel2", 520);
}

// The caption colour is itself the record of unsaved changes; no flag is kept beside it.
// avSettingsUnsaved compares with the same red, so the two must change together.
void ConsoleWindow::markAvSettingsUnsaved() { setCaptionColor(SaveAudioSourceBtn, Qt::red); }

void ConsoleWindow::markAvSettingsSaved() { setCaptionColor(SaveAudioSourceBtn, normalCaptionColor()); }

bool ConsoleWindow::avSettingsUnsaved() const {
    return SaveAudioSourceBtn->palette().color(QPalette::ButtonText) == QColor(Qt::red);
}

void ConsoleWindow::AudioDeviceComboBoxChange() {
    markAvSettingsUnsaved();
    // Without a surface the pick is still marked unsaved, and a later save would read it from the
    // list.
    if (AudioSurface* audio = audioSurface_) audio->SetAudioDevice(AudioDeviceComboBox->currentIndex());
}

void ConsoleWindow::AudioInputComboBoxChange() {
    markAvSettingsUnsaved();
    if (AudioSurface* audio = audioSurface_) audio->SetAudioInput(AudioInputComboBox->currentIndex());
}

void ConsoleWindow::MonoiSwitchLedChange() {
    markAvSettingsUnsaved();
    if (AudioSurface* audio = audioSurface_) audio->SetAudioInputMono(MonoiSwitchLed->Active());
}

void ConsoleWindow::VolumeTrackBarChange() {
    markAvSettingsUnsaved();
    if (AudioSurface* audio = audioSurface_) audio->SetAudioInputLevel(VolumeTrackBar->value());
}

void ConsoleWindow::BalanceTrackBarChange() {
    markAvSettingsUnsaved();
    if (AudioSurface* audio = audioSurface_) audio->SetAudioInputBalance(BalanceTrackBar->value());
    // Runs with or without a surface, since it concerns the bar alone.
    markBalance(BalanceTrackBar);
}

void ConsoleWindow::OutDeviceComboBoxChange() {
    if (AudioSurface* audio = audioSurface_) audio->SetAudioRenderer(OutDeviceComboBox->currentIndex());
    markAvSettingsUnsaved();
}

void ConsoleWindow::OutVolTrackBarChange() {
    markAvSettingsUnsaved();
    if (AudioSurface* audio = audioSurface_) {
        audio->SetAudioVolume(OutVolTrackBar->value());
        audio->SetSpeakerVolume(OutVolTrackBar->value());
    }
}

void ConsoleWindow::OutputBalanceTrackBarChange() {
    markAvSettingsUnsaved();
    if (AudioSurface* audio = audioSurface_) {
        audio->SetAudioBalance(OutputBalanceTrackBar->value());
        audio->SetSpeakerBalance(OutputBalanceTrackBar->value());
    }
    markBalance(OutputBalanceTrackBar);
}

void ConsoleWindow::SaveAudioSourceBtnClick() {
    // A failed save clears the marker too: the operator has been told, and
    // the close must not ask again.
    markAvSettingsSaved();
    if (writeAudioSelectionToDisk() != 0) showMessageBox(kBoxError, "Save A-V Selections Failed");
}

void ConsoleWindow::VUiSwitchLedChange() { setVuMeters(VUiSwitchLed->Active()); }

// Shows or hides the meter panels and starts or stops the readings. Old meters are deleted first
// in both directions, so switching on twice in a row does not stack two meters in one panel.
void ConsoleWindow::setVuMeters(bool on) {
    Panel1->setVisible(on);
    Panel2->setVisible(on);
    AudioSurface* audio = audioSurface_;
    // Without a surface there are no levels to show: the panels follow the switch, but meters and
    // timer are left as they are.
    if (!audio) return;
    audio->SetVUMeterSetting(0, on);
    audio->SetVUMeterSetting(1, on);
    // A reference to the stored pointer, so that the null lands in vuMeters_ itself; the timer's
    // check depends on it.
    for (VuMeter*& meter : vuMeters_) {
        delete meter;
        meter = nullptr;
    }
    // The timer is made once and kept, so its handler is connected once however often the switch
    // is thrown.
    if (!vuMeterTimer_) {
        vuMeterTimer_ = new QTimer(this);
        connect(vuMeterTimer_, &QTimer::timeout, this, [this] {
            // Looked up at each tick instead of captured, so a surface that has since been set to
            // null is noticed.
            AudioSurface* surface = audioSurface_;
            if (!surface || !vuMeters_[0] || !vuMeters_[1]) return;
            AudioLevels now = surface->GetAudioLevels();
            vuMeters_[0]->setLevelDb(now.leftDb);
            vuMeters_[1]->setLevelDb(now.rightDb);
        });
    }
    if (!on) {
        vuMeterTimer_->stop();
        return;
    }
    vuMeters_[0] = placeMeter(QStringLiteral("L"), Panel1);
    vuMeters_[1] = placeMeter(QStringLiteral("R"), Panel2);
    // Started after both meters are in place; starting a running timer just begins its interval
    // anew.
    vuMeterTimer_->start(kMeterRefreshMs);
}
