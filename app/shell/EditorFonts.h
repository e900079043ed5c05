// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The family of the editor's text font, shipped under assets/: the main window, the panels and
// the questions the controller asks are set in it.
namespace EditorFonts {

inline const QString TEXT_FAMILY = QStringLiteral("Source Code Pro");

} // namespace EditorFonts
