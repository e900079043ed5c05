// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/PresetLibrarian.h"

#include "app/shell/EditorContext.h"
#include "app/shell/HistoryMessages.h"
#include "app/shell/LController.h"
#include "app/window/ExportAllLoops.h"
#include "app/window/LoopDrop.h"
#include "app/window/PanelDrag.h"
#include "app/window/PresetFileActions.h"
#include "audio/LoopPlayer.h"
#include "model/LoopCopy.h"
#include "model/LooperHW.h"
#include "model/Preset.h"
#include "model/PresetCopy.h"
#include "model/PresetOrder.h"
#include "ui/PresetBox.h"
#include "ui/PresetTitleEdit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QShortcut>
#include <QStatusBar>
#include <utility>

namespace {

// Swaps share this title with moves, so a refused swap is shown under it too.
const char* const MOVE_REFUSED = "Preset Not Moved";
// Titles refusals, and also the notice that a paste went through except for the multiplier.
const char* const PASTE_REFUSED = "Settings Not Pasted";
const char* const PRESET_PASTE_REFUSED = "Preset Not Pasted";
const char* const COPY_FIRST = "Copy a preset first (Ctrl+C on its panel)";

} // namespace

// The window is the QObject parent and so deletes this object. The looper function is kept and
// called again at each use, instead of keeping the pointer it returns, so a delayed action works
// on the model it gives at that moment.
PresetLibrarian::PresetLibrarian(EditorContext& context, QWidget* window,
                                 std::function<LooperHW*()> looper, std::function<void(int)> moved)
    : QObject(window), context_(context), window_(window), looper_(std::move(looper)),
      moved_(std::move(moved)) {
    // An empty line clears the status bar instead of showing a blank message. For a window that is
    // not a QMainWindow the line is dropped.
    const auto tell = [window](const QString& line) {
        if (auto* main = qobject_cast<QMainWindow*>(window))
            line.isEmpty() ? main->statusBar()->clearMessage()
                           : main->statusBar()->showMessage(line);
    };
    // A finished drag only queues its reorder through the two Later methods, so no panel is made
    // again while this callback is still running.
    panelDrag_ = new PanelDrag(
        window,
        [this](int from, int to, bool swapped) {
            swapped ? swapLater(from, to) : moveLater(from, to);
        },
        tell);
    // Pass the member here, not the parameter: the initializer list has already moved the
    // parameter's contents away.
    loopDrop_ = new LoopDrop(context, window, looper_, tell);
    // Window shortcuts: a focused button or box would take the arrow keys for itself.
    for (const auto& [keys, step] : {std::pair{"Alt+Up", -1}, std::pair{"Alt+Down", 1}}) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(keys)), window);
        connect(shortcut, &QShortcut::activated, this, [this, step = step] {
            const int n = focusedPreset();
            // Places run from 1 to size - 1, since entry 0 of Presets is not a place. With 4
            // entries, Alt+Down on preset 3 gives 4 and nothing happens. Without a focused panel n
            // is -1, which also ends here silently.
            const int to = n + step;
            if (n > 0 && to >= 1 && to < static_cast<int>(looper_()->Presets.size()))
                moveLater(n, to);
        });
    }
    auto* exportAll = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+E")), window);
    connect(exportAll, &QShortcut::activated, this, &PresetLibrarian::exportAllLoops);
}

void PresetLibrarian::exportAllLoops() {
    ExportAllLoops::run(context_, window_, *looper_());
}

void PresetLibrarian::askPlace(int preset, bool swapping) {
    const int last = static_cast<int>(looper_()->Presets.size()) - 1;
    bool ok = false;
    const int to = QInputDialog::getInt(
        window_, swapping ? tr("Swap With") : tr("Move To"),
        (swapping ? tr("Swap preset %1 with preset:") : tr("Move preset %1 to place:")).arg(preset),
        preset, 1, last, 1, &ok);
    // Cancelling, or accepting the preset's own number that the box starts with, changes nothing.
    if (!ok || to == preset)
        return;
    swapping ? swapLater(preset, to) : moveLater(preset, to);
}

// Climbs from the focused widget through its parents to the nearest panel, so focus on any control
// inside a panel counts as focus on that panel.
int PresetLibrarian::focusedPreset() const {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (auto* box = qobject_cast<PresetBox*>(w))
            return box->preset->presetNum;
    return -1;
}

void PresetLibrarian::attach(PresetBox* box) {
    // Keys the focused control leaves travel up to its panel.
    box->installEventFilter(this);
    // The title area is measured in the group box's coordinates, so right clicks on it have to be
    // caught on the group, not on the panel around it.
    box->group->installEventFilter(this);
    panelDrag_->attach(box);
    loopDrop_->attach(box);
}

