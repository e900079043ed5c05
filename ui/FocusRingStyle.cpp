// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FocusRingStyle.h"

#include <QPainter>
#include <QStyleOption>

namespace {

// Dark enough against the white buttons and boxes (about 6:1).
const QColor RING(0x1a, 0x4f, 0xa8);
constexpr int RING_WIDTH = 2;

void drawRing(const QStyleOption* option, QPainter* painter) {
    if (!(option->state & QStyle::State_HasFocus) || !(option->state & QStyle::State_Enabled))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(RING, RING_WIDTH));
    painter->setBrush(Qt::NoBrush);
    // The pen straddles the rectangle's edge: inset by the pen's width it lies inside.
    painter->drawRect(
        QRectF(option->rect).adjusted(RING_WIDTH, RING_WIDTH, -RING_WIDTH, -RING_WIDTH));
    painter->restore();
}

} // namespace

void FocusRingStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButton)
        drawRing(option, painter);
}

void FocusRingStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_SpinBox || control == CC_ComboBox || control == CC_ToolButton ||
        control == CC_Slider)
        drawRing(option, painter);
}
