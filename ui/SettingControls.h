// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/SettingBinding.h"

#include <QObject>
#include <vector>

class QFormLayout;
class QGroupBox;
class QLabel;
class QWidget;

// The controls of a group of settings: a drop-down, a check box or a number box per binding,
// each handing its changes to the model as one step and showing the model again when a change
// was not written. Every control has an accessible name and takes the wheel only once focused.
class SettingControls : public QObject {
    Q_OBJECT

  public:
    explicit SettingControls(QObject* parent = nullptr);

    // The control for the binding, showing the model's value; its change goes to the model.
    QWidget* make(SettingBinding binding);
    // Adds the binding's row to the form: its label and its control (a check box carries its
    // label itself). The control.
    QWidget* addRow(QFormLayout* form, SettingBinding binding);
    // A titled group of the bindings: the drop-downs and number boxes in a column of labelled
    // rows, the check boxes in a column beside them.
    QGroupBox* makeGroup(BindingGroup group);
    // Shows the model's values, writing nothing.
    void showModel();
    // Off on a card that may not be changed (read-only, damaged): the controls show their
    // values and take no change.
    void setEditable(bool editable);
    // Every control, in the order they were made (the order Tab visits them).
    std::vector<QWidget*> controls() const;
    // The control of the setting labelled so, or null.
    QWidget* control(const QString& label) const;

  signals:
    // A change reached the card (or was put back to the card's after a failure).
    void changed();

  private:
    struct Bound {
        SettingBinding binding;
        QWidget* control;
        QLabel* reason = nullptr;
    };
    void show(Bound& bound);
    void take(std::size_t index, std::int64_t value);

    std::vector<Bound> bound_;
    bool showing_ = false;
    bool editable_ = true;
};
