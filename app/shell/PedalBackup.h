// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class LooperHW;
struct CheckedBackup;

// Backing the whole pedal up into one file and restoring such a file, from the window: the
// backup library's work (the same file `cuebench-card backup` writes) under a progress dialog,
// each ending in a read-back, and every failure told in a popup.
namespace PedalBackup {

// The device or image file of the card being edited; nothing when it is reached through the
// disk broker, whose device no file dialog offers.
std::optional<std::string> cardPath();

// Backs the card up into `path`. The file is written under a name of its own beside it, read
// back whole and compared with the card, and only then put in the place of `path` (a link is
// followed and the file it names replaced), so a failure leaves no file and an earlier backup
// of that name in place. True when the backup was written and verified.
bool backUp(const QString& path);

enum class RestoreOutcome {
    NotRestored, // refused, cancelled or nothing to change: the card was not written
    Restored,    // written and verified
    Failed,      // written, at least in part, but not verified
};
// Runs once the restore wrote to the card (done or failed), before the closing message, so
// that the window shows the card again under it; a null function does nothing.
using AfterWrite = std::function<void()>;

// Checks the backup through and against the card, asks with what would change (Yes goes on;
// Return and Escape keep the pedal as it is), then restores it and reads everything back.
RestoreOutcome restore(const QString& path, const AfterWrite& afterWrite);

// The question's text: the backup, its date and what it changes on the card, preset by preset
// (`differences` as the comparison with the card gave them).
QString restoreQuestion(const QString& path, const CheckedBackup& backup,
                        const std::vector<std::string>& differences);

// Builds the looper model again from the card, as start-up does, on the disk already open,
// and makes it the connection's; the old model is gone afterwards. Whatever showed it must
// let go of it first.
LooperHW* reloadLooper();

} // namespace PedalBackup
