// NormalizedFolderText: a folder name as a user types or pastes it, made into the name to keep.
#pragma once

#include <string>
#include <string_view>

namespace charveil::platform {

// Leaves out the blanks around the name and the double quotes around it (what Explorer's "Copy as path"
// adds), and expands %VARIABLES% of the environment (one that is not set stays as typed).
std::wstring NormalizedFolderText(std::wstring_view typed);

}  // namespace charveil::platform
