// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPushButton>

struct EditorContext;
class Preset;

// Plays one loop of a preset from the card, or stops it: a play triangle while the loop is
// silent, a stop square while it plays. Space toggles it when it has the focus. It is enabled
// while the loop holds audio and the computer has an audio output; without one its tooltip
// says so.
class PlayButton : public QPushButton {
    Q_OBJECT

  public:
    PlayButton(EditorContext& context, Preset* preset, int loopNum, QWidget* parent = nullptr);

    // Follows the loop's audio and the player's state: enabling, glyph and tooltip.
    void refresh();
    bool showsStop() const { return stopShown_; }

    EditorContext& context;
    Preset* preset;
    const int loopNum;

  protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

  private:
    void playingChanged(int slot, int loop, bool on);
    void playFailed(int slot, int loop, const QString& reason);

    bool stopShown_ = false;
};