void PresetLibrarian::refused(const QString& title, const std::string& why) {
    context_.controller.createPopup(title, QString::fromStdString(why));
}

void PresetLibrarian::moveLater(int from, int to) {
    // The panels are made again for the new order: never while one of them (or its menu) is
    // still handling the event that asked.
    QMetaObject::invokeMethod(
        this, [this, from, to] { move(from, to); }, Qt::QueuedConnection);
}

// Runs from the event loop when queued, so the model is fetched and the refusal checked here,
// against the state at that moment and not at the time of the key press.
void PresetLibrarian::move(int from, int to) {
    LooperHW& looper = *looper_();
    if (const std::string why = reorderRefusal(looper, from, to); !why.empty())
        return refused(MOVE_REFUSED, why);
    // Playback stops only once the move is allowed: a refused one leaves it running.
    LoopPlayer::instance()->stop();
    // The panels are shown again only if the model did change, and the focus follows the preset to
    // its new place.
    if (movePreset(looper, from, to))
        moved_(to);
}

// Queued for the same reason as moveLater: a swap makes the panels again too.
void PresetLibrarian::swapLater(int a, int b) {
    QMetaObject::invokeMethod(
        this, [this, a, b] { swap(a, b); }, Qt::QueuedConnection);
}

void PresetLibrarian::swap(int a, int b) {
    LooperHW& looper = *looper_();
    if (const std::string why = reorderRefusal(looper, a, b); !why.empty())
        return refused(MOVE_REFUSED, why);
    LoopPlayer::instance()->stop();
    // The preset that stood at a is now at b, so the focus goes with it.
    if (swapPresets(looper, a, b))
        moved_(b);
}

// No setting is copied here, only the slot's address is remembered. The paste reads the source as
// it is then, including edits made after Ctrl+C.
void PresetLibrarian::copy(int preset) {
    const LooperHW& looper = *looper_();
    const Preset& source = *looper.Presets.at(static_cast<std::size_t>(preset));
    // A preset without slot data leaves an earlier copy remembered.
    if (source.slotData)
        copiedSlot_ = (*source.slotData)["ThisAddress"].toInt();
}

// Turns the remembered address back into a preset number. If preset 3 was copied and then moved to
// place 5, this gives 5. Nothing comes back when no copy was made or no preset has that address
// now.
std::optional<int> PresetLibrarian::copiedPreset() const {
    if (copiedSlot_)
        for (const auto& p : looper_()->Presets)
            if (p->slotData && (*p->slotData)["ThisAddress"].toInt() == *copiedSlot_)
                return p->presetNum;
    return std::nullopt;
}

// Panels are searched for on each call and not cached, because a reorder replaces them.
void PresetLibrarian::showPreset(int preset) {
    for (PresetBox* box : window_->findChildren<PresetBox*>())
        if (box->preset->presetNum == preset)
            box->showModel();
}

void PresetLibrarian::paste(int preset) {
    LooperHW& looper = *looper_();
    const std::optional<int> from = copiedPreset();
    if (!from)
        return refused(PASTE_REFUSED, COPY_FIRST);
    if (const std::string why = copySettingsRefusal(looper, *from, preset); !why.empty())
        return refused(PASTE_REFUSED, why);
    const SettingsCopied copied = copySettings(looper, *from, preset);
    // The multiplier can be held back while the rest is written. The text then gives the reason
    // and says the other settings did go in, so it is not taken for a full refusal.
    if (copied.written && !copied.multiplierKept.empty())
        refused(PASTE_REFUSED, copied.multiplierKept + "; every other setting was pasted");
    showPreset(preset);
}

void PresetLibrarian::pastePreset(int preset) {
    LooperHW& looper = *looper_();
    const std::optional<int> from = copiedPreset();
    if (!from)
        return refused(PRESET_PASTE_REFUSED, COPY_FIRST);
    if (const std::string why = presetCopyRefusal(looper, *from, preset); !why.empty())
        return refused(PRESET_PASTE_REFUSED, why);
    const Preset& target = *looper.Presets.at(static_cast<std::size_t>(preset));
    const Preset& source = *looper.Presets.at(static_cast<std::size_t>(*from));
    // The question comes only when the copy would replace something, and after the refusals, so
    // nobody confirms a paste that cannot happen.
    if (presetCopyReplaces(looper, preset)) {
        // Both titles go into one arg call. With two chained calls, a title containing "%2" would
        // have that part replaced by the other title.
        const QString text =
            tr("Replace %1 with a copy of %2?\nIts settings, title and recorded loops go. ")
                .arg(QString::fromStdString(target.presetTitle),
                     QString::fromStdString(source.presetTitle)) +
            (looper.edits().keepsHistory() ? HistoryMessages::REPLACE_UNDO_HINT
                                           : tr("They cannot be brought back."));
        if (!context_.controller.ask(tr("Paste Preset").toStdString(), text.toStdString(), "Yes",
                                     "No"))
            return;
    }
    // Reached only after a yes or when no question was needed, so answering No leaves playback
    // running as well.
    LoopPlayer::instance()->stop();
    copyPreset(looper, *from, preset);
    showPreset(preset);
}

