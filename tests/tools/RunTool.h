#pragma once

#include <string>
#include <vector>

// Runs a program with arguments (no shell) and gives back what it printed and its status.
struct ToolResult {
    int status = -1;
    std::string out;
    std::string err;
};

ToolResult runTool(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& extraEnvironment = {});
