// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

struct EditorContext;
class LoadButton;
class PlayButton;
class PlaybackModes;
class QGridLayout;
class Preset;
class SaveButton;

// A preset's loop audio controls: a load button per loop (file dialog or drop) and a save
// button per loop (drag out of the window, or save dialog on a plain click), and a play/stop
// button per loop, with the ways of playing them (repeat, both together).
class LPresetAudioWidget : public QWidget {
    Q_OBJECT

  public:
    LPresetAudioWidget(EditorContext& context, Preset* preset, QWidget* parent = nullptr);

    // Loop 1 can always be loaded; loop 2 once loop 1 holds audio; a loop can be saved once
    // it holds audio.
    void setButtonsEnabled();
    void updateAudioWidget();
    // Puts a control on loop 2's line, after its play button (the multiplier).
    void placeBesideLoop2(QWidget* control);

    Preset* preset;
    LoadButton* toLoop1Load;
    LoadButton* toLoop2Load;
    SaveButton* fromLoop1Save;
    SaveButton* fromLoop2Save;
    PlayButton* playLoop1;
    PlayButton* playLoop2;
    PlaybackModes* playbackModes;

  private:
    QGridLayout* plays_;
};
