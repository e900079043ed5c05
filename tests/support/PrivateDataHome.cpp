// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/PrivateDataHome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

// Makes a uniquely named folder and points the two XDG variables into it; the destructor removes
// the whole tree.
PrivateDataHome::PrivateDataHome() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "cuebench-test-home-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a writable copy ending in a null.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
        throw std::runtime_error("Cannot make a private data folder for the tests");
    folder_ = name.data();
    ::setenv("XDG_DATA_HOME", (folder_ + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folder_ + "/cache").c_str(), 1);
}

PrivateDataHome::~PrivateDataHome() {
    // With an error_code, a failed removal is dropped instead of thrown out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}
