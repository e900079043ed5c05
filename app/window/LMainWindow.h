// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>
#include <cstddef>
#include <string>

class HeaderControls;
struct EditorContext;
class LooperHW;
class PresetLibrarian;
class QLabel;
class QScrollArea;
class QShortcut;
class QVBoxLayout;

// The editor's one window: the maker's logo and the product's name, one panel per preset
// from 1 up in a scrolling column, and the firmware version in the status bar. Closing it
// releases the looper's disk.
class LMainWindow : public QMainWindow {
    Q_OBJECT

  public:
    // Builds and shows the window.
    LMainWindow(EditorContext& context, LooperHW* looper);
    // Over the application's own context.
    explicit LMainWindow(LooperHW* looper);
    // Before the application object exists: Qt's high-dpi scaling, so that the window keeps
    // its proportions and its pictures stay sharp on a dense screen.
    static void prepareApplication();

    void initUI();
    void createCentralWidget();
    // The popup with the last error code and the mirror shuffle the model read at loading.
    void displayErrorCodes();
    // "Back Up Pedal…" (Ctrl+B) and "Restore Pedal…"; after a restore wrote to the card the
    // model and the panels are built again from it.
    void backUpPedal();
    void restorePedal();
    // One panel per preset from 1 up, made afresh for the model the window shows.
    void showPresetPanels();
    // Ctrl+Z, Ctrl+Shift+Z and the "History" window (Ctrl+H): the card's steps undone and
    // redone, and what they wrote shown again from the card.
    void undoStep();
    void redoStep();
    void showHistory();
    // "Pedal Settings" (Ctrl+,): the blank canvas, the global settings, the card's layout.
    void showPedalSettings();

    EditorContext& context;
    LooperHW* looper;
    QLabel* logoLabel = nullptr;
    QLabel* productLabel = nullptr;
    QShortcut* closeShortcut = nullptr;
    QShortcut* errorCodesShortcut = nullptr;
    HeaderControls* headerControls = nullptr;
    QScrollArea* presetScroll = nullptr;
    QShortcut* undoShortcut = nullptr;
    QShortcut* redoShortcut = nullptr;
    QShortcut* historyShortcut = nullptr;
    QShortcut* backUpShortcut = nullptr;
    QShortcut* restoreShortcut = nullptr;
    QShortcut* pedalSettingsShortcut = nullptr;
    // Under the header: why nothing can be changed (a read-only card, a damaged slot table).
    QLabel* editingDisabledLine = nullptr;
    QString versionLine_;
    bool undoStatePending_ = false;
    bool writable_ = false;

  protected:
    // The window's shortcuts work wherever the focus is: a spin box's line edit would
    // otherwise take Ctrl+E as the end of its line.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Another program (cuebench-card) may have made or undone steps meanwhile.
    bool event(QEvent* event) override;
    // Closes the disk of the looper being edited (once), then lets the window close.
    void closeEvent(QCloseEvent* event) override;

  private:
    // The safety net's buttons and their shortcuts.
    void connectHeaderControls();
    // Shows the card again after a step was undone or redone: the preset's panel, or every
    // panel after a change of the whole card or its global settings. False when the card
    // could not be read.
    void showStepUndone(int preset);
    void reloadPanels();
    // The panels in the model's new order after a preset moved, the focus on its panel.
    void showMoved(int preset);
    // The line why editing is disabled, and the safety net's controls that would write, as the
    // model being shown allows them.
    void showEditingState();
    // Undo and Redo as the history and the card allow them; read once the events waiting are
    // handled, so that a transaction ending inside a reload reads no model half made.
    void showUndoState();
    void showUndoStateSoon();
    // A line in the status bar for a while; the firmware's version comes back after it.
    void tell(const QString& line);
    // The starting place and size (x 100, y 200, 1010 x 800) when they fit the screen's
    // available area, else the same size cut to the area and the window moved onto it.
    void placeOnScreen();

    // Panels for presets `from` on, at most `count` of them now; the next ones after the
    // events that are waiting.
    void addPresetPanels(QVBoxLayout* panels, std::size_t from, std::size_t count);

    // More than a first screen shows, at 96 dpi on a tall screen.
    static constexpr std::size_t FIRST_SCREEN_PANELS = 8;
    // Panels built between two looks at the events: a few milliseconds.
    static constexpr std::size_t LATER_PANELS_PER_TURN = 4;

    PresetLibrarian* librarian_ = nullptr;
    bool diskClosed_ = false;
    std::string shownPanels_; // their preset numbers, for the diagnostic line
};
