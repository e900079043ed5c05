// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/EditorFonts.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cmath>

// The editor's type faces and colours, shared by the main window and the preset panels.
namespace EditorStyle {

// Font families provided by the fonts shipped under assets/.
inline const QString TEXT_FAMILY = EditorFonts::TEXT_FAMILY;
inline const QString TITLE_FAMILY = QStringLiteral("Aero");

// Green group titles on the dark background.
inline const QString GREEN_TITLE = QStringLiteral("QGroupBox:title {color: #91CA64;}");

// The text face at the default size.
inline QFont textFont() {
    return QFont(TEXT_FAMILY);
}

// The editor's sizes are given for a 96-dpi screen. On a screen whose fonts are drawn larger
// (a higher logical dpi) they grow in the same proportion, so that text and boxes keep their
// proportions. Where Qt scales the pixels itself (a device pixel ratio above 1) it has scaled
// them already: the style then keeps the sizes as given, so that nothing is scaled twice.
// The factor goes in quarter steps: a screen of 100 dpi keeps the sizes as given.
inline double scale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || screen->devicePixelRatio() > 1)
        return 1.0;
    return std::max(1.0, std::round(screen->logicalDotsPerInchY() / 96.0 * 4) / 4);
}

inline int pixels(int at96dpi) {
    return static_cast<int>(std::lround(at96dpi * scale()));
}

// A dialog's size cut to the available area of the screen it opens on (that of `near`, else the
// primary one), leaving room for its frame: on a small screen, or one that Qt's scaling makes
// small, its buttons stay on the screen.
inline QSize withinScreen(const QWidget* near, const QSize& wanted) {
    const QScreen* screen =
        near && near->screen() ? near->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return wanted;
    return wanted.boundedTo(screen->availableGeometry().size() * 0.95);
}

// A maximum width given for 96 dpi.
inline void capWidth(QWidget* widget, int at96dpi) {
    widget->setMaximumWidth(pixels(at96dpi));
}

} // namespace EditorStyle
