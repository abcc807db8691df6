// PrivateFolder on POSIX (mkdtemp, mode 0700), the removal of those left
// behind, and the folder of the running program.
#pragma once

#include <filesystem>

#include "platform/private_folder.h"

namespace charveil::platform {

// Removes this user's private folders in the temporary folder that no
// process holds (each holds its own locked): their shows were killed, or
// ended without running their exit (a lost display connection).
void RemoveAbandonedPrivateFolders();

// The folder of the running program; empty when it cannot be told.
std::filesystem::path ProgramFolder();

}  // namespace charveil::platform
