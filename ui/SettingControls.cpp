// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SettingControls.h"

#include "ui/EditorStyle.h"
#include "ui/WheelNeedsFocus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A number box for whole numbers beyond an int's range (a fade length up to 2^32): a double
// holds them exactly.
QDoubleSpinBox* numberBox(const SettingBinding& binding) {
    auto* box = new QDoubleSpinBox;
    box->setDecimals(0);
    box->setRange(static_cast<double>(binding.min), static_cast<double>(binding.max));
    box->setGroupSeparatorShown(false);
    box->setKeyboardTracking(binding.typed);
    return box;
}

} // namespace

SettingControls::SettingControls(QObject* parent) : QObject(parent) {}

QWidget* SettingControls::make(SettingBinding binding) {
    const std::size_t index = bound_.size();
    QWidget* control = nullptr;
    switch (binding.kind) {
    case SettingBinding::Kind::Choice: {
        auto* combo = new QComboBox;
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        for (int i = 0; i < binding.texts.size(); ++i)
            combo->addItem(binding.texts[i], QVariant::fromValue<qlonglong>(binding.values[i]));
        connect(combo, qOverload<int>(&QComboBox::activated), this,
                [this, index, combo](int i) { take(index, combo->itemData(i).toLongLong()); });
        control = combo;
        break;
    }
    case SettingBinding::Kind::Switch: {
        auto* check = new QCheckBox(binding.label);
        connect(check, &QCheckBox::toggled, this,
                [this, index](bool on) { take(index, on ? 1 : 0); });
        control = check;
        break;
    }
    case SettingBinding::Kind::Number: {
        auto* box = numberBox(binding);
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
                [this, index](double v) { take(index, static_cast<std::int64_t>(v)); });
        control = box;
        break;
    }
    }
    control->setFont(EditorStyle::textFont());
    control->setAccessibleName(binding.accessibleName.isEmpty() ? binding.label
                                                                : binding.accessibleName);
    if (!binding.toolTip.isEmpty())
        control->setToolTip(binding.toolTip);
    WheelNeedsFocus::install(control);
    bound_.push_back({std::move(binding), control});
    show(bound_.back());
    return control;
}

QWidget* SettingControls::addRow(QFormLayout* form, SettingBinding binding) {
    const bool check = binding.kind == SettingBinding::Kind::Switch;
    const QString label = binding.label;
    const bool canBeFixed = static_cast<bool>(binding.fixed);
    QWidget* control = make(std::move(binding));
    if (check) {
        form->addRow(control);
    } else {
        auto* name = new QLabel(label + QLatin1Char(':'));
        name->setBuddy(control);
        form->addRow(name, control);
    }
    if (canBeFixed) {
        // Why it cannot change, under it, while it cannot.
        auto* reason = new QLabel;
        reason->setWordWrap(true);
        reason->setObjectName(QStringLiteral("reason"));
        form->addRow(reason);
        bound_.back().reason = reason;
        show(bound_.back());
    }
    return control;
}

QGroupBox* SettingControls::makeGroup(BindingGroup group) {
    auto* box = new QGroupBox(group.title.toUpper());
    box->setFont(EditorStyle::textFont());
    auto* row = new QHBoxLayout(box);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    auto* switches = new QVBoxLayout;
    for (SettingBinding& setting : group.settings) {
        if (setting.kind == SettingBinding::Kind::Switch)
            switches->addWidget(make(std::move(setting)));
        else
            addRow(form, std::move(setting));
    }
    switches->addStretch(1);
    if (form->rowCount() > 0)
        row->addLayout(form);
    if (switches->count() > 1)
        row->addLayout(switches);
    else
        delete switches;
    return box;
}

QWidget* SettingControls::control(const QString& label) const {
    for (const Bound& bound : bound_)
        if (bound.binding.label == label)
            return bound.control;
    return nullptr;
}

void SettingControls::showModel() {
    for (Bound& bound : bound_)
        show(bound);
}

void SettingControls::show(Bound& bound) {
    const SettingBinding& b = bound.binding;
    const std::int64_t value = b.value();
    showing_ = true;
    const QSignalBlocker quiet(bound.control);
    if (auto* combo = qobject_cast<QComboBox*>(bound.control)) {
        // A value the vocabulary has no entry for is shown as its own entry while it lasts.
        const int extra = b.texts.size();
        while (combo->count() > extra)
            combo->removeItem(extra);
        auto it = std::find(b.values.begin(), b.values.end(), value);
        if (it == b.values.end()) {
            combo->addItem(b.text ? b.text(value) : QString::number(value),
                           QVariant::fromValue<qlonglong>(value));
            combo->setCurrentIndex(extra);
        } else {
            combo->setCurrentIndex(static_cast<int>(it - b.values.begin()));
        }
        if (b.refused) {
            auto* items = qobject_cast<QStandardItemModel*>(combo->model());
            for (int i = 0; i < b.texts.size(); ++i) {
                const QString why = b.values[i] == value ? QString() : b.refused(b.values[i]);
                if (QStandardItem* item = items ? items->item(i) : nullptr) {
                    item->setEnabled(why.isEmpty());
                    item->setToolTip(why);
                }
            }
        }
    } else if (auto* check = qobject_cast<QCheckBox*>(bound.control)) {
        check->setChecked(value != 0);
    } else if (auto* box = qobject_cast<QDoubleSpinBox*>(bound.control)) {
        box->setValue(static_cast<double>(value));
    }
    const QString fixed = b.fixed ? b.fixed() : QString();
    bound.control->setEnabled(fixed.isEmpty());
    bound.control->setToolTip(fixed.isEmpty() ? b.toolTip : fixed);
    if (bound.reason) {
        bound.reason->setText(fixed);
        bound.reason->setVisible(!fixed.isEmpty());
    }
    showing_ = false;
}

void SettingControls::take(std::size_t index, std::int64_t value) {
    if (showing_)
        return;
    Bound& bound = bound_[index];
    if (value == bound.binding.value())
        return;
    bound.binding.change(value);
    // Written or not, the control shows what the model (and so the card) holds now; a change
    // may move others too (the aging amount switches aging on).
    showModel();
    emit changed();
}
