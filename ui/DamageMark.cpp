// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DamageMark.h"

#include "model/Preset.h"
#include "ui/EditorStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the warning as a column, with the message on top and the two restore buttons in a row
// below it. The preset is read only here, for the tooltip, and no reference to it is kept, so the
// text does not follow later changes to the preset.
DamageMark::DamageMark(const Preset& preset, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("damageMark"));
    auto* column = new QVBoxLayout(this);
    text = new QLabel(QStringLiteral("DAMAGED: the settings of this preset on the card cannot be "
                                     "read. Nothing of it is written until it is restored."));
    text->setWordWrap(true);
    text->setFont(EditorStyle::textFont());
    text->setStyleSheet(QStringLiteral("color: #FF6B5E; font-weight: bold;"));
    // What `check` says, for whoever helps mend it.
    text->setToolTip(QString::fromStdString(preset.damage.value_or("")));
    column->addWidget(text);
    // Made without a parent: addLayout() below hands it to the column, and that also makes its
    // buttons children of this widget.
    auto* buttons = new QHBoxLayout;
    fromHistoryButton = new QPushButton(QStringLiteral("Restore from History…"));
    fromBackupButton = new QPushButton(QStringLiteral("Restore from Backup…"));
    for (QPushButton* button : {fromHistoryButton, fromBackupButton}) {
        button->setFont(EditorStyle::textFont());
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
}
