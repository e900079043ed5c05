// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class LooperHW;
class PresetSettingsView;
class QBoxLayout;
class QLabel;
class QPushButton;
class SettingControls;

// "Pedal Settings": the blank canvas (preset 0) in the same settings view as a preset, the
// pedal's own settings (MIDI, the remote switch, the display and the mix), and, read-only, the
// firmware version and how the card is laid out. Each change is one step, as on a panel.
class PedalSettingsWindow : public QDialog {
    Q_OBJECT

  public:
    explicit PedalSettingsWindow(LooperHW& looper, QWidget* parent = nullptr);

    // Shows what the model holds, writing nothing.
    void showModel();

    // None when the card lists no presets (a damaged slot table).
    PresetSettingsView* blankCanvas = nullptr;
    SettingControls* pedal;
    QLabel* cardLayout;
    QPushButton* closeButton;

  private:
    QWidget* pedalGroups();
    QWidget* cardGroup();

    LooperHW& looper_;
    QBoxLayout* groupsRow_ = nullptr;
};
