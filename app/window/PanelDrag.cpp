// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/PanelDrag.h"

#include "app/window/PanelDropMark.h"
#include "model/Preset.h"
#include "ui/EditorStyle.h"
#include "ui/PresetBox.h"
#include "ui/PresetTitleEdit.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <utility>

namespace {

// Turns a press on a panel's title, followed by enough travel, into moving or swapping presets.
// eventFilter notes the press and calls begin once the pointer has gone far enough; follow then
// works out the target, the mark, the status line and the edge scrolling for each new position or
// Shift change. finish clears the drag and calls done_ only for a real drop on another preset. The
// scroll timer feeds the last pointer position back into follow. The pressed panel is held by a
// QPointer, so if it is destroyed during a drag, the next follow ends the drag without a drop.
QScrollArea* scrollAreaOf(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w))
            return area;
    return nullptr;
}

} // namespace

PanelDrag::PanelDrag(QWidget* window, Done done, std::function<void(const QString&)> tell)
    : QObject(window), window_(window), done_(std::move(done)), tell_(std::move(tell)),
      scroll_(new QTimer(this)) {
    // Held near the top or bottom of the list, the pointer scrolls it on.
    scroll_->setInterval(50);
    connect(scroll_, &QTimer::timeout, this, &PanelDrag::scrollNearEdge);
}

QString PanelDrag::describe(int from, int to, bool swap) {
    // A target below 1 stands for no panel found, which follow stores as -1.
    if (to < 1 || to == from)
        return tr("Preset %1 stays where it is").arg(from);
    if (swap)
        return tr("Release: swap presets %1 and %2").arg(from).arg(to);
    return tr("Release: move preset %1 to place %2 (Shift: swap)").arg(from).arg(to);
}

void PanelDrag::attach(PresetBox* box) {
    // The filter sits on the group box, which gets the title's mouse events; eventFilter gets back
    // to the panel through the group's parent.
    box->group->installEventFilter(this);
}

void PanelDrag::begin(PresetBox* box, const QPoint& globalPos) {
    dragging_ = true;
    target_ = -1;
    mark_ = new PanelDropMark(box->parentWidget());
    // Escape and Shift reach the window's focus, not the panel holding the mouse.
    qApp->installEventFilter(this);
    window_->setCursor(Qt::ClosedHandCursor);
    // Shows mark and status at once, without waiting for another move. swap_ must already hold the
    // Shift state, which the caller sets first.
    follow(globalPos, swap_);
}

PresetBox* PanelDrag::targetAt(const QPoint& globalPos) const {
    PresetBox* nearest = nullptr;
    int distance = 0;
    // Only the siblings of the pressed panel are candidates, so a panel elsewhere in the window
    // cannot become the target.
    for (PresetBox* box : pressed_->parentWidget()->findChildren<PresetBox*>(
             QString(), Qt::FindDirectChildrenOnly)) {
        const QRect r(box->mapToGlobal(QPoint(0, 0)), box->size());
        // Only the vertical distance counts, so moving sideways off the column keeps the target.
        // With panels at 0 to 99 and 110 to 209, a pointer at 105 is 6 from the first and 5 from
        // the second, which wins. On a tie the one found first stays.
        const int d = globalPos.y() < r.top()      ? r.top() - globalPos.y()
                      : globalPos.y() > r.bottom() ? globalPos.y() - r.bottom()
                                                   : 0;
        if (!nearest || d < distance) {
            nearest = box;
            distance = d;
        }
    }
    return nearest;
}

void PanelDrag::follow(const QPoint& globalPos, bool swap) {
    // The panels were made again meanwhile (a reload of the card): the drag is over.
    if (!pressed_)
        return finish(false);
    lastPos_ = globalPos;
    swap_ = swap;
    PresetBox* target = targetAt(globalPos);
    const int from = pressed_->preset->presetNum;
    target_ = target ? target->preset->presetNum : -1;
    if (!mark_)
        return;
    if (!target || target_ == from) {
        mark_->hide();
    } else {
        // The mark is a child of the same column as the panels, so this rectangle needs no
        // conversion.
        const QRect r = target->geometry();
        if (swap)
            mark_->showFrame(r);
        else
            // In the gap the preset will stand in: above its target going up, below it going
            // down.
            mark_->showBar(target_ < from ? r.top() - 1 : r.bottom() + 1);
    }
    tell_(describe(from, target_, swap));
    QScrollArea* area = scrollAreaOf(pressed_);
    if (area) {
        const QPoint inView = area->viewport()->mapFromGlobal(globalPos);
        const int edge = EditorStyle::pixels(30);
        // If pixels(30) gives 30 and the view is 600 high, scrolling runs for y below 30 or above
        // 570, and also when the pointer has left the view at the top or bottom.
        const bool near = inView.y() < edge || inView.y() > area->viewport()->height() - edge;
        // Starting an active timer would begin its interval again, and steady pointer movement
        // could then keep it from ever firing.
        if (near && !scroll_->isActive())
            scroll_->start();
        else if (!near)
            scroll_->stop();
    }
}

