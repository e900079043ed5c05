#pragma once

#include <QFont>
#include <QString>

// The editor's type faces and colours, shared by the main window and the preset panels.
namespace EditorStyle {

// Font families provided by the fonts shipped under assets/.
inline const QString TEXT_FAMILY = QStringLiteral("Source Code Pro");
inline const QString TITLE_FAMILY = QStringLiteral("Aero");

// Green group titles on the dark background.
inline const QString GREEN_TITLE = QStringLiteral("QGroupBox:title {color: #91CA64;}");

// The text face at the default size.
inline QFont textFont() {
    return QFont(TEXT_FAMILY);
}

} // namespace EditorStyle
