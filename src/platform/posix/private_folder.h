// PrivateFolder on POSIX (mkdtemp, mode 0700), and the folder of the running
// program.
#pragma once

#include <filesystem>

#include "platform/private_folder.h"

namespace charveil::platform {

// The folder of the running program; empty when it cannot be told.
std::filesystem::path ProgramFolder();

}  // namespace charveil::platform
