// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/LoopDrop.h"

#include "app/shell/EditorContext.h"
#include "app/shell/LController.h"
#include "app/window/PanelDropMark.h"
#include "audio/LoopPlayer.h"
#include "model/LoopCopy.h"
#include "model/LooperHW.h"
#include "model/Preset.h"
#include "ui/LPresetAudioWidget.h"
#include "ui/LoadButton.h"
#include "ui/LoopDragData.h"
#include "ui/PresetBox.h"
#include "ui/SaveButton.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <utility>

namespace {

// Carries recorded loops from preset to preset, by drag or by keyboard, through an event filter
// that attach puts on a panel's load and save buttons. A loop in transit is named by its slot's
// sector, and presetAt turns that back into the preset's present number when it arrives. Both
// routes end in copy, which checks for a refusal, asks before replacing, stops playback, writes,
// and then redraws the panels concerned. Drop and paste only queue that call, so it runs from the
// event loop once the event itself has been dealt with.
QString refusalTitle(bool move) {
    return move ? QStringLiteral("Loop Not Moved") : QStringLiteral("Loop Not Copied");
}

} // namespace

// The window is also the QObject parent, so this object is deleted with it. The looper is asked
// for at each use instead of being kept as a pointer here.
LoopDrop::LoopDrop(EditorContext& context, QWidget* window, std::function<LooperHW*()> looper,
                   std::function<void(const QString&)> tell)
    : QObject(window), context_(context), window_(window), looper_(std::move(looper)),
      tell_(std::move(tell)) {}

// The arguments come preset first, the text loop first: describe(3, 1, 5, 2, false) reads "copy
// loop 1 of preset 3 to loop 2 of preset 5".
QString LoopDrop::describe(int from, int fromLoop, int to, int toLoop, bool move) {
    return (move ? tr("Release: move loop %1 of preset %2 to loop %3 of preset %4")
                 : tr("Release: copy loop %1 of preset %2 to loop %3 of preset %4 (Shift: move)"))
        .arg(fromLoop)
        .arg(from)
        .arg(toLoop)
        .arg(to);
}

void LoopDrop::attach(PresetBox* box) {
    LPresetAudioWidget* audio = box->audioWidget;
    for (QWidget* button :
         {static_cast<QWidget*>(audio->toLoop1Load), static_cast<QWidget*>(audio->toLoop2Load),
          static_cast<QWidget*>(audio->fromLoop1Save), static_cast<QWidget*>(audio->fromLoop2Save)})
        button->installEventFilter(this);
    for (SaveButton* save : {audio->fromLoop1Save, audio->fromLoop2Save})
        save->setAccessibleDescription(
            tr("Drag onto another loop's Drop Loop button to copy loop %1 there (Shift moves "
               "it), or out of the window to save it; Ctrl+C copies it, Ctrl+X moves it, Space "
               "saves it")
                .arg(save->loopNum));
}

std::optional<std::pair<int, int>> LoopDrop::draggedLoop(const QDropEvent* event) const {
    const std::optional<LoopDragData::Loop> loop = LoopDragData::take(*event->mimeData());
    if (!loop)
        return std::nullopt;
    // A sector that matches no preset gives nullopt, which eventFilter treats like a foreign drag
    // and leaves to the button.
    const std::optional<int> preset = presetAt(loop->slot);
    if (!preset)
        return std::nullopt;
    return std::pair{*preset, loop->loop};
}

std::optional<int> LoopDrop::presetAt(std::int64_t slot) const {
    // A linear search in which presets without slot data are skipped, so they can be neither found
    // nor dereferenced.
    for (const auto& p : looper_()->Presets)
        if (p->slotData && (*p->slotData)["ThisAddress"].toInt() == slot)
            return p->presetNum;
    return std::nullopt;
}

void LoopDrop::showPresets(std::initializer_list<int> presets) {
    for (PresetBox* box : window_->findChildren<PresetBox*>())
        for (int n : presets)
            if (box->preset->presetNum == n)
                box->showModel();
}

