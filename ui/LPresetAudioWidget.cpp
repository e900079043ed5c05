// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LPresetAudioWidget.h"

#include "app/shell/EditorContext.h"
#include "model/Preset.h"
#include "ui/EditorStyle.h"
#include "ui/LoadButton.h"
#include "ui/PlayButton.h"
#include "ui/PlaybackModes.h"
#include "ui/SaveButton.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Lays out one preset's loop controls in three groups side by side, for loading, saving and
// playing, with a button for each of the two loops. When a load button reports an access, the
// captions are set again and the states of the controls are worked out afresh from the preset. The
// preset is kept as a plain pointer and read at each such update, so it must outlive this widget.
QString loadText(int loop) {
    return QStringLiteral("Drop Loop %1 Here").arg(loop);
}
QString saveText(int loop) {
    return QStringLiteral("Drag Me For Loop %1").arg(loop);
}

} // namespace

LPresetAudioWidget::LPresetAudioWidget(EditorContext& context, Preset* preset, QWidget* parent)
    : QWidget(parent), preset(preset) {
    auto* layout = new QHBoxLayout(this);

    auto* loadGroup = new QGroupBox;
    auto* loads = new QVBoxLayout(loadGroup);
    toLoop1Load = new LoadButton(context, preset, 1, loadText(1), loadGroup);
    toLoop2Load = new LoadButton(context, preset, 2, loadText(2), loadGroup);
    for (LoadButton* button : {toLoop1Load, toLoop2Load}) {
        button->setFont(EditorStyle::textFont());
        connect(button, &LoadButton::accessed, this, &LPresetAudioWidget::updateAudioWidget);
        loads->addWidget(button);
    }

    auto* saveGroup = new QGroupBox;
    auto* saves = new QVBoxLayout(saveGroup);
    fromLoop1Save = new SaveButton(context, preset, 1, saveText(1), saveGroup);
    fromLoop1Save->setObjectName(QStringLiteral("fromLoop1Save"));
    fromLoop2Save = new SaveButton(context, preset, 2, saveText(2), saveGroup);
    fromLoop2Save->setObjectName(QStringLiteral("fromLoop2Save"));
    for (SaveButton* button : {fromLoop1Save, fromLoop2Save}) {
        button->setFont(EditorStyle::textFont());
        saves->addWidget(button);
    }

    auto* playGroup = new QGroupBox;
    // Play buttons fill the left column, one row per loop, and the playback modes sit at the top
    // right. The cell at row 1, column 1 stays free for placeBesideLoop2().
    plays_ = new QGridLayout(playGroup);
    playLoop1 = new PlayButton(context, preset, 1, playGroup);
    playLoop2 = new PlayButton(context, preset, 2, playGroup);
    plays_->addWidget(playLoop1, 0, 0);
    plays_->addWidget(playLoop2, 1, 0);
    playbackModes = new PlaybackModes(context, preset, playGroup);
    plays_->addWidget(playbackModes, 0, 1);

    // The play group gets no cap, so it can take the width the other two leave.
    EditorStyle::capWidth(loadGroup, 170);
    EditorStyle::capWidth(saveGroup, 190);
    layout->addWidget(loadGroup);
    layout->addWidget(saveGroup);
    layout->addWidget(playGroup);
}

void LPresetAudioWidget::setButtonsEnabled() {
    // A card open read-only, or a damaged preset, takes no load; its loops still play and save.
    toLoop1Load->setEnabled(preset->editable());
    // loopRec counts from 0, so loopRec[0] stands for loop 1: loop 2 can be loaded only once loop
    // 1 is recorded. With loop 1 alone recorded on an editable preset, both loads and the first
    // save are on and the second save is off.
    toLoop2Load->setEnabled(preset->editable() && preset->loopRec[0]);
    fromLoop1Save->setEnabled(preset->loopRec[0]);
    fromLoop2Save->setEnabled(preset->loopRec[1]);
    playLoop1->refresh();
    playLoop2->refresh();
    playbackModes->refresh();
}

void LPresetAudioWidget::updateAudioWidget() {
    // Whatever text a load button showed meanwhile is replaced by the caption the constructor gave
    // it.
    toLoop1Load->setText(loadText(1));
    toLoop2Load->setText(loadText(2));
    setButtonsEnabled();
}

void LPresetAudioWidget::placeBesideLoop2(QWidget* control) {
    // The grid makes the control a child of the play group, which then owns it.
    plays_->addWidget(control, 1, 1);
}
