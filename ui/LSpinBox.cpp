// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LSpinBox.h"

// Checks typed numbers and steps the value, either linearly or through powers of two, as exp
// decides.
LSpinBox::LSpinBox(int minimum, int maximum, int singleStep, QWidget* parent, int exp)
    : QSpinBox(parent), exp(exp) {
    setRange(minimum, maximum);
    setSingleStep(singleStep);
}

QValidator::State LSpinBox::validate(QString& text, int& /*pos*/) const {
    bool isNumber = false;
    // Parsed as 64 bits, so a number too large for an int fails the range test instead of
    // wrapping.
    const qlonglong number = text.toLongLong(&isNumber);
    if (isNumber && number >= minimum() && number <= maximum()) {
        // From minimum 4 with step 4, 8 passes and 10 does not; among powers of two, 16 & 15 is 0
        // and passes, 12 & 11 is 8 and fails.
        const bool acceptable = isLinear() ? (number - minimum()) % singleStep() == 0
                                           : number != 0 && (number & (number - 1)) == 0;
        if (acceptable)
            return QValidator::Acceptable;
    }
    // An empty box or a lone 1 may still become a valid number (1 -> 12, 1 -> 16).
    if (text.isEmpty() || (isNumber && number == 1))
        return QValidator::Intermediate;
    return QValidator::Invalid;
}

void LSpinBox::stepBy(int steps) {
    for (; steps > 0; --steps)
        stepUp();
    for (; steps < 0; ++steps)
        stepDown();
}

void LSpinBox::stepUp() {
    setValue(isLinear() ? value() + 1 : value() << 1);
}

void LSpinBox::stepDown() {
    // setValue clamps to the range: halving 1 gives 0, which a minimum of 1 turns back into 1.
    setValue(isLinear() ? value() - 1 : value() >> 1);
}
