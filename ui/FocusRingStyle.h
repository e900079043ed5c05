// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QProxyStyle>

// The application's own style with a focus ring a keyboard user sees: 2 pixels of dark blue
// inside a focused button or box, where the usual style draws one pale line.
class FocusRingStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;

    static constexpr int RING_WIDTH = 2;
    // The ring's colour on the white buttons and boxes.
    static QColor ringColour();
    // The ring inside `rect`, for widgets that paint themselves (on a dark face: a light
    // `colour`).
    static void drawRing(QPainter* painter, const QRect& rect, const QColor& colour);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};
