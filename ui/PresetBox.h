// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class DamageMark;
struct EditorContext;
class LPresetAudioWidget;
class MeasureMidi;
class Preset;
class PresetOverviews;
class QGroupBox;
class QPushButton;

// The panel of one preset: its title over the loop audio controls, the MIDI measures and time
// signature, and the erase button.
class PresetBox : public QWidget {
    Q_OBJECT

  public:
    PresetBox(EditorContext& context, Preset* preset, QWidget* parent = nullptr);

    // Asks before erasing the preset's audio; erases on Yes only.
    void erasePresetAudio();
    // Shows what the model (and so the card) holds, writing nothing.
    void showModel();

    EditorContext& context;
    Preset* preset;
    QGroupBox* group;
    LPresetAudioWidget* audioWidget;
    PresetOverviews* overviews;
    MeasureMidi* measureMidi;
    QPushButton* eraseButton;
    // On the panel of a damaged preset only, in the place of its overviews.
    DamageMark* damageMark = nullptr;

  private:
    // A preset that may not be changed (a read-only card, a damaged header) keeps its boxes
    // and erase button disabled; a damaged one shows its mark instead of its loops.
    void disableEditing();
};
