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
    // With tracking on, each keystroke reports a value: typing 250 sends 2, 25 and 250 where the
    // range allows them. With it off, the number is reported once typing ends.
    box->setKeyboardTracking(binding.typed);
    return box;
}

} // namespace

SettingControls::SettingControls(QObject* parent) : QObject(parent) {}

QWidget* SettingControls::make(SettingBinding binding) {
    // The handlers keep this index and not a pointer, because a later push_back may move the
    // entries of bound_. It stays right as long as entries are appended and none is removed.
    const std::size_t index = bound_.size();
    QWidget* control = nullptr;
    switch (binding.kind) {
    case SettingBinding::Kind::Choice: {
        auto* combo = new QComboBox;
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        for (int i = 0; i < binding.texts.size(); ++i)
            combo->addItem(binding.texts[i], QVariant::fromValue<qlonglong>(binding.values[i]));
        // activated comes from a user's choice and not from setCurrentIndex. The value travels as
        // the item's data, so the extra entry that show() may append carries its value too.
        connect(combo, qOverload<int>(&QComboBox::activated), this,
                [this, index, combo](int i) { take(index, combo->itemData(i).toLongLong()); });
        control = combo;
        break;
    }
    case SettingBinding::Kind::Switch: {
        // Labelled beside it like the other rows: a check box's own text would take the
        // colour of its check mark.
        auto* check = new QCheckBox;
        // Unlike activated, toggled also fires when the program sets the box, which is why show()
        // has to silence the control.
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
    // The binding is moved away here, so whatever is needed from it must be read before this line.
    bound_.push_back({std::move(binding), control});
    show(bound_.back());
    return control;
}

QWidget* SettingControls::addRow(QFormLayout* form, SettingBinding binding) {
    // Label and refusal flag are read first, since make() takes the binding over.
    const QString label = binding.label;
    const bool canBeRefused = static_cast<bool>(binding.refused);
    QWidget* control = make(std::move(binding));
    auto* name = new QLabel(label + QLatin1Char(':'));
    name->setFont(EditorStyle::textFont());
    name->setBuddy(control);
    form->addRow(name, control);
    if (canBeRefused) {
        // Why it cannot change (or not to some values), under it, while that lasts.
        auto* reason = new QLabel;
        reason->setWordWrap(true);
        reason->setObjectName(QStringLiteral("reason"));
        form->addRow(reason);
        bound_.back().reason = reason;
        // make() has already shown the entry once, but before it had a reason label; this second
        // pass fills or hides the label.
        show(bound_.back());
    }
    return control;
}

// Settings keep their order within each column, while controls() lists them in the order of the
// group, with both columns mixed.
QGroupBox* SettingControls::makeGroup(BindingGroup group) {
    auto* box = new QGroupBox(group.title.toUpper());
    box->setFont(EditorStyle::textFont());
    auto* row = new QHBoxLayout(box);
    // Clear of the title, which a styled group box draws over its top margin.
    QMargins margins = row->contentsMargins();
    margins.setTop(margins.top() + box->fontMetrics().height() / 2);
    row->setContentsMargins(margins);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    auto* switches = new QFormLayout;
    for (SettingBinding& setting : group.settings)
        addRow(setting.kind == SettingBinding::Kind::Switch ? switches : form, std::move(setting));
    for (QFormLayout* column : {form, switches}) {
        // An empty column was never added to the row, so no layout owns it and it has to be
        // deleted here.
        if (column->rowCount() > 0)
            row->addLayout(column);
        else
            delete column;
    }
    return box;
}

std::vector<QWidget*> SettingControls::controls() const {
    std::vector<QWidget*> out;
    for (const Bound& bound : bound_)
        out.push_back(bound.control);
    return out;
}

// The label is compared exactly, without the colon that addRow() appends. If two settings share a
// label, the one made first is returned.
QWidget* SettingControls::control(const QString& label) const {
    for (const Bound& bound : bound_)
        if (bound.binding.label == label)
            return bound.control;
    return nullptr;
}

// Goes through show() instead of enabling the controls directly, so that a setting fixed by its
// refusals stays disabled on an editable card.
void SettingControls::setEditable(bool editable) {
    editable_ = editable;
    showModel();
}

void SettingControls::showModel() {
    for (Bound& bound : bound_)
        show(bound);
}

// Brings one control in line with the model: its value, which entries can be chosen, whether it is
// enabled, and the reason in the tooltip and label. It runs again after each change, so it must
// undo what an earlier pass left behind.
void SettingControls::show(Bound& bound) {
    const SettingBinding& b = bound.binding;
    const std::int64_t value = b.value();
    // Why some values (or, when fixed, all others) cannot be taken now.
    QString reason;
    bool fixed = false;
    showing_ = true;
    // Setting a value below would otherwise come back through take() as if the user had made it.
    // The blocker silences the control, and showing_ makes take() return at once.
    const QSignalBlocker quiet(bound.control);
    if (auto* combo = qobject_cast<QComboBox*>(bound.control)) {
        // A value the vocabulary has no entry for is shown as its own entry while it lasts.
        const int extra = b.texts.size();
        // With three texts, an unknown value sits at index 3. It is removed before the value is
        // looked up, so such entries do not pile up from pass to pass.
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
            bool anyTaken = false;
            for (int i = 0; i < b.texts.size(); ++i) {
                // Keeping the present value is no change, so it must not count as a choice still
                // open.
                if (b.values[i] == value)
                    continue;
                const QString why = b.refused(b.values[i]);
                if (why.isEmpty())
                    anyTaken = true;
                else if (reason.isEmpty())
                    reason = why;
                if (QStandardItem* item = items ? items->item(i) : nullptr) {
                    item->setEnabled(why.isEmpty());
                    item->setToolTip(why);
                }
            }
            // With 1 held out of 1, 2 and 3, refusing just 2 greys that entry and leaves the
            // control enabled; refusing 2 and 3 disables it. A list without other values gives no
            // reason, so it is not fixed.
            fixed = !anyTaken && !reason.isEmpty();
        }
    } else if (auto* check = qobject_cast<QCheckBox*>(bound.control)) {
        check->setChecked(value != 0);
    } else if (auto* box = qobject_cast<QDoubleSpinBox*>(bound.control)) {
        // The box clamps a value outside its range. The model keeps its own, since no signal
        // leaves the box here.
        box->setValue(static_cast<double>(value));
    }
    bound.control->setEnabled(!fixed && editable_);
    bound.control->setToolTip(reason.isEmpty() ? b.toolTip : reason);
    // Null for a control made without addRow() or whose binding has no refusal rule.
    if (bound.reason) {
        bound.reason->setText(reason);
        bound.reason->setVisible(!reason.isEmpty());
    }
    showing_ = false;
}

void SettingControls::take(std::size_t index, std::int64_t value) {
    if (showing_)
        return;
    Bound& bound = bound_[index];
    // Picking the current entry of a drop-down again also emits activated; without this test it
    // would be handed on as a change.
    if (value == bound.binding.value())
        return;
    bound.binding.change(value);
    // Written or not, the control shows what the model (and so the card) holds now; a change
    // may move others too (the aging amount switches aging on).
    showModel();
    // Sent after the controls are refreshed, so a listener finds them in line with the model.
    emit changed();
}
