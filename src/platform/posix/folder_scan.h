// ScanPhotoFolder: the recursive search of a photo folder for candidates.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "app/photo_jobs.h"

namespace charveil::platform {

// Calls `found` for each regular file under `folder`, as an absolute path
// with its size and time, leaving out the names ScanSkipsName names; stops
// early once `found` returns false. Nothing else is opened: a FIFO or a
// device is passed over on its status alone. A symbolic link is followed
// only when this user or root made it (a link someone else put in a shared
// folder could lead anywhere this user can read), pseudo file systems (proc,
// sysfs, devtmpfs and the like) are never entered, and a folder reached
// twice (a link loop, or two links to one folder) is searched once, told by
// its device and inode. After kScanMaxEntries entries it says so on `err`
// once and stops. Returns the number of entries read.
std::size_t ScanPhotoFolder(const std::filesystem::path& folder,
                            const std::function<bool(const ScannedPhoto&)>& found, std::FILE* err);

}  // namespace charveil::platform