void LoopDrop::copy(int from, int fromLoop, int to, int toLoop, bool move) {
    LooperHW& looper = *looper_();
    // An empty string means the copy is allowed. This check comes before the question, so the user
    // is not asked about a copy that would then be refused.
    if (const std::string why = loopCopyRefusal(looper, from, fromLoop, to, toLoop, move);
        !why.empty()) {
        context_.controller.createPopup(refusalTitle(move), QString::fromStdString(why));
        return;
    }
    // The question asked before any recorded loop is replaced, as a load asks it.
    for (LoadButton* target : window_->findChildren<LoadButton*>())
        if (target->preset->presetNum == to && target->loopNum == toLoop && !target->mayReplace())
            return;
    LoopPlayer::instance()->stop();
    copyLoop(looper, from, fromLoop, to, toLoop, move);
    showPresets({from, to});
}

bool LoopDrop::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Copy and cut are taken on a save button only; on a load button the same keys fall
        // through to the paste check and are passed on.
        if (auto* save = qobject_cast<SaveButton*>(watched);
            save && (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut))) {
            const bool cut = key->matches(QKeySequence::Cut);
            if (save->preset->slotData)
                copied_ =
                    Copied{(*save->preset->slotData)["ThisAddress"].toInt(), save->loopNum, cut};
            tell_((cut ? tr("Loop %1 of preset %2 cut: Ctrl+V on a Drop Loop button of its "
                            "preset moves it there")
                       : tr("Loop %1 of preset %2 copied: Ctrl+V on a Drop Loop button puts it "
                            "there"))
                      .arg(save->loopNum)
                      .arg(save->preset->presetNum));
            return true;
        }
        auto* load = qobject_cast<LoadButton*>(watched);
        // With nothing copied yet, the key goes on to the button as if this filter were not there.
        if (!load || !copied_ || !key->matches(QKeySequence::Paste))
            return false;
        if (const std::optional<int> from = presetAt(copied_->slot)) {
            // Plain values are taken now, so the queued call depends neither on the button nor on
            // what copied_ holds by then.
            const int fromLoop = copied_->loop, to = load->preset->presetNum,
                      toLoop = load->loopNum;
            const bool move = copied_->cut;
            QMetaObject::invokeMethod(
                this, [=, this] { copy(*from, fromLoop, to, toLoop, move); }, Qt::QueuedConnection);
        }
        // The key is used up even when the copied slot is no longer found and nothing is queued.
        return true;
    }
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave &&
        type != QEvent::Drop)
        return false;
    auto* load = qobject_cast<LoadButton*>(watched);
    if (!load)
        return false;
    // This must be settled before the cast below: a drag-leave event is not a QDropEvent, while
    // enter and move events derive from it.
    if (type == QEvent::DragLeave) {
        delete mark_;
        tell_(QString());
        return false;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    const auto loop = draggedLoop(drop);
    if (!loop)
        return false; // a file: the button loads it
    const bool move = drop->proposedAction() == Qt::MoveAction;
    const int to = load->preset->presetNum;
    if (type != QEvent::Drop) {
        drop->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
        drop->accept();
        // The mark is made on the first event over a button and kept until leave or drop. It
        // shares the button's parent, so the button's geometry() fits it unconverted.
        if (!mark_)
            mark_ = new PanelDropMark(load->parentWidget());
        mark_->showFrame(load->geometry());
        tell_(describe(loop->first, loop->second, to, load->loopNum, move));
        return true;
    }
    // Deleting through the QPointer also clears it, so the next drag makes a new mark; a null one
    // is harmless here.
    delete mark_;
    tell_(QString());
    drop->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
    drop->accept();
    // Once the drag is over and its button let go: the question and the copy come after.
    const int toLoop = load->loopNum;
    QMetaObject::invokeMethod(
        this, [=, this] { copy(loop->first, loop->second, to, toLoop, move); },
        Qt::QueuedConnection);
    return true;
}