// Actions capture the preset number, not the panel, since a queued move may run after this panel
// is gone.
void PresetLibrarian::showMenu(PresetBox* box, const QPoint& at) {
    const int n = box->preset->presetNum;
    const int last = static_cast<int>(looper_()->Presets.size()) - 1;
    QMenu menu(window_);
    menu.setAccessibleName(QStringLiteral("Preset %1").arg(n));
    // The shortcut set here shows the keys beside the entry. With the menu closed, the same keys
    // arrive through the window's shortcuts and eventFilter.
    const auto add = [&](const QString& text, const QString& keys, bool enabled, auto action) {
        QAction* a = menu.addAction(text, this, action);
        a->setShortcut(QKeySequence(keys));
        a->setEnabled(enabled);
    };
    const bool editable = box->preset->editable();
    add(tr("Copy Settings"), QStringLiteral("Ctrl+C"), true, [this, n] { copy(n); });
    // Enabled as soon as a copy is remembered, without looking for its preset. paste does that
    // search and refuses if it finds none.
    add(tr("Paste Settings"), QStringLiteral("Ctrl+V"), editable && copiedSlot_.has_value(),
        [this, n] { paste(n); });
    add(tr("Paste Preset"), QStringLiteral("Ctrl+Shift+V"), editable && copiedSlot_.has_value(),
        [this, n] { pastePreset(n); });
    menu.addSeparator();
    // The ends of the list have no neighbour: with last = 3, preset 1 cannot go up and preset 3
    // cannot go down.
    add(tr("Move Up"), QStringLiteral("Alt+Up"), !looper_()->readOnly && n > 1,
        [this, n] { moveLater(n, n - 1); });
    add(tr("Move Down"), QStringLiteral("Alt+Down"), !looper_()->readOnly && n < last,
        [this, n] { moveLater(n, n + 1); });
    // The keyboard's way to any place, as a drag of the title (with Shift) does.
    add(tr("Move To\u2026"), QString(), !looper_()->readOnly && last > 1,
        [this, n] { askPlace(n, false); });
    add(tr("Swap With\u2026"), QString(), !looper_()->readOnly && last > 1,
        [this, n] { askPlace(n, true); });
    menu.addSeparator();
    add(tr("Export Preset\u2026"), QString(), true,
        [this, n] { PresetFileActions::exportPreset(context_, window_, *looper_(), n); });
    add(tr("Import Preset\u2026"), QString(), editable, [this, n] {
        if (PresetFileActions::importPreset(context_, window_, *looper_(), n))
            showPreset(n);
    });
    add(ExportAllLoops::TITLE + QStringLiteral("\u2026"), QStringLiteral("Ctrl+Shift+E"), true,
        [this] { exportAllLoops(); });
    // Blocks until the menu closes, so the menu can live on the stack. The chosen action runs
    // inside this call, while the panel's event is still being handled, which is why the moves are
    // queued.
    menu.exec(at);
}

// Sees events of both the panel and its group box. Returning true consumes the event; false lets
// it take its normal way.
bool PresetLibrarian::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu) {
        auto* group = qobject_cast<QGroupBox*>(watched);
        auto* box = group ? qobject_cast<PresetBox*>(group->parentWidget()) : nullptr;
        const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        if (box && box->titleEdit->titleArea().contains(menuEvent->pos())) {
            showMenu(box, menuEvent->globalPos());
            return true;
        }
        // The menu key (or Shift+F10) on a panel's control that has no menu of its own opens
        // the panel's, at its title.
        auto* panel = box ? box : qobject_cast<PresetBox*>(watched);
        if (panel && menuEvent->reason() == QContextMenuEvent::Keyboard) {
            showMenu(panel, panel->group->mapToGlobal(panel->titleEdit->titleArea().center()));
            return true;
        }
        // A right click outside the title is left to whatever lies under it.
        return false;
    }
    // A key seen on the group box fails this cast and passes on. It is handled when it reaches the
    // panel itself, so one press does not act twice.
    auto* box = qobject_cast<PresetBox*>(watched);
    if (!box || event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const int n = box->preset->presetNum;
    if (key->matches(QKeySequence::Copy))
        copy(n);
    else if (key->matches(QKeySequence::Paste))
        paste(n);
    else if (key->key() == Qt::Key_V &&
             key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier))
        pastePreset(n);
    else
        return false;
    return true;
}
