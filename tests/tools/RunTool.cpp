// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/tools/RunTool.h"

#include "tests/DiskIO/CardImage.h"
#include "tests/support/TestFolder.h"

#include <algorithm>
#include <map>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

std::string cardToolPath() {
    return CUEBENCH_CARD;
}

namespace {

// The histories the writing commands keep go into a folder of this test run, removed at its
// end, unless a test names its own: never into the home folder of whoever runs the tests.
struct RunHistories {
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("cuebench-histories-" + std::to_string(::getpid()));
    ~RunHistories() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

} // namespace

ProcessResult runCardTool(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& extraEnvironment) {
    static const RunHistories histories;
    std::vector<std::string> environment = extraEnvironment;
    if (std::none_of(environment.begin(), environment.end(),
                     [](const std::string& e) { return e.rfind("XDG_DATA_HOME=", 0) == 0; }))
        environment.push_back("XDG_DATA_HOME=" + histories.folder.string());
    return runProgram(CUEBENCH_CARD, arguments, ProcessOptions{true, environment});
}

void ToolTest::SetUp() {
    dir = testFolder("cuebench-tool");
    fs::create_directories(dir);
}

void ToolTest::TearDown() {
    fs::remove_all(dir);
}

namespace {

// Every entry below the folders, links not followed.
std::set<std::string> entriesOf(const std::set<fs::path>& folders) {
    std::set<std::string> entries;
    for (const fs::path& folder : folders) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec))
            entries.insert(it->path().string());
    }
    return entries;
}

} // namespace

ProcessResult ToolTest::expectRefused(const Refusal& refusal) {
    // The files named (the card, a backup, an earlier output) and the folders they lie in; the
    // shared temporary folder itself is left to the fresh one below.
    std::map<std::string, std::string> hashes;
    std::set<fs::path> folders{dir};
    for (const std::string& arg : refusal.args) {
        std::error_code ec;
        if (arg.empty() || !fs::is_regular_file(arg, ec))
            continue;
        hashes[arg] = CardImage::contentHashOf(arg);
        const fs::path folder = fs::absolute(fs::canonical(arg).parent_path());
        if (folder != fs::temp_directory_path())
            folders.insert(folder);
    }
    const std::set<std::string> before = entriesOf(folders);
    static int runs = 0;
    const fs::path tmp = dir.string() + ".tmp-" + std::to_string(++runs);
    fs::create_directories(tmp);
    std::vector<std::string> environment = refusal.environment;
    environment.push_back("TMPDIR=" + tmp.string());

    const ProcessResult r = runCardTool(refusal.args, environment);
    EXPECT_EQ(r.exitStatus, refusal.status) << r.errors;
    EXPECT_NE(r.errors.find(refusal.message), std::string::npos) << r.errors;
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
    EXPECT_TRUE(r.errors.ends_with('\n')) << r.errors;
    for (const auto& [path, hash] : hashes)
        EXPECT_EQ(fs::exists(path) ? CardImage::contentHashOf(path) : "", hash)
            << path << " changed";
    EXPECT_EQ(entriesOf(folders), before) << "a file was left or removed";
    EXPECT_TRUE(fs::is_empty(tmp)) << "a temporary file was left";
    fs::remove_all(tmp);
    return r;
}
