// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

// One setting as a control shows and changes it: its label, the kind of control, its values,
// and how it reads the model and hands a change to it. The settings views are built from these,
// so that the texts and rules stay the model's.
struct SettingBinding {
    enum class Kind {
        Choice, // a drop-down of the value texts
        Switch, // a check box
        Number, // a number box from `min` to `max`
    };
    Kind kind = Kind::Choice;
    QString label;
    // The name a screen reader says: the label and whose setting it is.
    QString accessibleName;
    QString toolTip;
    // Choice: the allowed values and their texts, in order.
    std::vector<std::int64_t> values;
    QStringList texts;
    // Number: the range.
    std::int64_t min = 0;
    std::int64_t max = 0;
    // The value the model holds now.
    std::function<std::int64_t()> value;
    // A value outside `values` as its text (a stored value the vocabulary has no entry for).
    std::function<QString(std::int64_t)> text;
    // Makes the change as one step; false when it was not written (the control then shows the
    // model, which is back at what the card holds).
    std::function<bool(std::int64_t)> change;
    // Why this value of a drop-down cannot be taken now, or empty when it can (asked on every
    // look). When no other value can be, the control is disabled with the reason.
    std::function<QString(std::int64_t)> refused;
    // A typed run of keystrokes in a number box joins one step.
    bool typed = false;
};

// Settings shown together under a title, as the pedal groups them ("Playback", "Loop 2", ...).
struct BindingGroup {
    QString title;
    std::vector<SettingBinding> settings;
};
