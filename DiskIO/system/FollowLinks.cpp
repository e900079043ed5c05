// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/system/FollowLinks.h"

#include <filesystem>

// Walks the chain one link at a time, giving up after 40 hops so that a cycle ends.
std::string followLinks(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path target = path;
    std::error_code ec;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(target, ec)); ++hops) {
        const fs::path link = fs::read_symlink(target, ec);
        if (ec)
            break;
        // A link /a/b holding c/d leads to /a/c/d.
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target.string();
}
