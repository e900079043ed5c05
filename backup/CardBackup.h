// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/system/Progress.h"
#include "backup/BackupContent.h"
#include "backup/BackupManifest.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LooperDisk;
class PrivateCopy;

struct BackupResult {
    BackupManifest manifest;
    std::vector<std::string> warnings; // audio that was left out, and why
};

// Writes everything the pedal means by the card's content into one file (see planBackup).
BackupResult writeBackup(LooperDisk& card, const std::string& file, const std::string& tool,
                         Progress& progress);

// A snapshot of some pieces of a card, in a backup's format and with its hashes: the
// superblock and the slot table, then for each preset named its header and those of the given
// layers that belong to it. The history keeps one before every change.
BackupManifest writeSnapshot(LooperDisk& card, const std::string& file, const std::string& tool,
                             const std::vector<int>& presets, const std::vector<Member>& layers,
                             Progress& progress);

// A rescue copy of a damaged card: the superblock, the slot table, and every header and whole
// layer the blocks place, as far as the card holds them, none of them checked; its manifest
// says it is a raw rescue copy, which restore refuses. Reads only.
struct RawBackupResult {
    std::size_t pieces = 0;
    std::uint64_t bytes = 0;
};
RawBackupResult writeRawBackup(LooperDisk& card, const std::string& file, const std::string& tool,
                               Progress& progress);

// A backup file read to its end: every member present, in order, and matching its SHA-256; the
// superblock, slot table and headers valid and agreeing with the manifest. What was read is
// kept in a private copy, so what is restored is what was checked, whatever becomes of the file.
struct CheckedBackup {
    std::string path;
    BackupManifest manifest;
    CardBlocks blocks;
    std::shared_ptr<const PrivateCopy> copy;
};
// With the size of the card it is meant for, a backup of another size is refused before its
// members are read, and reading them is bounded by that size.
CheckedBackup checkBackup(const std::string& file, Progress& progress,
                          std::optional<std::uint64_t> cardBytes = std::nullopt);

// A snapshot read to its end and checked as checkBackup checks a backup, except that it holds
// the headers of some presets only and any layers inside their slots. The headers it lacks are
// empty in its blocks; it restores only in the scope of a preset it holds. Its private copy is
// kept in the snapshot's own folder, not in the temporary folder.
CheckedBackup checkSnapshot(const std::string& file, Progress& progress,
                            std::optional<std::uint64_t> cardBytes);
// The same check of a file the user names (one preset of a card, of any card's size), its
// private copy in the temporary folder: the file's own folder may be read-only.
CheckedBackup checkPresetFile(const std::string& file, Progress& progress);
// The same check of a snapshot just written, keeping no copy of it: whether it reads back
// whole, before the change it is taken for is made.
void verifySnapshot(const std::string& file, Progress& progress, std::uint64_t cardBytes);

// The whole card, or one preset: its header and its audio.
struct RestoreScope {
    std::optional<int> preset;
    // Writes only the chunks and blocks the card does not hold already: putting back what a
    // failed write overwrote on a full card, where even the same bytes written into a stretch
    // that was never written would need room the card does not have.
    bool onlyChanges = false;
    bool includes(const Member& m) const { return !preset || m.preset == *preset; }
};

// BackupError unless the card has the backup's slot layout (for one preset: that slot) and
// room for every piece to be restored; its text reads after "Not restoring onto CARD: ".
void checkTarget(LooperDisk& card, const CheckedBackup& backup, RestoreScope scope);

// What differs between the card and the backup, one line per piece; empty when equal. With
// `hashed`, the pieces compared, with the hashes of what the card holds (for the step of the
// restore that was just read back, which then reads none of them again).
std::vector<std::string> compareCard(LooperDisk& card, const CheckedBackup& backup,
                                     RestoreScope scope, Progress& progress,
                                     std::vector<Member>* hashed = nullptr);

// Writes the backup onto a card that passed checkTarget: for each slot its audio, then its
// header; for the whole card the slot table and the superblock last; one flush at the end.
// The members are not hashed again on the way (checkBackup did): compareCard afterwards is what
// shows that the card holds the backup.
// Every write is whole sectors, so an interrupted restore leaves only whole, checksum-valid
// blocks, and running it again completes the card.
void restoreBackup(LooperDisk& card, const CheckedBackup& backup, RestoreScope scope,
                   Progress& progress);