void PanelDrag::scrollNearEdge() {
    QScrollArea* area = pressed_ ? scrollAreaOf(pressed_) : nullptr;
    if (!dragging_ || !area)
        return scroll_->stop();
    const QPoint inView = area->viewport()->mapFromGlobal(lastPos_);
    const int step = EditorStyle::pixels(20);
    QScrollBar* bar = area->verticalScrollBar();
    // The half of the view the pointer is in gives the direction. The scroll bar keeps the value
    // within its range, so the ends need no check.
    bar->setValue(bar->value() + (inView.y() < area->viewport()->height() / 2 ? -step : step));
    // The panels have moved under a pointer that may be still, so the target and the mark are
    // worked out again.
    follow(lastPos_, swap_);
}

void PanelDrag::finish(bool drop) {
    // Kept because the flag is cleared next, while the status line and the drop below still depend
    // on it.
    const bool wasDragging = dragging_;
    dragging_ = false;
    scroll_->stop();
    qApp->removeEventFilter(this);
    window_->unsetCursor();
    delete mark_;
    if (wasDragging)
        tell_(QString());
    // Read before pressed_ is cleared; a panel that is already gone gives -1, which rules out the
    // drop.
    const int from = pressed_ ? pressed_->preset->presetNum : -1;
    pressed_ = nullptr;
    // Called last, when the filter, cursor, mark and flag are already reset, so dragging() answers
    // false inside the callback.
    if (drop && wasDragging && from > 0 && target_ > 0 && target_ != from)
        done_(from, target_, swap_);
}

bool PanelDrag::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // During a drag the filter is on the whole application, so keys are handled here whichever
    // object they were sent to.
    if (dragging_ && (type == QEvent::KeyPress || type == QEvent::KeyRelease)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (type == QEvent::KeyPress && key->key() == Qt::Key_Escape) {
            finish(false);
            return true;
        }
        if (key->key() == Qt::Key_Shift) {
            // Pressing or releasing Shift switches between move and swap at the last position,
            // without the pointer having to move.
            follow(lastPos_, type == QEvent::KeyPress);
            return true;
        }
        return false;
    }
    auto* group = qobject_cast<QGroupBox*>(watched);
    auto* box = group ? qobject_cast<PresetBox*>(group->parentWidget()) : nullptr;
    if (!box)
        return false;
    switch (type) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The press stays the title's (a double-click edits it); only travel makes it a drag.
        if (mouse->button() == Qt::LeftButton && !dragging_ && !box->titleEdit->editing() &&
            box->titleEdit->titleArea().contains(mouse->pos())) {
            pressed_ = box;
            pressAt_ = mouse->globalPos();
        }
        return false;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!pressed_ || pressed_ != box || !(mouse->buttons() & Qt::LeftButton))
            return false;
        const bool swap = mouse->modifiers() & Qt::ShiftModifier;
        if (!dragging_) {
            // Horizontal and vertical travel are added: with a drag distance of 10, a move of 6
            // and 5 makes 11 and starts the drag.
            if ((mouse->globalPos() - pressAt_).manhattanLength() <
                QApplication::startDragDistance())
                return false;
            swap_ = swap;
            begin(box, mouse->globalPos());
        } else {
            follow(mouse->globalPos(), swap);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!pressed_ || mouse->button() != Qt::LeftButton)
            return false;
        if (!dragging_) {
            pressed_ = nullptr;
            return false;
        }
        // Brings target and Shift state up to the release itself, since finish drops on whatever
        // follow stored last.
        follow(mouse->globalPos(), mouse->modifiers() & Qt::ShiftModifier);
        finish(true);
        return true;
    }
    default:
        return false;
    }
}
