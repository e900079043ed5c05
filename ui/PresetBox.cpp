// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PresetBox.h"

#include "DiskIO/system/Platform.h"
#include "app/shell/HistoryMessages.h"
#include "app/shell/LController.h"
#include "history/CardEdit.h"
#include "model/LooperHW.h"
#include "model/Preset.h"
#include "ui/EditorStyle.h"
#include "ui/LPresetAudioWidget.h"
#include "ui/LoadButton.h"
#include "ui/MeasureMidi.h"
#include "ui/PresetOverviews.h"
#include "ui/PresetSteps.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>

PresetBox::PresetBox(Preset* preset, QWidget* parent) : QWidget(parent), preset(preset) {
    const QString title = QString::fromStdString(preset->presetTitle);
    auto* layout = new QGridLayout(this);
    group = new QGroupBox(title.toUpper());
    group->setStyleSheet(EditorStyle::GREEN_TITLE + QStringLiteral("QGroupBox { border: 0px;}"));
    group->setFont(QFont(EditorStyle::TEXT_FAMILY, Platform::isMacOS() ? 18 : 12));
    layout->addWidget(group);

    auto* row = new QHBoxLayout(group);
    audioWidget = new LPresetAudioWidget(preset);
    audioWidget->setButtonsEnabled();
    row->addWidget(audioWidget);
    overviews = new PresetOverviews(preset);
    row->addWidget(overviews);
    measureMidi = new MeasureMidi(preset);
    row->addWidget(measureMidi);
    EditorStyle::capWidth(measureMidi, 350);
    eraseButton = new QPushButton(QStringLiteral("Erase Audio %1").arg(preset->presetNum));
    eraseButton->setFont(EditorStyle::textFont());
    row->addWidget(eraseButton);
    EditorStyle::capWidth(eraseButton, 130);
    // Erase first, then refresh the audio buttons, also after a cancelled erase.
    connect(eraseButton, &QPushButton::clicked, this, &PresetBox::erasePresetAudio);
    connect(eraseButton, &QPushButton::clicked, audioWidget,
            &LPresetAudioWidget::updateAudioWidget);
    // A load changes what the card holds too.
    for (LoadButton* load : {audioWidget->toLoop1Load, audioWidget->toLoop2Load})
        connect(load, &LoadButton::accessed, this, &PresetBox::showModel);
}

void PresetBox::showModel() {
    measureMidi->showModel();
    audioWidget->updateAudioWidget();
    overviews->showModel();
}

void PresetBox::erasePresetAudio() {
    const QString title = QString::fromStdString(preset->presetTitle);
    QString text = QStringLiteral("THIS CANNOT BE UNDONE!\nERASE %1?").arg(title);
    // The erase can be undone when the card's edits keep snapshots.
    if (preset->parent->edits().keepsHistory())
        text += "\n\n" + HistoryMessages::ERASE_UNDO_HINT;
    QMessageBox question(QMessageBox::Warning, QStringLiteral("Erase %1").arg(title), text,
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setFont(EditorStyle::textFont());
    // Return and Escape keep the audio: only a deliberate Yes erases.
    question.setDefaultButton(QMessageBox::No);
    question.setEscapeButton(QMessageBox::No);
    if (question.exec() == QMessageBox::Yes) {
        controller.eraseAudio(*preset);
        measureMidi->showModel();
        overviews->showModel();
    }
}
