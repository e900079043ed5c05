// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

struct EditorContext;
class Preset;
class QPushButton;

// Beside a preset's play buttons: "Repeat", the player's toggle for a loop that plays round and
// round until stopped (the same in every panel), and "Play Both", loop 1 and loop 2 together
// as the pedal plays them (pressed while they play). Space presses either when it has the
// focus.
class PlaybackModes : public QWidget {
    Q_OBJECT

  public:
    PlaybackModes(EditorContext& context, Preset* preset, QWidget* parent = nullptr);

    // Follows the loops' audio and the player's state: enabling, texts and tooltips.
    void refresh();

    QPushButton* repeat;
    QPushButton* playBoth;

  private:
    EditorContext& context_;
    Preset* preset_;
};
