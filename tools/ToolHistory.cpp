// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ToolHistory.h"

#include "DiskIO/format/DiskErrors.h"
#include "backup/BackupManifest.h"
#include "tools/CardTool.h"
#include "tools/TerminalBackupProgress.h"

#include <CuebenchVersion.h>

// Opens a card's history and wraps it for commands that write. Failures to open it become
// CardToolError, the error the commands report. ToolHistory holds the history, or nothing when
// switched off, and must be created before begin().
std::unique_ptr<CardHistory> openCardHistory(LooperDisk& card) {
    try {
        HistoryOptions options;
        options.tool = toolName();
        return std::make_unique<CardHistory>(card, options);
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

ToolHistory::ToolHistory(LooperDisk& card, bool off) {
    if (!off)
        history_ = openCardHistory(card);
}

ToolHistory::~ToolHistory() = default;

PendingStep ToolHistory::begin(const Change& change) {
    // Without a history the caller gets an empty step, so commands need no branch of their own for
    // --no-history.
    if (!history_)
        return {};
    TerminalBackupProgress progress;
    try {
        return history_->begin(change, progress);
    } catch (const HistoryError& e) {
        // Adds the hint about --no-history to the reason; exceptions of other types pass through.
        throw snapshotRefused(e.what());
    }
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
