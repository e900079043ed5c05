// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/protocol/BrokerKey.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Files and folders that only this user may reach, as the broker key needs them: the system
// calls behind them are in PosixPrivateFiles.cpp (mode 0600 files in mode 0700 folders, checked
// through the open descriptor) and Win32PrivateFiles.cpp (a protected ACL granting only the
// user, reparse points never followed).
namespace PrivateFiles {

// The file exists but is not private (a link, not a regular file, another owner, or readable
// or writable by others): the editor replaces it, the broker refuses it.
class NotPrivate : public BrokerKeyError {
  public:
    using BrokerKeyError::BrokerKeyError;
};

// What tells one file from another: it changes when the file is replaced, not when it is read.
struct FileIdentity {
    std::uint64_t device = 0, file = 0, size = 0;
    std::int64_t modified = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Makes the folder (its parents with the system's defaults) or mends one of this user's that
// lets others in; refuses a folder of another user, or a link or file in its place.
void preparePrivateFolder(const std::string& folder);

// At most `limit` bytes of a private file, opened without following links; nullopt when
// there is none. NotPrivate when it is not private (a hard link to it elsewhere included),
// BrokerKeyError when it cannot be read. The identity of the file read, when asked for.
std::optional<std::string> readPrivateFile(const std::string& path, std::size_t limit,
                                           FileIdentity* identity = nullptr);

// The broker's check of the folder its key file is in, made as strictly as the editor makes
// it: an absolute path, no part of which is a link, to a folder of this user that no one else
// may enter. BrokerKeyError otherwise; nothing is mended.
void checkPrivateFolder(const std::string& folder);

// The identity of the file now (links not followed); nullopt when there is none.
std::optional<FileIdentity> identityOf(const std::string& path);

// Creates the file with only this user's access and writes it through to the disk; false when
// something of that name exists.
bool createPrivateFile(const std::string& path, const std::string& content);

// The user's home folder (POSIX: HOME when absolute, else the user database) and the local
// application-data folder (Windows: LOCALAPPDATA when absolute, else the system's known
// folder); empty when the system has none.
std::string homeFolder();
std::string localAppDataFolder();

} // namespace PrivateFiles
