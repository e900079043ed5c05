// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ToolHistory.h"

#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/system/Interruption.h"
#include "backup/BackupManifest.h"
#include "model/OutsideText.h"
#include "tools/CardTool.h"
#include "tools/LineProgress.h"

#include <CuebenchVersion.h>
#include <iostream>

HistoryOptions toolHistoryOptions() {
    HistoryOptions options;
    options.tool = toolName();
    return options;
}

std::unique_ptr<CardHistory> openCardHistory(LooperDisk& card) {
    try {
        auto history = std::make_unique<CardHistory>(card, toolHistoryOptions());
        history->setWaits(&toolEditHooks());
        return history;
    } catch (const HistoryError& e) {
        throw CardToolError(e.what());
    } catch (const BackupError& e) {
        throw CardToolError(std::string("The card's history cannot be found: ") + e.what());
    } catch (const LooperException& e) {
        throw CardToolError(std::string("The card's history cannot be found: ") + e.what());
    }
}

const char* toolName() {
    return "cuebench-card " CUEBENCH_VERSION;
}

namespace {

class ToolEditHooks : public EditHooks {
  public:
    bool keepWaiting(std::chrono::milliseconds waited) override;
    void doneWaiting() override { told_ = false; }
    void stepNotRecorded(const std::string& why) override;
    Progress* snapshotProgress() override { return &progress_; }

  private:
    bool told_ = false;
    LineProgress progress_;
};

} // namespace

bool ToolEditHooks::keepWaiting(std::chrono::milliseconds waited) {
    if (!told_ && waited >= std::chrono::seconds(1)) {
        std::cerr << WAITING_FOR_CARD << std::endl;
        told_ = true;
    }
    // SIGINT and SIGTERM give the change up: nothing of it is written yet.
    return !Interruption::requested();
}

void ToolEditHooks::stepNotRecorded(const std::string& why) {
    std::cerr << "cuebench-card: the change was made, but its step could not be recorded: "
              << escapedText(why) << std::endl;
}

EditHooks& toolEditHooks() {
    static ToolEditHooks hooks;
    return hooks;
}

void keepToolHistory(CardEditor& edits, bool noHistory) {
    if (noHistory) {
        edits.skipHistory();
        return;
    }
    edits.keepHistory(toolHistoryOptions());
    // A change cut off on this card while it went away is still to be put back: said before
    // anything else is changed, and how.
    try {
        if (CardHistory* history = edits.history())
            if (const std::optional<StepInfo> pending = history->putBackPending())
                std::cerr << "cuebench-card: step " << pending->id << ", " << pending->what
                          << ", failed part way while the card went away and is not yet put "
                             "back: `cuebench-card undo CARD "
                          << pending->id << "` finishes putting it back" << std::endl;
    } catch (const std::exception&) {
        // the change itself says what is wrong with the history
    }
}

void refusedChange(const EditRefused& refusal) {
    const bool snapshot = refusal.why == EditRefused::Why::NoSnapshot;
    // An interruption is the reason, whatever the refusal's own text says: neither another
    // program nor --no-history is the user's way on.
    if (Interruption::requested())
        throw Interruption::Interrupted(snapshot ? SNAPSHOT_INTERRUPTED : WAIT_INTERRUPTED);
    if (snapshot)
        throw snapshotRefused(refusal.what());
    throw CardToolError(refusal.what());
}

void stopIfRefused(CardEditor& edits) {
    if (const auto refusal = edits.takeRefusal())
        refusedChange(*refusal);
}

void addNoHistoryFlag(CLI::App* cmd, bool& off) {
    // The flag is bound by reference, so the caller's bool must live until the command line is
    // parsed.
    cmd->add_flag("--no-history", off,
                  "keep no snapshot in the card's history (this change cannot be undone)");
}

CardToolError snapshotRefused(const std::string& why) {
    return CardToolError(why + " (--no-history changes the card without keeping a snapshot)");
}
