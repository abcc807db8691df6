// The shell's tilde rule for a folder named by the user: "~" and "~/..." are the home folder, "~user" and
// "~user/..." that user's home folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace charveil::platform {

// `text` with a leading ~ or ~user replaced by the home folder: `home` (may be null or empty: then the
// password database's entry of the running user) for ~, the password database's for ~user. Unchanged when
// it starts with no ~, or the user or their home is unknown (the reader then names the folder as written).
std::filesystem::path ExpandHome(std::string_view text, const char* home);

}  // namespace charveil::platform
