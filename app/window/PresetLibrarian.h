// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>

class LoopDrop;
class LooperHW;
class PanelDrag;
class PresetBox;
class QWidget;
struct EditorContext;

// Moving and copying presets from the window's panels: on a panel that has the focus, Alt+Up
// and Alt+Down move its preset one place, Ctrl+C copies its settings and Ctrl+V pastes them
// (every setting and the title, not the audio); a right click on a panel's title offers the
// same. A panel dragged by its title moves its preset (with Shift held, swaps two). A control that
// takes the keys itself (the title being typed, a spin box) keeps them.
class PresetLibrarian : public QObject {
    Q_OBJECT

  public:
    // `looper` is the model the window shows; `moved` shows the panels again in the model's
    // new order, the focus on the given preset's panel.
    PresetLibrarian(EditorContext& context, QWidget* window, std::function<LooperHW*()> looper,
                    std::function<void(int)> moved);

    void attach(PresetBox* box);
    // Moves at once, the panels made again; moveLater after the event being handled.
    void move(int from, int to);
    void moveLater(int from, int to);
    // Exchanges the two presets' places, as move does.
    void swap(int a, int b);
    void swapLater(int a, int b);
    void copy(int preset);
    // "Export All Loops…" (Ctrl+Shift+E).
    void exportAllLoops();
    void paste(int preset);
    // "Paste Preset" (Ctrl+Shift+V): settings, title and both loops of the copied preset,
    // after a question when recorded audio would be replaced.
    void pastePreset(int preset);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showMenu(PresetBox* box, const QPoint& at);
    // "Move To…" and "Swap With…": the other place asked for by number.
    void askPlace(int preset, bool swapping);
    // The preset whose panel holds the focus; -1 for none.
    int focusedPreset() const;
    void refused(const QString& title, const std::string& why);
    // The preset Ctrl+C copied, where it stands now.
    std::optional<int> copiedPreset() const;
    void showPreset(int preset);

    EditorContext& context_;
    QWidget* window_;
    std::function<LooperHW*()> looper_;
    std::function<void(int)> moved_;
    // The copied preset's first sector: a reorder between Copy and Paste keeps the source.
    std::optional<std::int64_t> copiedSlot_;
    PanelDrag* panelDrag_;
    LoopDrop* loopDrop_;
};
