// ConsoleWindow: the operator console and main window. Closing it ends the program.
// Its buttons live in console_window.cpp, its audio controls in
// console_audio.cpp and their start-up step in console_audio_setup.cpp.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "player/base/console_status.h"

class AudioSurface;
class AboutBox;
class DisplayWindow;
class MonitorInfoWindow;
class SaveQueryWindow;
class CaptionPanel;
class LampSwitch;
class RangeTrackBar;
class VuMeter;

class ConsoleWindow : public QWidget, public ConsoleStatus {
    Q_OBJECT
public:
    // `audio` is the surface the audio controls drive; null for none.
    explicit ConsoleWindow(AudioSurface* audio);
    ~ConsoleWindow() override;

    // The display window the Display/Hide button shows and hides; the console
    // follows its showing and hiding. Set once, before it is first shown.
    void setDisplay(DisplayWindow* display);
    // The dialogs of the About, System Displays and close buttons; null for none.
    void setDialogs(AboutBox* about, MonitorInfoWindow* monitors, SaveQueryWindow* saveQuery);

    CaptionPanel* transferStatusLine;
    CaptionPanel* showStatusLine;
    QPushButton* closeButton;
    CaptionPanel* displayStateLabel;
    QPushButton* displayToggleButton;
    QPushButton* monitorsButton;
    QPushButton* minimizeButton;
    QPushButton* reloadVideosButton;
    QPushButton* reloadSlidesButton;
    QPushButton* videoEndButton;
    QPushButton* systemStatusButton;
    QPushButton* aboutButton;
    QTimer* startMinimizedTimer;

    // The audio routing controls; each change reaches the surface at once.
    CaptionPanel* captureDeviceCaption;
    QComboBox* captureDeviceList;
    CaptionPanel* inputCaption;
    QComboBox* inputList;
    CaptionPanel* inputVolumeCaption;
    RangeTrackBar* inputVolumeBar;
    CaptionPanel* inputBalanceCaption;
    RangeTrackBar* inputBalanceBar;
    CaptionPanel* outputDeviceCaption;
    QComboBox* outputDeviceList;
    CaptionPanel* outputVolumeCaption;
    RangeTrackBar* outputVolumeBar;
    CaptionPanel* outputBalanceCaption;
    RangeTrackBar* outputBalanceBar;
    LampSwitch* monoSwitch;
    QPushButton* saveAvSettingsButton;
    LampSwitch* vuMeterSwitch;
    QLabel* leftMeterPanel;
    QLabel* rightMeterPanel;

    void closeByOperator();
    void toggleDisplay();
    void showMonitorList();
    void minimizeConsole();
    void requestSlideReload();
    void requestVideoReload();
    void reportSystemStatus();
    void showAboutBox();
    void revealVideoEndButton();
    void markVideoFinished();
    // First tick, about a second after the window exists: start minimised when asked.
    void minimizeIfAsked();
    // The window was resized, minimised or restored.
    void stopMetersOnResize();
    // Runs on every attempt to close; the close is always allowed.
    void beginClose();

    // Operator changes of the audio controls. Combo boxes report only the
    // operator's picks; track bars and switches also report program moves
    // that change their value.
    void onCaptureDevicePicked();
    void onInputPicked();
    void onMonoSwitched();
    void onInputVolumeMoved();
    void onInputBalanceMoved();
    void onOutputDevicePicked();
    void onOutputVolumeMoved();
    void onOutputBalanceMoved();
    void saveAvSettings();
    void onVuMeterSwitched();

    // The unsaved-changes marker is the Save button's red caption; the close
    // query reads the colour itself.
    void markAvSettingsUnsaved();
    void markAvSettingsSaved();
    bool avSettingsUnsaved() const;
    void setVuMeters(bool on);

    // The audio step of start-up: the live sound gets its first capture
    // device and input, then the saved choices, before the show starts.
    void setupAudioDevices();
    // Restores the audio controls and the surface from Tovashel.Av; 0 when
    // the whole record was valid and applied.
    int readAudioSelectionFromDisk();
    // Writes the values on screen to Tovashel.Av; 0 when written whole.
    int writeAudioSelectionToDisk();

    // Another capture device was chosen: its inputs are listed, none picked.
    void onCaptureDeviceSelected();
    // The display window was shown or hidden by the program.
    void onDisplayShown();
    void onDisplayHidden();

    // The status lines as the show writes them.
    void setStatusText(StatusLine line, const std::string& text) override;
    void setStatusColor(StatusLine line, BgrColor color) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPushButton* addButton(const char* caption, int left, int top, int width, void (ConsoleWindow::*handler)());
    void createAudioControls();
    AudioSurface* const audioSurface_;
    DisplayWindow* display_ = nullptr;
    AboutBox* about_ = nullptr;
    MonitorInfoWindow* monitors_ = nullptr;
    SaveQueryWindow* saveQuery_ = nullptr;
    // Left in leftMeterPanel and right in rightMeterPanel while the meters are on.
    VuMeter* vuMeters_[2] = {nullptr, nullptr};
    QTimer* vuMeterTimer_ = nullptr;
    bool closeQueried_ = false;
};

// A button's caption colour: the console's buttons speak through it, and the
// Save A-V Settings button's red caption is the unsaved marker.
void setButtonTextColor(QPushButton* button, const QColor& color);
