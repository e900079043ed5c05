// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The stand-in disk utility (tests/data/diskutil/diskutil) put first on PATH, with its answers
// in a temporary directory. PATH and DISKUTIL_ANSWERS are restored on destruction.
class FakeDiskutil {
  public:
    FakeDiskutil();
    ~FakeDiskutil();
    FakeDiskutil(const FakeDiskutil&) = delete;
    FakeDiskutil& operator=(const FakeDiskutil&) = delete;

    // The answer to "list -plist": a list whose WholeDisks are these names.
    void setWholeDisks(const std::vector<std::string>& names);
    // The answer to "info -plist NAME" and its exit status.
    void setInfo(const std::string& name, const std::string& answer, int status = 0);
    // Each call's arguments, in order.
    std::vector<std::string> calls() const;

    // A first partition's answer; a missing volume name or mount point leaves the key out.
    static std::string partitionInfo(const std::string& identifier,
                                     std::optional<std::string> volumeName,
                                     std::optional<std::string> mountPoint,
                                     std::uint64_t totalSize);
    // A whole disk's answer.
    static std::string wholeDiskInfo(const std::string& identifier, std::uint64_t totalSize);

  private:
    std::filesystem::path answers_;
    std::optional<std::string> oldPath_;
};
