#include "ui/MeasureMidi.h"

#include "model/Preset.h"
#include "ui/EditorStyle.h"
#include "ui/LSpinBox.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A value of the model shown in a box of int range (the box then brings it into its own).
int shown(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

} // namespace

MeasureMidi::MeasureMidi(Preset* preset, QWidget* parent) : QWidget(parent), preset(preset) {
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(measureDefineGroup(), 0, 2, 2, 2);
    layout->addWidget(timeSignatureGroup(), 0, 4, 2, 2);
}

// Each box gets its value before its signal is connected: building a panel writes nothing.
QGroupBox* MeasureMidi::measureDefineGroup() {
    auto* group = new QGroupBox(QStringLiteral("Measures Loop 1:").toUpper());
    group->setFont(EditorStyle::textFont());
    group->setMaximumWidth(2000);
    auto* layout = new QVBoxLayout(group);
    measuresIn = new QSpinBox;
    measuresIn->setRange(0, 1000000);
    measuresIn->setValue(shown(preset->MeasuresIn));
    connect(measuresIn, qOverload<int>(&QSpinBox::valueChanged), this,
            [this](int value) { preset->setMeasuresIn(value); });
    layout->addWidget(measuresIn);
    return group;
}

QGroupBox* MeasureMidi::timeSignatureGroup() {
    auto* group = new QGroupBox(QStringLiteral("MIDI Time Signature:").toUpper());
    group->setFont(EditorStyle::textFont());
    group->setMaximumWidth(270);
    auto* layout = new QGridLayout(group);
    layout->setColumnMinimumWidth(1, 20);
    layout->setColumnStretch(0, 2);
    layout->setColumnStretch(2, 2);

    beatsIn = new LSpinBox(1, 12, 1);
    beatsIn->setValue(shown(preset->BeatsIn));
    auto* slash = new QLabel(QStringLiteral(" /"));
    slash->setStyleSheet(QStringLiteral("background:transparent;color:white;"));
    primaryBeat = new LSpinBox(2, 16, 2, nullptr, 2);
    primaryBeat->setValue(1 << std::clamp(preset->PrimaryBeat + 1, 0, 30));

    connect(beatsIn, qOverload<int>(&QSpinBox::valueChanged), this,
            [this](int value) { preset->setBeatsIn(value); });
    connect(primaryBeat, qOverload<int>(&QSpinBox::valueChanged), this,
            [this](int value) { preset->setPrimaryBeat(value); });
    layout->addWidget(beatsIn, 0, 0);
    layout->addWidget(slash, 0, 1);
    layout->addWidget(primaryBeat, 0, 2);
    return group;
}
