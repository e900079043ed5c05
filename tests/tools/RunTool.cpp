#include "tests/tools/RunTool.h"

#include <unistd.h>

std::string cardToolPath() {
    return CUEBENCH_CARD;
}

ProcessResult runCardTool(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& extraEnvironment) {
    return runProgram(CUEBENCH_CARD, arguments, ProcessOptions{true, extraEnvironment});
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
