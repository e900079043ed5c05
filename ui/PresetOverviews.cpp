// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PresetOverviews.h"

#include "audio/LoopFigures.h"
#include "audio/LoopPlayer.h"
#include "audio/PresetAudio.h"
#include "model/LooperHW.h"
#include "model/Preset.h"
#include "ui/EditorStyle.h"
#include "ui/LoopOverviewWidget.h"
#include "ui/OverviewPlayKey.h"
#include "ui/OverviewScheduler.h"

#include <QVBoxLayout>
#include <algorithm>

namespace {

// The figures on two lines: the loop's own, then the room left.
QString twoLines(const std::string& text) {
    QString shown = QString::fromStdString(text);
    // Only the last separator breaks the line: "A · B · C" becomes "A · B" over "C". Text without
    // a separator stays on one line.
    const int last = shown.lastIndexOf(QStringLiteral(" \u00b7 "));
    if (last >= 0)
        shown.replace(last, 3, QStringLiteral("\n"));
    return shown;
}

} // namespace

PresetOverviews::PresetOverviews(Preset* preset, QWidget* parent)
    : QWidget(parent), preset_(preset) {
    auto* layout = new QVBoxLayout(this);
    // Tight: the row of a preset has little room to spare.
    layout->setContentsMargins(0, EditorStyle::pixels(9), 0, EditorStyle::pixels(9));
    for (int i = 0; i < 2; ++i) {
        overviews_[i] = new LoopOverviewWidget;
        overviews_[i]->setObjectName(QStringLiteral("loop%1Overview").arg(i + 1));
        overviews_[i]->setFont(EditorStyle::textFont());
        // Read out by name; its figures (length, tempo, room left) are its description.
        overviews_[i]->setAccessibleName(
            QStringLiteral("Overview of loop %1 of preset %2").arg(i + 1).arg(preset->presetNum));
        playOnSpace(overviews_[i], preset, i + 1);
        layout->addWidget(overviews_[i]);
    }
    // The line moves across the overview of the loop that plays.
    connect(LoopPlayer::instance(), &LoopPlayer::position, this,
            [this](int slot, int loop, double fraction) {
                if (slot == preset_->presetNum && (loop == 1 || loop == 2))
                    overviews_[loop - 1]->setPlayPosition(fraction);
            });
    // The numbers follow the settings as soon as the model has written them.
    for (auto changed : {&Preset::measuresInChanged, &Preset::beatsInChanged,
                         &Preset::primaryBeatChanged, &Preset::multiChanged})
        connect(preset, changed, this, &PresetOverviews::showModel);
    connect(preset, &Preset::reloaded, this, &PresetOverviews::showModel);
    showModel();
}

// Takes 1 or 2, unchecked; another number would reach outside the array.
QString PresetOverviews::figures(int loop) const {
    return overviews_[loop - 1]->figures();
}

void PresetOverviews::showModel() {
    showLoop(0);
    showLoop(1);
}

void PresetOverviews::showLoop(int loopIndex) {
    const PresetAudio audio(*preset_);
    const bool recorded = preset_->loopRec[loopIndex] && preset_->slotData.has_value();
    const std::int64_t noteValue = std::int64_t{1} << std::clamp(preset_->PrimaryBeat + 1, 0, 30);
    overviews_[loopIndex]->setFigures(twoLines(loopFiguresText(loopFigures(
        audio, loopIndex, recorded, preset_->MeasuresIn, preset_->BeatsIn, noteValue))));

    OverviewScheduler& scheduler = OverviewScheduler::instance();
    LoopOverviewWidget* widget = overviews_[loopIndex];
    if (!recorded || audio.storedLength(loopIndex) < 128) {
        scheduler.forget(widget);
        return;
    }
    scheduler.show(widget, *preset_->parent->looperData, preset_->presetNum, loopIndex,
                   *preset_->slotData, audio.absMaxVal(loopIndex));
}
