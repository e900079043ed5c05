// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/PedalBackup.h"

#include "DiskIO/device/CardOverwrite.h"
#include "DiskIO/device/PhysicalDisk.h"
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/system/Diagnostics.h"
#include "DiskIO/system/FollowLinks.h"
#include "app/shell/CardReadMessage.h"
#include "app/shell/DialogProgress.h"
#include "app/shell/EditorHistory.h"
#include "app/shell/HistoryMessages.h"
#include "app/shell/LController.h"
#include "app/shell/LooperConnection.h"
#include "app/shell/PedalMessages.h"
#include "backup/BackupSummary.h"
#include "backup/CardBackup.h"
#include "history/RestoreChange.h"
#include "model/LooperHW.h"
#include "model/Preset.h"

#include <CuebenchVersion.h>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>
#include <map>
#include <set>

using namespace PedalMessages;

namespace PedalBackup {
namespace {

// Writes the edited card into a backup file, puts such a file back onto the card, and rebuilds the
// looper model on the open disk. backUp fills a PendingBackup, checks it and compares it with the
// card before committing it. restore checks the file and compares first, asks with the text from
// restoreQuestion, then writes within one history step and compares again. Both reach the disk
// through card(), so a looper must be selected. Exceptions thrown during the backup library's work
// are turned into a popup and a return value.
const char* const TOOL = "cuebench " CUEBENCH_VERSION;

// The disk belongs to the current model, so the reference is good only as long as that model keeps
// it; reloadLooper moves the disk out. Call this again rather than storing the result.
LooperDisk& card() {
    return *connection.looper->looperData;
}

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

std::uint64_t cardBytes() {
    return card().OurDisk().getSize();
}

// A backup being written: a name of its own beside the target, removed unless it is put in
// the target's place.
class PendingBackup {
  public:
    // The name is built on the target's full path, so the file lies in the same directory and the
    // rename in commit stays on one file system. For /a/pedal.bak it is /a/pedal.bak.partial- and
    // six characters that make it unique.
    explicit PendingBackup(const std::string& target)
        : target_(target), file_(QString::fromStdString(target) + ".partial-XXXXXX") {
        if (!file_.open())
            throw BackupError("Could not create a file beside " + target + ": " +
                              file_.errorString().toStdString());
        // Closing keeps the file and its name, so writeBackup can open it by path; the destructor
        // still removes it.
        file_.close();
    }
    std::string path() const { return file_.fileName().toStdString(); }
    // The replaced file's permissions, or the usual ones for a new file.
    void commit() {
        const QString target = QString::fromStdString(target_);
        const QFileInfo old(target);
        // A temporary file is created for its owner alone, so without this step a new backup could
        // not be read by others. The default set is rw-r--r--, and it is applied before the rename
        // so that the target does not appear with the narrower permissions first.
        const auto permissions = old.exists()
                                     ? old.permissions()
                                     : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                           QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
        QFile::setPermissions(file_.fileName(), permissions);
        std::error_code error;
        // Replaces an earlier backup only now, when the new one is complete. On an error the throw
        // leaves auto-remove on, so the partial file is still deleted.
        std::filesystem::rename(path(), target_, error);
        if (error)
            throw BackupError("Could not put the backup in the place of " + target_ + ": " +
                              error.message());
        file_.setAutoRemove(false);
    }

