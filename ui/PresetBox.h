// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class DamageMark;
struct EditorContext;
class LPresetAudioWidget;
class MeasureMidi;
class Preset;
class PresetOverviews;
class PresetSettingsView;
class PresetTitleEdit;
class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QToolButton;
class SettingControls;

// The panel of one preset: its title (edited in place) with the "Settings" button beside it,
// which opens the preset's other settings under the row, over the loop audio controls with the
// loop-2 multiplier, the overviews, the MIDI measures and time signature, and the erase button.
// The overviews take the row's spare width; where the row is too narrow for all of it, the
// measures, time signature and erase button go on a line of their own under it.
class PresetBox : public QWidget {
    Q_OBJECT

  public:
    PresetBox(EditorContext& context, Preset* preset, QWidget* parent = nullptr);

    // Asks before erasing the preset's audio; erases on Yes only.
    void erasePresetAudio();
    // Shows what the model (and so the card) holds, writing nothing.
    void showModel();
    // Opens or closes the preset's settings under the row (made on first opening).
    void showSettings(bool open);
    // Lays the row out for a panel of this width: on one line when there is room.
    void fitWidth(int width);
    bool oneLine() const { return oneLine_; }
    // Null until first opened.
    PresetSettingsView* settingsView() const { return settingsView_; }

    EditorContext& context;
    Preset* preset;
    QGroupBox* group;
    LPresetAudioWidget* audioWidget;
    PresetOverviews* overviews;
    MeasureMidi* measureMidi;
    QPushButton* eraseButton;
    // On the panel of a damaged preset only, in the place of its overviews.
    DamageMark* damageMark = nullptr;
    QToolButton* settingsButton;
    QWidget* multiplierBox;
    PresetTitleEdit* titleEdit;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A preset that may not be changed (a read-only card, a damaged header) keeps its boxes,
    // settings, title and erase button disabled; a damaged one shows its mark instead of its
    // loops.
    void disableEditing();
    // The Settings button just after the title, on its line.
    void placeSettingsButton();

    QHBoxLayout* row_;
    QHBoxLayout* secondLine_;
    bool oneLine_ = false;
    SettingControls* rowControls_;
    PresetSettingsView* settingsView_ = nullptr;
};
