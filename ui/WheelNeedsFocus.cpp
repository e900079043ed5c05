// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WheelNeedsFocus.h"

#include <QEvent>
#include <QWidget>

void WheelNeedsFocus::install(QWidget* control) {
    // The wheel alone no longer gives the focus.
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new WheelNeedsFocus(control));
}

bool WheelNeedsFocus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel)
        return false;
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control || control->hasFocus())
        return false;
    // Kept from the control and left unaccepted: the application hands a wheel turn from the
    // window system on to the parents, up to the scroll area, which scrolls the page.
    event->ignore();
    return true;
}
