// The command line of a new process, from its arguments.
#pragma once

#include <string>
#include <vector>

namespace charveil::platform {

// `arguments` (UTF-8, the program first) as one wide-character command line
// that CommandLineToArgvW and the C runtime split back into the same
// arguments, whatever they hold: spaces, quotes, backslashes, any script.
std::wstring CommandLineFromArguments(const std::vector<std::string>& arguments);

}  // namespace charveil::platform
