// ScanPhotoFolder: the recursive search of a photo folder for candidates, on
// the wide-character file calls.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "app/photo_jobs.h"

namespace charveil::platform {

// Calls `found` for each file under `folder`, as an absolute path with its
// size and time, leaving out the names ScanSkipsName names and the files
// Windows marks hidden or system (Thumbs.db, desktop.ini); stops early once
// `found` returns false. No file is opened for reading. A link (a symbolic
// link or a junction) is followed only when this user, SYSTEM or the
// Administrators made it: one that someone else put in a shared folder
// could lead to anything this user can read. A folder reached twice (a
// junction loop, or two links to one folder) is searched once, told by its
// volume and file index. After kScanMaxEntries entries it says so on `err`
// once and stops. Returns the number of entries read.
std::size_t ScanPhotoFolder(const std::filesystem::path& folder,
                            const std::function<bool(const ScannedPhoto&)>& found, std::FILE* err);

}  // namespace charveil::platform
