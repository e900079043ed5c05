// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class LooperDisk;
class Progress;
class WaitHooks;
class WrittenWords;
struct Member;

// The history of one card: before every change the editor or cuebench-card makes, a snapshot
// of what the change will overwrite, kept in the user's data folder so that the change can be
// undone later, by either program, after the card was unplugged or the program closed.

// Why a snapshot could not be taken, or a step not undone or redone: one line for the user.
// When a snapshot fails the change must not be made.
class HistoryError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What a step changes. Presets are numbered as on the card (slot numbers; 0 is the blank
// canvas, whose settings are also kept in the superblock).
inline constexpr int WHOLE_CARD = -1;      // a restore of the whole card
inline constexpr int GLOBAL_SETTINGS = -2; // the superblock alone
// The order of the presets: a move or swap, which changes the slot table alone. Every preset
// number changes meaning with it, so it counts as later than any step over any preset.
inline constexpr int SLOT_ORDER = -3;

struct Change {
    int preset = WHOLE_CARD;
    // What the step does, as the history lists it: "Erase Preset 1", "Title: Verse".
    std::string what;
    // A setting's change: its name and its values before and after. The history lists it as
    // "Measures: 0 → 12"; `what` may stay empty then.
    std::string setting;
    std::string from;
    std::string to;
    // 1 or 2 when the change loads audio into that loop: the loop's base layer is kept too, as
    // far as the header's Length reaches (also after an erase, which keeps the Length).
    std::optional<int> loadsLoop;
    // Presets whose slot headers the change writes besides `preset`'s (a loop moved from one
    // preset to another empties its source): their headers are kept in the snapshot, given back
    // by undo, and the step counts as a step over each of them.
    std::vector<int> alsoPresets;
    // The words the load writes, when known (SnapshotAudio knows them): the snapshot then
    // covers them too, so that an undo gives the layer back byte for byte.
    std::uint64_t loadsWords = 0;
    // Audio the change writes besides a load's (a restore: the backup's layers); what the card
    // holds there now is kept too, also where no header reaches it any more (an erased loop,
    // whose erase can still be undone).
    struct Stretch {
        int preset = 0;
        int loop = 1;                  // 1 or 2
        int layer = 1;                 // 1 to 3
        std::uint64_t firstSector = 0; // in partition sectors
        std::uint64_t sectors = 0;
    };
    std::vector<Stretch> overwrites;
    // True for a keystroke that continues typing into the same box: when the newest step is of
    // the same preset and setting, was made a short time ago and the card still holds what it
    // left behind, this change joins it (its `from` stays, its `to` becomes this one's) and no
    // new snapshot is taken.
    bool continues = false;
};

// One step of a card's history, as the History window and `cuebench-card history` list it.
struct StepInfo {
    int id = 0;           // counts up from 1 for the card, never reused
    std::time_t time = 0; // when the change was made (the last keystroke of a coalesced run)
    int preset = WHOLE_CARD;
    std::string what; // "Measures: 0 → 12"
    bool undone = false;
    // Its record cannot be read (`what` says why): it is neither undone nor passed over.
    bool damaged = false;
    // An undo or redo of it was stopped part way: its preset holds a mixture of before and
    // after until the undo or redo is run again.
    bool stoppedPartWay = false;
    std::uint64_t bytes = 0; // what the step's snapshots take in the history folder
};

// What undoing or redoing a step would overwrite that the step did not write: empty when the
// card still holds the state the step left behind (for a redo: the state before it), so it
// can go on without a question; otherwise one line per piece ("the settings of preset 3",
// "the audio of preset 3 loop 1 (layer 1)", "step 7, Load take.wav into loop 1, undone with it")
// for the caller to ask about.
struct UndoCheck {
    StepInfo step;
    std::vector<std::string> wouldBeLost;
};

// What an undo or redo may overwrite that its step did not write. The check comes before the
// user is asked, the undo after, under the card's lock: another program may change the card or
// its history in between, and what the user agreed to must still be what is overwritten.
enum class LossAllowed {
    None,      // nothing: the card must hold what the step left behind
    AsChecked, // exactly what the check listed and the user agreed to
    Any,       // whatever changed since (--yes)
};

struct HistoryOptions {
    // The folder that holds every card's history; historyRoot() when empty.
    std::string root;
    // Program and version that writes the snapshots, as backups name it.
    std::string tool = "cuebench";
    // Keystrokes closer than this form one step.
    int coalesceSeconds = 3;
};

inline constexpr std::uint64_t DEFAULT_HISTORY_LIMIT = 2ull << 30; // bytes per card

// A change under way: made by CardHistory::begin before the write, finished after it.
class PendingStep {
  public:
    PendingStep();
    ~PendingStep(); // unfinished: recorded as finish() would, errors dropped
    PendingStep(PendingStep&&) noexcept;
    PendingStep& operator=(PendingStep&&) noexcept;
    // Records the state the write left behind (the header and a hash of the audio it wrote).
    // A write that changed nothing leaves no step. Call it after the write, also when the write
    // failed part way: whatever reached the card can then be undone. With the words a load
    // wrote, its layer's state is taken from them (checked against the card by a sample).
    // With pieces the change read back from the card after its write, under the same lock (a
    // restore's comparison), their hashes are taken from there rather than read a second time.
    void finish(const WrittenWords* written = nullptr,
                const std::vector<Member>* readBack = nullptr);
    // The step was not made at all (nothing was written): its snapshot is dropped.
    void cancel();
    // The write failed part way: puts back what the snapshot holds of the step's target,
    // writing only what the card does not hold already, reads it back and drops the step.
    // False when the step has no snapshot of its own (a coalesced keystroke). HistoryError,
    // BackupError or the card's own error when the card could not be put back (a card that
    // went away): the step then stays, unfinished, with its snapshot.
    bool rollBack(Progress& progress);
    // True when no snapshot was taken (a history that is off, or a coalesced keystroke).
    bool empty() const;

    struct State;

  private:
    friend class CardHistory;
    std::unique_ptr<State> state_;
};

class CardHistory {
  public:
    // The history of this card, in root/<card id>/ (made when the first step is saved).
    // BackupError or LooperException when the card's superblock or slot table cannot be read.
    CardHistory(LooperDisk& card, HistoryOptions options = {});
    ~CardHistory();
    CardHistory(const CardHistory&) = delete;
    CardHistory& operator=(const CardHistory&) = delete;

    const std::string& cardId() const;
    // False when nothing tells this card from another of its layout (see identifyCard): its
    // steps are then undone and redone only onto exactly the state they left.
    bool cardCertain() const;
    const std::string& folder() const;
    // How a step waits while another program holds the history (its folder's lock, always
    // taken after the card's): as long as it takes, silently, unless the program says. A wait
    // given up is an EditRefused (GaveUpWaiting) of whatever was asked.
    void setWaits(WaitHooks* waits);

    // Takes the snapshot, written and read back, before the write the change describes.
    // HistoryError naming the folder and why (disk full, folder not writable) when it cannot:
    // then the change must not be made. A new step drops the steps undone before it, and the
    // oldest steps go while the history is larger than its limit.
    PendingStep begin(const Change& change);
    // The same with the snapshot's progress (a load's audio, a whole card) shown.
    PendingStep begin(const Change& change, Progress& progress);

    // Every step, newest first.
    std::vector<StepInfo> steps() const;
    // The step an undo would take back and the step a redo would make again, without reading
    // the card: nothing when there is none. HistoryError when a damaged record stands before it.
    std::optional<StepInfo> nextUndo() const;
    std::optional<StepInfo> nextRedo() const;
    // The newest step not undone, or the step with this id.
    UndoCheck checkUndo(std::optional<int> step = std::nullopt) const;
    // Writes back what the step overwrote, audio first, header last, and reads it back. The
    // card's state before the undo is kept first, for redo. An older step is undone after the
    // later steps that changed the same preset (or the whole card), newest first, so that its
    // snapshot goes back over the very state it was taken of; the check lists those steps.
    // The step undone is the one `checked` names. HistoryError, with nothing written, when
    // something would be lost that `allowed` does not allow (for AsChecked: when the step or
    // what it would replace is no longer what was checked), or when the step is undone. The
    // result's preset is what was written: the whole card when a whole-card step was among
    // those undone.
    StepInfo undo(const UndoCheck& checked, LossAllowed allowed, Progress& progress);
    // The step undone last.
    UndoCheck checkRedo() const;
    StepInfo redo(const UndoCheck& checked, LossAllowed allowed, Progress& progress);

    // A change whose write failed part way on a card that went away before it could be put
    // back: its step, whose snapshot is still to be put back; nothing when there is none.
    std::optional<StepInfo> putBackPending() const;
    // Puts that step's snapshot back (writing only what differs), reads it back and drops the
    // step. The step put back.
    StepInfo finishPuttingBack(int id, Progress& progress);

    // What the history takes in its folder, and what it may take (oldest steps go first).
    std::uint64_t bytesUsed() const;
    std::uint64_t limit() const;
    // Kept with the history, for every program that writes it.
    void setLimit(std::uint64_t bytes);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};
