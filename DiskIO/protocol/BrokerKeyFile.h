// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/protocol/PrivateFiles.h"

#include <string>

// The broker's side of the key file: read once at start, from an absolute path whose folder is
// this user's alone (mode 0700, or an ACL granting the user alone) with no link on the way and
// no other name for the file itself; then watched, so that a broker whose key was replaced or
// removed ends and a new one with the new key can take over. BrokerKeyError when the file or
// its folder is not fit.
class BrokerKeyFile {
  public:
    explicit BrokerKeyFile(const std::string& path);

    const std::string& key() const { return key_; }
    const std::string& path() const { return path_; }
    // Still the file that was read: not removed, replaced or rewritten since.
    bool unchanged() const;

  private:
    std::string path_;
    std::string key_;
    PrivateFiles::FileIdentity identity_;
};
