// TForm1: the operator console and main window. Closing it ends the program.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "base/console_status.h"

class AudioSurface;
class TiLabel;
class TiSwitchLed;
class TTrackBar;
class VuMeter;

class TForm1 : public QWidget, public ConsoleStatus {
    Q_OBJECT
public:
    TForm1();

    TiLabel* iLabel1;
    TiLabel* iLabel2;
    QPushButton* CloseBtn;
    TiLabel* GuideDisplayLabel;
    QPushButton* GuideBtn;
    QPushButton* DisplaysBtn;
    QPushButton* MinimizeBtn;
    QPushButton* ReloadVideosBtn;
    QPushButton* ReloadSlidesBtn;
    QPushButton* EosBtn;
    QPushButton* SysStatusBtn;
    QPushButton* AboutBtn;
    QTimer* Timer1;

    // The audio routing controls; each change reaches the surface at once.
    TiLabel* AudioDeviceiLabel;
    QComboBox* AudioDeviceComboBox;
    TiLabel* AudioInputiLabel;
    QComboBox* AudioInputComboBox;
    TiLabel* VolumeiLabel;
    TTrackBar* VolumeTrackBar;
    TiLabel* BalanceiLabel;
    TTrackBar* BalanceTrackBar;
    TiLabel* AudioOutiLabel;
    QComboBox* OutDeviceComboBox;
    TiLabel* OutVoliLabel;
    TTrackBar* OutVolTrackBar;
    TiLabel* OutBaliLabel;
    TTrackBar* OutputBalanceTrackBar;
    TiSwitchLed* MonoiSwitchLed;
    QPushButton* SaveAudioSourceBtn;
    TiSwitchLed* VUiSwitchLed;
    QLabel* Panel1;
    QLabel* Panel2;

    void CloseBtnClick();
    void GuideBtnClick();
    void DisplaysBtnClick();
    void MinimizeBtnClick();
    void ReloadSlidesBtnClick();
    void ReloadVideosBtnClick();
    void SysStatusBtnClick();
    void AboutBtnClick();
    void iLabel1DblClick();
    void EosBtnClick();
    // First tick, about a second after the window exists: start minimised when asked.
    void Timer1Timer();
    // The window was resized, minimised or restored.
    void FormResize();
    // Runs on every attempt to close; the close is always allowed.
    void FormCloseQuery();

    // Operator changes of the audio controls. Combo boxes report only the
    // operator's picks; track bars and switches also report program moves
    // that change their value.
    void AudioDeviceComboBoxChange();
    void AudioInputComboBoxChange();
    void MonoiSwitchLedChange();
    void VolumeTrackBarChange();
    void BalanceTrackBarChange();
    void OutDeviceComboBoxChange();
    void OutVolTrackBarChange();
    void OutputBalanceTrackBarChange();
    void SaveAudioSourceBtnClick();
    void VUiSwitchLedChange();

    // The unsaved-changes marker is the Save button's red caption; the close
    // query reads the colour itself.
    void markAvSettingsUnsaved();
    void markAvSettingsSaved();
    bool avSettingsUnsaved() const;
    void setVuMeters(bool on);

    // The surface the audio controls drive: the display window's, unless a
    // test put another in its place. Null while there is none.
    AudioSurface* audioSurface() const;
    void setAudioSurface(AudioSurface* surface) { audioSurface_ = surface; }

    // The status lines as the show writes them.
    void setCaption(StatusLine line, const std::string& caption) override;
    void setColor(StatusLine line, TColor color) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPushButton* button(const char* caption, int left, int top, int width, void (TForm1::*handler)());
    void createAudioControls();
    AudioSurface* audioSurface_ = nullptr;
    // Left in Panel1 and right in Panel2 while the meters are on.
    VuMeter* vuMeters_[2] = {nullptr, nullptr};
    QTimer* vuMeterTimer_ = nullptr;
    bool closeQueried_ = false;
};

// A button's caption colour: the console's buttons speak through it, and the
// Save A-V Settings button's red caption is the unsaved marker.
void setCaptionColor(QPushButton* button, const QColor& color);
