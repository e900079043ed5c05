// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

// A folder of the running test's own under the temporary folder, named after `prefix`, this
// process and the test, so that tests run side by side (ctest -j) never share one. Not created.
inline std::filesystem::path testFolder(const std::string& prefix) {
    // A case of a table is named "Test/Case": one folder, not a folder in a folder that
    // removing the test's folder would leave behind.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    return std::filesystem::temp_directory_path() /
           (prefix + "-" + std::to_string(::getpid()) + "-" + name);
}