  private:
    std::string target_;
    QTemporaryFile file_;
};

} // namespace

std::optional<std::string> cardPath() {
    if (const auto* disk = dynamic_cast<const PhysicalDisk*>(&card().OurDisk()))
        return disk->DrivePath;
    return std::nullopt;
}

bool backUp(const QString& chosen) {
    const std::string path = chosen.toStdString();
    // Returns false so that a caller can show the popup and leave in one statement. The popup
    // names the path as chosen, even when a link leads elsewhere.
    const auto fail = [&](const std::string& reason) {
        controller.createPopup(BACK_UP_FAILED,
                               text("The pedal was not backed up into " + path + ":\n" + reason));
        return false;
    };
    // Asked before any file is created. A card that is not a PhysicalDisk has no path to compare
    // with, so the question is skipped for it.
    if (const auto card = cardPath())
        if (auto refusal = cardOverwriteRefusal(path, *card))
            return fail(*refusal);
    // Without this, the rename in commit would replace the link itself and leave the file it names
    // as it was.
    const std::string target = followLinks(path);
    std::error_code error;
    // This overload reports through error instead of throwing. A target that does not exist yet
    // passes the test below, while a directory or a device is refused.
    const auto status = std::filesystem::status(target, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return fail("it is not an ordinary file");
    BackupManifest manifest;
    std::vector<std::string> warnings;
    try {
        // Writing, reading back and comparing share one dialog.
        DialogProgress progress(controller.mainWindow, BACK_UP_TITLE);
        progress.hold(1);
        // Declared inside the try, so an exception from any step before the commit destroys it and
        // deletes the partial file.
        PendingBackup pending(target);
        BackupResult result = writeBackup(card(), pending.path(), TOOL, progress);
        // Read back from the file whole, then compared with the card piece by piece.
        const CheckedBackup written = checkBackup(pending.path(), progress, cardBytes());
        const std::vector<std::string> differences = compareCard(card(), written, {}, progress);
        progress.release();
        // The file has already passed checkBackup, so a difference here is put down to the card.
        // The throw skips the commit, and only the first difference is named.
        if (!differences.empty())
            throw BackupError("the card changed while it was backed up: the " +
                              differences.front());
        pending.commit();
        manifest = std::move(result.manifest);
        warnings = std::move(result.warnings);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    Diagnostics::out() << "Backed up into " << path << ": " << backupSummary(manifest)
                       << ", verified" << std::endl;
    QString message = text("The pedal was backed up into " + path + " (" + backupSummary(manifest) +
                           ") and read back: " + VERIFIED.toStdString() + ".");
    if (!warnings.empty()) {
        message += "\n\nLeft out:";
        for (const std::string& warning : warnings)
            message += "\n" + text(warning);
    }
    controller.notice(BACKED_UP_TITLE.toStdString(), message.toStdString());
    return true;
}

// Turns the differences, which name single members of the backup, into one line per preset, with
// the global settings ahead of them.
QString restoreQuestion(const QString& path, const CheckedBackup& backup,
                        const std::vector<std::string>& differences) {
    const std::set<std::string> differing(differences.begin(), differences.end());
    // Preset by preset: whether its settings change, and which loops.
    std::map<int, std::pair<bool, std::set<int>>> presets;
    bool global = false;
    for (const Member& m : backup.manifest.members) {
        // Differences are matched by their text, so this wording must stay the same as
        // compareCard's; otherwise a change would be missing from the question the user answers.
        if (!differing.count(m.label() + " differs"))
            continue;
        if (m.kind == Member::Kind::SlotHeader)
            presets[m.preset].first = true;
        else if (m.kind == Member::Kind::Layer)
            presets[m.preset].second.insert(m.loop);
        else
            global = true;
    }
    QStringList lines;
    if (global)
        lines << QStringLiteral("the global settings");
    const LooperHW& looper = *connection.looper;
    for (const auto& [n, what] : presets) {
        QStringList parts;
        if (what.first)
            parts << QStringLiteral("its settings and which loops hold audio");
        for (int loop : what.second)
            parts << QStringLiteral("the audio of loop %1").arg(loop);
        // Preset numbers come from the backup and may lie beyond the model's presets; such a
        // preset is listed without a title rather than read past the end. Number 0 has none
        // either.
        const QString title = n > 0 && static_cast<std::size_t>(n) < looper.Presets.size()
                                  ? QStringLiteral(" (%1)").arg(text(
                                        looper.Presets[static_cast<std::size_t>(n)]->presetTitle))
                                  : QString();
        lines << (n == 0 ? QStringLiteral("the blank canvas")
                         : QStringLiteral("preset %1").arg(n)) +
                     title + ": " + parts.join(QStringLiteral(", "));
    }
    constexpr int SHOWN = 12;
    if (lines.size() > SHOWN) {
        // The last line shown is given up for the count: 13 lines give 13 - 12 + 1 = 2, so 11 stay
        // and "and 2 more presets" is the twelfth. The global settings come first and are never
        // cut, so what is counted is presets only, and at least two.
        const auto more = lines.size() - SHOWN + 1;
        lines = lines.mid(0, SHOWN - 1);
        lines << QStringLiteral("and %1 more presets").arg(more);
    }
    // The restore is a step of the card's history while the safety net is on.
    const QString after = editorHistory.active()
                              ? HistoryMessages::RESTORE_UNDO_HINT
                              : QStringLiteral("What the pedal holds there now will be lost.");
    // All four texts go in through a single arg call, which replaces in one pass. With chained
    // calls, a path containing "%2" would have that part filled in as well.
    return QStringLiteral("Restore the backup %1 (made %2) onto the pedal?\n\n"
                          "This changes on the pedal:\n  %3\n\n%4")
        .arg(path, text(backup.manifest.created), lines.join(QStringLiteral("\n  ")), after);
}

RestoreOutcome restore(const QString& chosen, const AfterWrite& afterWrite) {
    const std::string path = chosen.toStdString();
    std::optional<CheckedBackup> backup;
    std::vector<std::string> differences;
    try {
        // Checking and comparing share one dialog.
        DialogProgress progress(controller.mainWindow, RESTORE_TITLE);
        progress.hold(1);
        backup = checkBackup(path, progress, cardBytes());
        // The result is not used: a backup that does not fit this card has to be reported by an
        // exception, which ends in the popup below.
        checkTarget(card(), *backup, {});
        differences = compareCard(card(), *backup, {}, progress);
    } catch (const std::exception& e) {
        controller.createPopup(RESTORE_FAILED,
                               text("Nothing was restored from " + path + ":\n" + e.what()));
        return RestoreOutcome::NotRestored;
    }
    // Checked before asking, so the user is not asked to confirm a restore that would change
    // nothing.
    if (differences.empty()) {
        controller.notice(NOTHING_TO_RESTORE.toStdString(),
                          "The pedal already holds what the backup " + path +
                              " holds; nothing was written.");
        return RestoreOutcome::NotRestored;
    }
    if (!controller.ask(RESTORE_TITLE.toStdString(),
                        restoreQuestion(chosen, *backup, differences).toStdString(), "Yes", "No"))
        return RestoreOutcome::NotRestored;

    // A step of the card's history itself: what the card holds now is kept first.
    std::string failure;
    const bool made =
        editorHistory.record(restoreChange(backup->manifest, std::nullopt, path), [&] {
            // Caught inside the callback, so that a write that breaks off halfway does not unwind
            // through record. The code below can then still run afterWrite and report Failed.
            try {
                // Writing and reading back share one dialog.
                DialogProgress progress(controller.mainWindow, RESTORE_TITLE);
                progress.hold(1);
                restoreBackup(card(), *backup, {}, progress);
                std::vector<Member> hashed; // the step's state after, read once
                const std::vector<std::string> left =
                    compareCard(card(), *backup, {}, progress, &hashed);
                // Handed over before the result is judged, so the history receives what the card
                // really holds, even where that differs from the backup.
                editorHistory.readBack(std::move(hashed));
                if (!left.empty())
                    failure = "the pedal does not read back as the backup: the " + left.front();
            } catch (const std::exception& e) {
                failure = e.what();
            }
        });
    if (!made)
        return RestoreOutcome::NotRestored;
    if (afterWrite)
        afterWrite();
    if (!failure.empty()) {
        controller.createPopup(RESTORE_FAILED,
                               text("The backup " + path + " was not restored completely:\n" +
                                    failure + "\n\nRestore it again before using the pedal."));
        return RestoreOutcome::Failed;
    }
    Diagnostics::out() << "Restored " << path << ": " << backupSummary(backup->manifest)
                       << ", verified" << std::endl;
    controller.notice(RESTORED_TITLE.toStdString(),
                      "The backup " + path + " was restored onto the pedal (" +
                          backupSummary(backup->manifest) +
                          ") and read back: " + VERIFIED.toStdString() + ".");
    return RestoreOutcome::Restored;
}

LooperHW* reloadLooper() {
    // selectLooper goes on only with exactly one looper, so the front entry is the one being
    // edited.
    auto& entry = connection.loopers.front();
    // The new model edits as the old one did: waiting for the card as the editor waits, and
    // without snapshots if the user chose to go on without them.
    const bool keptHistory = entry.second->edits().keepsHistory();
    // The history points at the edits of the old model, so it has to let go before that model is
    // destroyed.
    editorHistory.setEditor(nullptr);
    // Taken out first, because the model owns the disk and would destroy it along with itself.
    // From here until the new model is in place, card() must not be called.
    std::unique_ptr<LooperDisk> disk = std::move(entry.second->looperData);
    connection.looper = nullptr;
    entry.second.reset();
    try {
        DialogProgress progress(nullptr);
        // The name is kept from the old entry. With a single looper, a non-empty readOnlyCards
        // means this very card, so the new model is again one that makes no writes when the card
        // can only be read.
        entry.second =
            std::make_unique<LooperHW>(entry.first, std::move(disk), &progress,
                                       !connection.readOnlyCards.empty(), &editorHistory);
        editorHistory.setEditor(&entry.second->edits());
        if (!keptHistory)
            entry.second->edits().skipHistory();
    } catch (const std::exception& e) {
        // The disk went with the model that could not be built: nothing is left to edit.
        controller.createPopup(CardReadMessage::TITLE,
                               CardReadMessage::TEXT.arg(QString::fromLocal8Bit(e.what())));
        // Does not return, so the lines after the catch run only with a model that was built.
        controller.exitApplication();
    }
    connection.looper = entry.second.get();
    return connection.looper;
}

} // namespace PedalBackup
