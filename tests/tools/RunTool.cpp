#include "RunTool.h"

ProcessResult runCardTool(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& extraEnvironment) {
    return runProgram(CUEBENCH_CARD, arguments, ProcessOptions{true, extraEnvironment});
}
