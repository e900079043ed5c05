// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/TransferReporter.h"
#include "tools/LineProgress.h"
#include "tools/TerminalMessages.h"

#include <string>

namespace TerminalTransfer {
// The tool's progress line (titled) and messages (kept), made before the reporter over them.
struct Parts {
    LineProgress line{LineProgress::Title::Shown};
    TerminalMessages messages{TerminalMessages::Warnings::Kept};
};
} // namespace TerminalTransfer

// An audio transfer on the terminal: the tool's progress line and its messages, the warnings
// kept to say why a transfer failed in the one line that tells what was left undone.
class TerminalTransferReporter : private TerminalTransfer::Parts, public TransferReporter {
    using Parts = TerminalTransfer::Parts;

  public:
    TerminalTransferReporter() : TransferReporter(line, Parts::messages) {}
    // The warnings given so far, each a sentence, followed by `outcome`: one line.
    std::string withPopups(const std::string& outcome) {
        return Parts::messages.withWarnings(outcome);
    }
};
