// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSpinBox>

// An integer spin box with its own validation and stepping. A linear box (exp 1) accepts the
// numbers of its range that lie on its single step and steps by one; any other exp makes a box
// of powers of two that steps by doubling and halving.
class LSpinBox : public QSpinBox {
    Q_OBJECT

  public:
    LSpinBox(int minimum, int maximum, int singleStep, QWidget* parent = nullptr, int exp = 1);

    QValidator::State validate(QString& text, int& pos) const override;
    // Every way of stepping (arrows, keys, page keys, wheel) comes through here.
    void stepBy(int steps) override;
    void stepUp();
    void stepDown();

    const int exp;

  private:
    bool isLinear() const { return exp == 1; }
};
