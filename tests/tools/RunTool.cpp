#include "tests/tools/RunTool.h"

#include <algorithm>
#include <unistd.h>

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
    dir = std::filesystem::temp_directory_path() /
          ("cuebench-tool-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
}

void ToolTest::TearDown() {
    std::filesystem::remove_all(dir);
}
