// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QWidget;

// Lets a control take the mouse wheel only once it has the focus (a click or Tab gives it).
// Without the focus the wheel goes on to the scrolling page around it, so scrolling past a
// spin box never changes a setting, each step of which would be written to the card.
class WheelNeedsFocus : public QObject {
    Q_OBJECT

  public:
    // Guards the control; the guard lives as long as the control.
    static void install(QWidget* control);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    using QObject::QObject;
};
