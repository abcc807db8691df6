// Runs the built charveil-tool program and captures what it prints.
#pragma once

#include <string>
#include <vector>

namespace charveil::testing {

struct ToolResult {
  int status = -1;  // exit status, -1 if the program did not exit normally
  std::string out;
  std::string err;
};

// Runs charveil-tool with `args` (no shell interpretation of them).
ToolResult RunTool(const std::vector<std::string>& args);

}  // namespace charveil::testing
