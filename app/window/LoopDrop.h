// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>

struct EditorContext;
class LoadButton;
class LooperHW;
class PanelDropMark;
class PresetBox;
class QDropEvent;
class QWidget;

// A loop copied from preset to preset on the card, word for word: a "Drag Me" button dragged
// onto another loop's "Drop Loop N Here" button copies the loop there (with Shift held, moves
// it, within its own preset), without conversion and without a volume. The drop place is
// framed while the drag is over it. From the keyboard, Ctrl+C (or Ctrl+X, to move) on a
// focused "Drag Me" button takes its loop and Ctrl+V on a focused "Drop Loop N Here" button
// puts it there. A drag from anywhere else (a file manager, another program) is left to the button:
// it loads the file.
class LoopDrop : public QObject {
    Q_OBJECT

  public:
    // `tell` shows a line in the window's status bar (empty to clear it).
    LoopDrop(EditorContext& context, QWidget* window, std::function<LooperHW*()> looper,
             std::function<void(const QString&)> tell);

    void attach(PresetBox* box);
    // Asks before a recorded loop is replaced, then copies (or moves); a refusal is shown.
    void copy(int from, int fromLoop, int to, int toLoop, bool move);
    // The text the status line shows while the drag is over a drop place.
    static QString describe(int from, int fromLoop, int to, int toLoop, bool move);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The loop a drag out of this window's "Drag Me" button carries: preset and loop.
    std::optional<std::pair<int, int>> draggedLoop(const QDropEvent* event) const;
    // The preset whose slot begins at the sector, where it stands now.
    std::optional<int> presetAt(std::int64_t slot) const;
    void showPresets(std::initializer_list<int> presets);

    EditorContext& context_;
    QWidget* window_;
    std::function<LooperHW*()> looper_;
    std::function<void(const QString&)> tell_;
    QPointer<PanelDropMark> mark_;
    // The copied loop: its slot's first sector, so that a reorder in between keeps it, its
    // loop number, and whether it was cut (a paste then moves it).
    struct Copied {
        std::int64_t slot;
        int loop;
        bool cut;
    };
    std::optional<Copied> copied_;
};
