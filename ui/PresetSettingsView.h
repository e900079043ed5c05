// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class Preset;
class SettingControls;

// A preset's settings beyond the panel's row, grouped: playback, loop 2, speed and pitch,
// expression and aging. Each change is one step; the blank canvas (preset 0) uses the same
// view, its changes mirrored into the superblock by the model.
class PresetSettingsView : public QWidget {
    Q_OBJECT

  public:
    explicit PresetSettingsView(Preset* preset, QWidget* parent = nullptr);

    // Shows what the model holds, writing nothing.
    void showModel();
    // The control of the setting with this label, or null.
    QWidget* control(const QString& label) const;

    Preset* preset;
    SettingControls* controls;

  signals:
    void changed();
};
