// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class LSpinBox;
class Preset;
class QGroupBox;
class QSpinBox;

// A preset's MIDI measures and time signature. Each box hands every change at once to the
// preset, which writes the slot header.
class MeasureMidi : public QWidget {
    Q_OBJECT

  public:
    explicit MeasureMidi(Preset* preset, QWidget* parent = nullptr);

    QGroupBox* measureDefineGroup();
    QGroupBox* timeSignatureGroup();
    // Sets the boxes from the model without handing anything back to it: nothing is written.
    void showModel();

    Preset* preset;
    QSpinBox* measuresIn = nullptr;
    LSpinBox* beatsIn = nullptr;
    LSpinBox* primaryBeat = nullptr;
};
