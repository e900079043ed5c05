// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MeasureMidi.h"

#include "model/Preset.h"
#include "model/SettingRanges.h"
#include "ui/EditorStyle.h"
#include "ui/LSpinBox.h"
#include "ui/PresetSteps.h"
#include "ui/WheelNeedsFocus.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Room under a group's title for its boxes: the panel's style draws the title over the top
// margin, which alone is not as high as the title.
void clearTitle(QGroupBox* group, QLayout* layout) {
    QMargins margins = layout->contentsMargins();
    margins.setTop(std::max(margins.top(), group->fontMetrics().height() + EditorStyle::pixels(2)));
    layout->setContentsMargins(margins);
}

// A value of the model shown in a box of int range (the box then brings it into its own).
int shown(std::int64_t value) {
    // Clamped before the cast: 4294967300 would otherwise typically be cut to 4 and look like a
    // valid value.
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

// The note value of a beat code: 2 for code 0 up to 16 for code 3.
int noteValue(int beatCode) {
    // Code 1 gives 1 << 2, which is 4. The clamp keeps the shift defined for stray codes: a
    // negative one gives 1, and the result never goes beyond 1 << 30, which still fits an int.
    return 1 << std::clamp(beatCode + 1, 0, 30);
}

} // namespace

MeasureMidi::MeasureMidi(Preset* preset, QWidget* parent) : QWidget(parent), preset(preset) {
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    // The two group methods create the boxes, so both run before showModel is connected, which
    // uses all three without a null check.
    layout->addWidget(measureDefineGroup(), 0, 2, 2, 2);
    layout->addWidget(timeSignatureGroup(), 0, 4, 2, 2);
    // After a failed write the model is back at what the card holds; so are the boxes.
    connect(preset, &Preset::reloaded, this, &MeasureMidi::showModel);
}

void MeasureMidi::showModel() {
    // setValue emits valueChanged when the number changes, and the handlers would pass it on to
    // the preset as if the user had typed it. They also call showModel themselves when a step is
    // refused, so the blockers keep that from re-entering them. The signals come back when the
    // method returns.
    const QSignalBlocker quietMeasures(measuresIn);
    const QSignalBlocker quietBeats(beatsIn);
    const QSignalBlocker quietNote(primaryBeat);
    measuresIn->setValue(shown(preset->MeasuresIn));
    beatsIn->setValue(shown(preset->BeatsIn));
    primaryBeat->setValue(noteValue(preset->PrimaryBeat));
}

// Each box gets its value before its signal is connected: building a panel writes nothing.
QGroupBox* MeasureMidi::measureDefineGroup() {
    auto* group = new QGroupBox(QStringLiteral("Measures Loop 1:").toUpper());
    group->setFont(EditorStyle::textFont());
    auto* layout = new QVBoxLayout(group);
    clearTitle(group, layout);
    measuresIn = new QSpinBox;
    measuresIn->setRange(MEASURES_MIN, MEASURES_MAX);
    measuresIn->setAccessibleName(
        QStringLiteral("Measures of loop 1 of preset %1").arg(preset->presetNum));
    WheelNeedsFocus::install(measuresIn);
    measuresIn->setValue(shown(preset->MeasuresIn));
    connect(measuresIn, qOverload<int>(&QSpinBox::valueChanged), this, [this](int value) {
        if (!PresetSteps::setting(*preset, "Measures", preset->MeasuresIn, value,
                                  [&] { preset->setMeasuresIn(value); }))
            showModel();
    });
    layout->addWidget(measuresIn);
    EditorStyle::capWidth(group, 2000);
    return group;
}

QGroupBox* MeasureMidi::timeSignatureGroup() {
    auto* group = new QGroupBox(QStringLiteral("MIDI Time Signature:").toUpper());
    group->setFont(EditorStyle::textFont());
    auto* layout = new QGridLayout(group);
    clearTitle(group, layout);
    layout->setColumnMinimumWidth(1, EditorStyle::pixels(20));
    layout->setColumnStretch(0, 2);
    layout->setColumnStretch(2, 2);

    beatsIn = new LSpinBox(BEATS_MIN, BEATS_MAX, 1);
    beatsIn->setValue(shown(preset->BeatsIn));
    auto* slash = new QLabel(QStringLiteral(" /"));
    slash->setStyleSheet(QStringLiteral("background:transparent;color:white;"));
    primaryBeat = new LSpinBox(NOTE_MIN, NOTE_MAX, 2, nullptr, 2);
    primaryBeat->setValue(noteValue(preset->PrimaryBeat));
    beatsIn->setAccessibleName(
        QStringLiteral("Beats per measure of preset %1").arg(preset->presetNum));
    primaryBeat->setAccessibleName(
        QStringLiteral("Note value of preset %1").arg(preset->presetNum));
    WheelNeedsFocus::install(beatsIn);
    WheelNeedsFocus::install(primaryBeat);

    connect(beatsIn, qOverload<int>(&QSpinBox::valueChanged), this, [this](int value) {
        if (!PresetSteps::setting(*preset, "Beats", preset->BeatsIn, value,
                                  [&] { preset->setBeatsIn(value); }))
            showModel();
    });
    connect(primaryBeat, qOverload<int>(&QSpinBox::valueChanged), this, [this](int value) {
        if (!PresetSteps::setting(*preset, "Note value", noteValue(preset->PrimaryBeat), value,
                                  [&] { preset->setPrimaryBeat(value); }))
            showModel();
    });
    layout->addWidget(beatsIn, 0, 0);
    layout->addWidget(slash, 0, 1);
    layout->addWidget(primaryBeat, 0, 2);
    EditorStyle::capWidth(group, 270);
    return group;
}
