// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The files of a card's history as only their user may make them. Whoever else could write
// there could turn an undo against the card (a link at a record's name) or the user's files,
// so every folder is the user's own and private, nothing is ever opened through a link, and
// nothing is read that is not a plain file of a size a record can have.

// Who the history belongs to: the user running the program or, run as root through sudo, the
// user who ran sudo (SUDO_UID, SUDO_GID): the history is then that user's, in that user's data
// folder, made and read with that user's rights.
struct HistoryUser {
    unsigned uid = 0;
    unsigned gid = 0;
    bool throughSudo = false;
    // The user's home folder from the user database (only asked for under sudo).
    std::string home;
};
const HistoryUser& historyUser();

// While one lives, files are made and opened as the history's user (the effective user and
// group switched under sudo; nothing changes otherwise). Scopes nest. HistoryError when the
// rights cannot be switched: nothing is then done as root instead.
class AsHistoryUser {
  public:
    AsHistoryUser();
    ~AsHistoryUser();
    AsHistoryUser(const AsHistoryUser&) = delete;
    AsHistoryUser& operator=(const AsHistoryUser&) = delete;
};

// Makes the folders, outermost first, where they are missing (mode 0700) and checks each:
// a folder (not a link to one), the user's own, writable by no one else. One of the user's
// own that lets others in is mended to 0700; any other is refused with HistoryError naming it.
void prepareHistoryFolders(const std::vector<std::string>& folders);
// The data folder the history folders lie in: it may be a link (the user's own choice), but
// whoever could write it could swap the history's folders under the program, so it must not
// be writable by group or others unless it is sticky (as /tmp is: no one removes or renames
// another's entries there). One of the user's own is mended (group and others lose write);
// any other is refused with HistoryError naming it.
void prepareDataFolder(const std::string& folder);

// The whole file, when it is a plain file of at most `limit` bytes. Never follows a link and
// never waits for a writer (a FIFO planted at the name). HistoryError saying what it is
// otherwise; nullopt when there is no such file.
std::optional<std::string> readHistoryFile(const std::string& path, std::size_t limit);

// Writes a file whole or not at all: into a new file of its own beside it (made afresh, never
// through a link), flushed to the disk, then put in its place. HistoryError naming the file.
void writeHistoryFile(const std::string& path, const std::string& text);

// What tells this version of a plain file from any written in its place since (a record is
// only ever replaced whole, by a new file renamed over it): its inode, size and times to the
// nanosecond. Empty where the system tells too little (Windows), for a link or anything else
// that is no plain file, and when there is no such file.
std::string fileVersion(const std::string& path);

// The history's lock file, opened (made through a file of its own when missing) without
// following a link: a descriptor of a plain file of the user's, or HistoryError saying what
// lies at the name. POSIX only; elsewhere -1 and the caller's own lock.
int openHistoryLock(const std::string& path);

// What tells an image file from its copies: its inode and birth time (or its file system's
// device where the system keeps no birth time), the same while the file is moved, renamed or
// edited; for a loop device, the same of the file behind it. Empty for anything else (a real
// device, whose card must tell itself apart) and where the system says nothing.
std::string fileIdentity(const std::string& path);
