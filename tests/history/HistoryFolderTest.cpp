// SPDX-License-Identifier: GPL-3.0-or-later
// Where each system keeps the histories.
#include "history/HistoryFolder.h"

#include "history/History.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// Each table row is run through historyRootFor with a system name and a made-up environment,
// handed over as a lookup callback. The result must equal the row's folder, or a HistoryError must
// be thrown where that folder is null.
struct Case {
    const char* name;
    const char* os;
    std::map<std::string, std::string> environment;
    const char* expected; // nullptr: no folder is known
};

TEST(HistoryFolder, FollowsTheSystemAndXdgDataHome) {
    // The slash ending "/data/" must not be doubled in the result, and the relative "data" falls
    // back to the HOME folder. On Windows an absolute XDG_DATA_HOME wins over LOCALAPPDATA, while
    // HOME alone is not enough.
    const std::vector<Case> cases{
        {"linux default",
         "Linux",
         {{"HOME", "/home/ann"}},
         "/home/ann/.local/share/cuebench/history"},
        {"linux xdg",
         "Linux",
         {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data/"}},
         "/data/cuebench/history"},
        {"relative xdg is ignored",
         "Linux",
         {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "data"}},
         "/home/ann/.local/share/cuebench/history"},
        {"no home", "Linux", {}, nullptr},
        {"macos",
         "Darwin",
         {{"HOME", "/Users/ann"}},
         "/Users/ann/Library/Application Support/cuebench/history"},
        {"windows",
         "Windows",
         {{"LOCALAPPDATA", "C:\\Users\\ann\\AppData\\Local"}},
         "C:\\Users\\ann\\AppData\\Local\\cuebench\\history"},
        {"windows xdg",
         "Windows",
         {{"LOCALAPPDATA", "C:\\L"}, {"XDG_DATA_HOME", "D:\\h"}},
         "D:\\h\\cuebench\\history"},
        {"windows without localappdata", "Windows", {{"HOME", "/home/ann"}}, nullptr},
    };
    for (const Case& c : cases) {
        // A name missing from the map gives nullopt, not an empty string. The lambda captures the
        // row by reference, so it must not outlive this iteration.
        const auto lookup = [&](const std::string& name) -> std::optional<std::string> {
            const auto it = c.environment.find(name);
            return it == c.environment.end() ? std::nullopt : std::optional(it->second);
        };
        if (c.expected)
            EXPECT_EQ(historyRootFor(c.os, lookup), c.expected) << c.name;
        else
            EXPECT_THROW(historyRootFor(c.os, lookup), HistoryError) << c.name;
    }
}

} // namespace
