// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/protocol/BrokerKeyFile.h"

#include <filesystem>

BrokerKeyFile::BrokerKeyFile(const std::string& path) : path_(path) {
    const std::filesystem::path file(path);
    if (!file.is_absolute())
        throw BrokerKeyError("The broker key file " + path + " is not an absolute path");
    PrivateFiles::checkPrivateFolder(file.parent_path().string());
    key_ = readBrokerKey(path, &identity_);
}

bool BrokerKeyFile::unchanged() const {
    const auto now = PrivateFiles::identityOf(path_);
    return now && *now == identity_;
}
