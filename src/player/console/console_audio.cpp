/*
 * Builds the console's audio controls and carries their values to the audio surface, the settings
 * record and the level meters. An operator's change runs a handler that turns the Save button red
 * and then passes the control's value to the surface. Restoring and saving go through an adapter
 * instead, which sets the control and the surface together or reads the values back off the
 * screen. The surface pointer may be null, so handlers test it before use and the controls then
 * change on screen only. The meters stand apart: a switch builds or deletes them, and a timer
 * feeds them while they are on.
 */
#include "player/console/console_audio.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QStringList>

#include "player/base/audio_surface.h"
#include "player/base/seams.h"
#include "player/console/console_window.h"
#include "player/settings/av_settings_file.h"
#include "player/widgets/caption_panel.h"
#include "player/widgets/lamp_switch.h"
#include "player/widgets/range_track_bar.h"
#include "player/widgets/vu_meter.h"

namespace {

// Read from the application palette at each call, so a button set back to normal takes the colour
// in force at that moment.
QColor normalCaptionColor() { return QApplication::palette().color(QPalette::WindowText); }

// Sets both roles because styles differ in which one they paint: Button usually fills the closed
// box and Base the list that drops down.
void colorList(QComboBox* box, BgrColor color) {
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
    ConsoleAudioControls(ConsoleWindow* form, AudioSurface* surface) : form_(form), surface_(surface) {}

    // Has to be asked first: the other methods use both pointers without a test. The surface is
    // null when the console was built without one.
    bool windowsExist() override { return form_ != nullptr && surface_ != nullptr; }
    int audioDevicesCount() override { return surface_->captureDeviceCount(); }
    int audioInputsCount() override { return surface_->inputCount(); }
    int audioRenderersCount() override { return surface_->outputDeviceCount(); }

    // Moving the list from code does not emit activated, so the handler stays silent and the
    // direct call is what reaches the surface. A device goes before its input, since a report
    // through onCaptureDeviceChanged refills the input list and leaves nothing selected.
    void selectCaptureDevice(int index) override {
        form_->captureDeviceList->setCurrentIndex(index);
        surface_->selectCaptureDevice(index);
    }
    void selectInput(int index) override {
        form_->inputList->setCurrentIndex(index);
        surface_->selectInput(index);
    }
    void setMono(bool on) override {
        form_->monoSwitch->setActive(on);
        surface_->setInputMono(on);
    }
    // The surface is told directly even though a moving bar also tells it through its handler. If
    // the bar already stands at 32768 and 32768 is restored, no valueChanged is emitted, and this
    // call alone delivers the level.
    void setInputVolume(int32_t level) override {
        form_->inputVolumeBar->setValue(level);
        surface_->setInputVolume(level);
    }
    void setInputBalance(int32_t balance) override {
        form_->inputBalanceBar->setValue(balance);
        surface_->setInputBalance(balance);
    }
    void selectRenderer(int index) override {
        form_->outputDeviceList->setCurrentIndex(index);
        surface_->selectOutputDevice(index);
    }
    void setOutputVolume(int32_t volume) override {
        form_->outputVolumeBar->setValue(volume);
        surface_->setOutputVolume(volume);
    }
    void setOutputBalance(int32_t balance) override {
        form_->outputBalanceBar->setValue(balance);
        surface_->setOutputBalance(balance);
    }

    // Takes the values from the controls, not from the surface. A list with nothing selected gives
    // index -1, and the mono switch becomes 1 or 0.
    AvSelection onScreen() override {
        AvSelection s;
        s.audioCaptureDevice = form_->captureDeviceList->currentIndex();
        s.audioInput = form_->inputList->currentIndex();
        s.mono = form_->monoSwitch->Active() ? 1 : 0;
        s.inputVolume = form_->inputVolumeBar->value();
        s.inputBalance = form_->inputBalanceBar->value();
        s.audioRenderer = form_->outputDeviceList->currentIndex();
        s.outputVolume = form_->outputVolumeBar->value();
        s.outputBalance = form_->outputBalanceBar->value();
        return s;
    }

private:
    // Both are borrowed: the adapter lives on the stack for one restore or save and deletes
    // neither.
    ConsoleWindow* form_;
    AudioSurface* surface_;
};

// Twenty readings a second.
constexpr int kMeterRefreshMs = 50;

// Returns a meter owned by its panel through the Qt parent link, though setVuMeters deletes it
// earlier when the meters are rebuilt or switched off. The panel's layout is made once and used
// again for later meters; a deleted meter leaves the layout by itself.
VuMeter* placeMeter(const QString& label, QWidget* panel) {
    auto* meter = new VuMeter(label, panel);
    meter->setGeometry(panel->rect());
    // A panel laid out later still gets a meter that fills it.
    if (!panel->layout()) {
        auto* layout = new QHBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    panel->layout()->addWidget(meter);
    meter->show();
    return meter;
}
}  // namespace

void replaceComboItems(QComboBox* box, const std::string& lines) {
    box->clear();
    // Splitting an empty text would give one blank item, so an empty device list is skipped and
    // the box stays at zero items. "A\nB" gives two rows, and a newline at the end would add a
    // blank third one.
    if (!lines.empty()) box->addItems(QString::fromStdString(lines).split('\n'));
    // Filling an empty list selects its first item by itself.
    box->setCurrentIndex(-1);
}

// The leading :: picks the free function that does the reading; without it the name would find
// this member, which takes no argument.
int ConsoleWindow::readAudioSelectionFromDisk() {
    ConsoleAudioControls controls(this, audioSurface_);
    return ::readAudioSelectionFromDisk(controls);
}

int ConsoleWindow::writeAudioSelectionToDisk() {
    ConsoleAudioControls controls(this, audioSurface_);
    return ::writeAudioSelectionToDisk(controls);
}

// Runs from the surface's onCaptureDeviceChanged hook, not from the list's own signal, so it also
// serves device changes made by the program.
void ConsoleWindow::onCaptureDeviceSelected() {
    // No input is picked: the operator chooses one, or the restore does.
    if (audioSurface_) replaceComboItems(inputList, audioSurface_->inputNames());
}

// Called once by the constructor, before anything can use the control pointers, which have no
// value until they are set here. The window is the parent of every control and deletes them with
// itself.
void ConsoleWindow::createAudioControls() {
    auto caption = [this](const char* text, int left, int top, BgrColor color) {
        auto* label = new CaptionPanel(this);
        label->setGeometry(left, top, 312, 21);
        label->setCaption(text);
        label->setBackgroundColor(color);
        label->setBorder(CaptionPanel::Border::Lowered);
        return label;
    };
    auto list = [this](int left, int top, BgrColor color, void (ConsoleWindow::*handler)()) {
        auto* box = new QComboBox(this);
        box->setGeometry(left, top, 313, 21);
        box->setEditable(false);
        colorList(box, color);
        // Only the operator's picks count as changes, not the program's.
        connect(box, &QComboBox::activated, this, handler);
        return box;
    };
    // The order matters. The range comes before the position because a slider holds its value
    // within its current range, and the default 0 to 99 would cut 32768 down to 99. The handler is
    // connected last: it colours the Save button, which does not exist yet while the bars are
    // being built.
    auto bar = [this](int left, int minimum, int maximum, int top, int step, int position,
                      void (ConsoleWindow::*handler)()) {
        auto* trackBar = new RangeTrackBar(this);
        trackBar->setGeometry(left, top, 326, 30);
        trackBar->setRange(minimum, maximum);
        trackBar->setSingleStep(step);
        trackBar->setValue(position);
        connect(trackBar, &QSlider::valueChanged, this, handler);
        return trackBar;
    };

    captureDeviceCaption = caption("Audio Capture Devices", 8, 8, kMoneyGreen);
    captureDeviceList = list(8, 32, kMoneyGreen, &ConsoleWindow::onCaptureDevicePicked);
    inputCaption = caption("Audio Input Source", 8, 64, kMoneyGreen);
    inputList = list(8, 88, kMoneyGreen, &ConsoleWindow::onInputPicked);
    inputVolumeCaption = caption("Input Volume", 8, 120, kMoneyGreen);
    inputVolumeBar = bar(1, 0, 65535, 141, 64, 32768, &ConsoleWindow::onInputVolumeMoved);
    inputBalanceCaption = caption("L   -   Input Balance   -   R", 8, 184, kMoneyGreen);
    inputBalanceBar = bar(1, -32768, 32767, 205, 1, 0, &ConsoleWindow::onInputBalanceMoved);

    outputDeviceCaption = caption("Audio Output Device", 336, 64, kSkyBlue);
    outputDeviceList = list(336, 88, kSkyBlue, &ConsoleWindow::onOutputDevicePicked);
    outputVolumeCaption = caption("Output Volume", 336, 120, kSkyBlue);
    outputVolumeBar = bar(329, 0, 65535, 141, 1, 16384, &ConsoleWindow::onOutputVolumeMoved);
    outputBalanceCaption = caption("L   -   Output Balance   -   R", 336, 184, kSkyBlue);
    outputBalanceBar = bar(329, -32768, 32767, 205, 1, 0, &ConsoleWindow::onOutputBalanceMoved);

    monoSwitch = new LampSwitch("Mono", this);
    monoSwitch->setGeometry(368, 248, 134, 25);
    monoSwitch->OnChange = [this] { onMonoSwitched(); };

    saveAvSettingsButton = new QPushButton("Save &A-V Settings", this);
    saveAvSettingsButton->setGeometry(520, 248, 134, 25);
    QFont bold = saveAvSettingsButton->font();
    bold.setBold(true);
    saveAvSettingsButton->setFont(bold);
    setButtonTextColor(saveAvSettingsButton, normalCaptionColor());
    connect(saveAvSettingsButton, &QPushButton::clicked, this, &ConsoleWindow::saveAvSettings);

    vuMeterSwitch = new LampSwitch("V&U Meters", this);
    vuMeterSwitch->setGeometry(232, 328, 121, 25);
    vuMeterSwitch->OnChange = [this] { onVuMeterSwitched(); };

    // The panels start hidden and keep their place in the window; setVuMeters shows them and fills
    // them with meters.
    auto meterPanel = [this](const char* text, int left) {
        auto* panel = new QLabel(text, this);
        panel->setGeometry(left, 288, 134, 100);
        panel->setAlignment(Qt::AlignCenter);
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->hide();
        return panel;
    };
    leftMeterPanel = meterPanel("Panel1", 368);
    rightMeterPanel = meterPanel("Panel2", 520);
}

void ConsoleWindow::markAvSettingsUnsaved() { setButtonTextColor(saveAvSettingsButton, Qt::red); }

void ConsoleWindow::markAvSettingsSaved() { setButtonTextColor(saveAvSettingsButton, normalCaptionColor()); }

// Compares with the exact red that markAvSettingsUnsaved sets, so changing the marker's colour
// means changing both places. Any other code that turned this caption red would make the close ask
// about saving.
bool ConsoleWindow::avSettingsUnsaved() const {
    return saveAvSettingsButton->palette().color(QPalette::ButtonText) == QColor(Qt::red);
}

// Sends only the device. The input list is refilled when the surface calls back into
// onCaptureDeviceSelected, which leaves no input selected.
void ConsoleWindow::onCaptureDevicePicked() {
    markAvSettingsUnsaved();
    if (AudioSurface* audio = audioSurface_) audio->selectCaptureDevice(captureDeviceList->currentIndex());
}

void ConsoleWindow::onInputPicked() {
    markAvSettingsUnsaved();
    if (AudioSurface* audio = audioSurface_) audio->selectInput(inputList->currentIndex());
}

void ConsoleWindow::onMonoSwitched() {
    markAvSettingsUnsaved();
    if (AudioSurface* audio = audioSurface_) audio->setInputMono(monoSwitch->Active());
}

// Also runs when a restore moves the bar, so the marker turns red then too; setupAudioDevices
// clears it once the restore is over.
void ConsoleWindow::onInputVolumeMoved() {
    markAvSettingsUnsaved();
    if (AudioSurface* audio = audioSurface_) audio->setInputVolume(inputVolumeBar->value());
}

void ConsoleWindow::onInputBalanceMoved() {
    markAvSettingsUnsaved();
    if (AudioSurface* audio = audioSurface_) audio->setInputBalance(inputBalanceBar->value());
    markBalance(inputBalanceBar);
}

void ConsoleWindow::onOutputDevicePicked() {
    if (AudioSurface* audio = audioSurface_) audio->selectOutputDevice(outputDeviceList->currentIndex());
    markAvSettingsUnsaved();
}

void ConsoleWindow::onOutputVolumeMoved() {
    markAvSettingsUnsaved();
    if (AudioSurface* audio = audioSurface_) {
        audio->setOutputVolume(outputVolumeBar->value());
    }
}

void ConsoleWindow::onOutputBalanceMoved() {
    markAvSettingsUnsaved();
    if (AudioSurface* audio = audioSurface_) {
        audio->setOutputBalance(outputBalanceBar->value());
    }
    markBalance(outputBalanceBar);
}

void ConsoleWindow::saveAvSettings() {
    // A failed save clears the marker too: the operator has been told, and
    // the close must not ask again.
    markAvSettingsSaved();
    if (writeAudioSelectionToDisk() != 0) showMessageBox(kBoxError, "Save A-V Selections Failed");
}

void ConsoleWindow::onVuMeterSwitched() { setVuMeters(vuMeterSwitch->Active()); }

// Can be called repeatedly with the same value. Turning off twice deletes null pointers and stops
// a stopped timer, both harmless, which lets the resize and minimise paths call it without
// checking the state.
void ConsoleWindow::setVuMeters(bool on) {
    leftMeterPanel->setVisible(on);
    rightMeterPanel->setVisible(on);
    // Without a surface there are no levels to show: the panels still appear or vanish, but no
    // meter or timer is made.
    if (!audioSurface_) return;
    // The old pair goes even when turning on, so a second call does not stack new meters beside
    // the old. The loop variable is a reference, so the null lands in the array the timer reads.
    for (VuMeter*& meter : vuMeters_) {
        delete meter;
        meter = nullptr;
    }
    // Made on the first call and kept, so the timeout is connected once however often the meters
    // are switched.
    if (!vuMeterTimer_) {
        vuMeterTimer_ = new QTimer(this);
        connect(vuMeterTimer_, &QTimer::timeout, this, [this] {
            AudioSurface* surface = audioSurface_;
            if (!surface || !vuMeters_[0] || !vuMeters_[1]) return;
            AudioLevels now = surface->soundLevels();
            vuMeters_[0]->setLevelDb(now.leftDb);
            vuMeters_[1]->setLevelDb(now.rightDb);
        });
    }
    // The meters are already deleted here, and no tick can fall in between because the timer fires
    // from this same thread's event loop.
    if (!on) {
        vuMeterTimer_->stop();
        return;
    }
    vuMeters_[0] = placeMeter(QStringLiteral("L"), leftMeterPanel);
    vuMeters_[1] = placeMeter(QStringLiteral("R"), rightMeterPanel);
    vuMeterTimer_->start(kMeterRefreshMs);
}
