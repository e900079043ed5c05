// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <array>

class LoopOverviewWidget;
class Preset;

// Beside a preset's loop buttons: per loop its waveform overview and the numbers a player reads
// (length, tempo, room left), following every change of the preset.
class PresetOverviews : public QWidget {
    Q_OBJECT

  public:
    explicit PresetOverviews(Preset* preset, QWidget* parent = nullptr);

    // Shows what the model holds now: the numbers at once, the overviews as soon as known.
    void showModel();
    // Loop 1 or 2.
    LoopOverviewWidget* overview(int loop) const { return overviews_[loop - 1]; }
    // The figures shown over loop 1's or 2's overview.
    QString figures(int loop) const;

  private:
    void showLoop(int loopIndex);

    Preset* preset_;
    std::array<LoopOverviewWidget*, 2> overviews_{};
};
