// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PresetBox.h"

#include "DiskIO/system/Platform.h"
#include "app/shell/EditorContext.h"
#include "app/shell/HistoryMessages.h"
#include "app/shell/LController.h"
#include "app/shell/LooperConnection.h"
#include "history/CardEdit.h"
#include "model/LooperHW.h"
#include "model/Preset.h"
#include "ui/DamageMark.h"
#include "ui/EditorStyle.h"
#include "ui/LPresetAudioWidget.h"
#include "ui/LoadButton.h"
#include "ui/MeasureMidi.h"
#include "ui/OverviewScheduler.h"
#include "ui/PresetOverviews.h"
#include "ui/PresetSteps.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>

PresetBox::PresetBox(EditorContext& context, Preset* preset, QWidget* parent)
    : QWidget(parent), context(context), preset(preset) {
    const QString title = QString::fromStdString(preset->presetTitle);
    auto* layout = new QGridLayout(this);
    group = new QGroupBox(title.toUpper());
    group->setStyleSheet(EditorStyle::GREEN_TITLE + QStringLiteral("QGroupBox { border: 0px;}"));
    group->setFont(QFont(EditorStyle::TEXT_FAMILY, Platform::isMacOS() ? 18 : 12));
    layout->addWidget(group);

    auto* row = new QHBoxLayout(group);
    audioWidget = new LPresetAudioWidget(context, preset);
    audioWidget->setButtonsEnabled();
    row->addWidget(audioWidget);
    overviews = new PresetOverviews(preset);
    // The overviews follow what a load writes, without reading it back.
    context.connection.loopWriteWatcher = &OverviewScheduler::instance();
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
    if (!preset->editable())
        disableEditing();
}

void PresetBox::disableEditing() {
    measureMidi->setEnabled(false);
    eraseButton->setEnabled(false);
    if (!preset->damage)
        return;
    // Its header gave no loops to show: the mark takes the overviews' place.
    audioWidget->setEnabled(false);
    overviews->hide();
    damageMark = new DamageMark(*preset);
    static_cast<QHBoxLayout*>(group->layout())->insertWidget(1, damageMark, 1);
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
    // Return and Escape keep the audio: only a deliberate Yes erases.
    if (context.controller.ask(QStringLiteral("Erase %1").arg(title).toStdString(),
                               text.toStdString(), "Yes", "No")) {
        context.controller.eraseAudio(*preset);
        measureMidi->showModel();
        overviews->showModel();
    }
}
