// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FocusRingStyle.h"

#include <QPainter>
#include <QStyleOption>

// Adds a focus ring on top of what the base style paints. Both overrides let the base class draw
// first, since a ring painted earlier could be covered, and then draw it for the chosen kinds of
// control if they are both focused and enabled. The drawing itself is static and needs no style
// object.
QColor FocusRingStyle::ringColour() {
    // Dark enough against the white buttons and boxes (about 6:1).
    return {0x1a, 0x4f, 0xa8};
}

void FocusRingStyle::drawRing(QPainter* painter, const QRect& rect, const QColor& colour) {
    // Saved and restored so that the caller's pen, brush and render hints come back unchanged.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    // With a pen of 2, a rectangle of 100 by 30 is outlined as 96 by 26, and the stroke runs from
    // 1 to 3 pixels inside each edge.
    painter->setPen(QPen(colour, RING_WIDTH));
    painter->setBrush(Qt::NoBrush);
    // The pen straddles the rectangle's edge: inset by the pen's width it lies inside.
    painter->drawRect(QRectF(rect).adjusted(RING_WIDTH, RING_WIDTH, -RING_WIDTH, -RING_WIDTH));
    painter->restore();
}

namespace {

void ringIfFocused(const QStyleOption* option, QPainter* painter) {
    if (!(option->state & QStyle::State_HasFocus) || !(option->state & QStyle::State_Enabled))
        return;
    FocusRingStyle::drawRing(painter, option->rect, FocusRingStyle::ringColour());
}

} // namespace

void FocusRingStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButton)
        ringIfFocused(option, painter);
}

void FocusRingStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_SpinBox || control == CC_ComboBox || control == CC_ToolButton ||
        control == CC_Slider)
        ringIfFocused(option, painter);
}
