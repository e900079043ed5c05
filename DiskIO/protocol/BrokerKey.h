// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

// The secret shared by the editor and the broker it starts: 256 random bits written as 64
// lower-case hexadecimal digits on one line, in a file only its user can reach (mode 0600 in a
// folder of mode 0700; on Windows an ACL granting the user alone). The key is never logged or
// shown: error texts name the file, never its content.
class BrokerKeyError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Exactly 64 lower-case hexadecimal digits.
bool isWellFormedBrokerKey(const std::string& key);

namespace PrivateFiles {
struct FileIdentity;
}

// The key in the file (one trailing line break allowed). A missing, unreadable, malformed or
// not private file (a link, another owner, open to other users, a file with other names) is a
// BrokerKeyError with a one-line text. The identity of the file read, when asked for.
std::string readBrokerKey(const std::string& path, PrivateFiles::FileIdentity* identity = nullptr);

// The editor's side: the key in the file, or, when there is none yet, a new random key written
// to a new private file. Its folder is made private first (made, or its mode mended; one of
// another user is refused). Two editors starting at once agree on one file: the first to create
// it wins, the other reads it. A malformed file, or one that is not private, is replaced.
std::string brokerKeyForEditor(const std::string& path);

// Where the editor keeps its broker key, always an absolute path: on Windows in the user's
// local application-data folder (%LOCALAPPDATA%\Cuebench\broker.key, or the system's known
// folder when the variable is unset), elsewhere in $XDG_CONFIG_HOME/cuebench (or
// ~/.config/cuebench, the home folder taken from the user database when HOME is unset) as
// broker.key. A BrokerKeyError when no such folder is known.
std::string brokerKeyFilePath();
