// ScanPhotoFolder: the recursive search of a photo folder for candidates.
#pragma once

#include <atomic>
#include <filesystem>
#include <vector>

namespace charveil::platform {

// The regular files under `folder` (followed through symbolic links), as
// absolute paths, leaving out the names ScanSkipsName names. Nothing else is
// opened: a FIFO or a device is passed over on its status alone. A folder
// reached twice (a link loop, or two links to one folder) is searched once,
// told by its device and inode. Stops early, with what it found, once
// `cancel` is set.
std::vector<std::filesystem::path> ScanPhotoFolder(const std::filesystem::path& folder,
                                                   const std::atomic<bool>& cancel);

}  // namespace charveil::platform
