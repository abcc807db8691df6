// ScanPhotoFolder: the recursive search of a photo folder for candidates, on
// the wide-character file calls.
#pragma once

#include <atomic>
#include <filesystem>
#include <vector>

#include "app/photo_jobs.h"

namespace charveil::platform {

// The files under `folder` (followed through links and junctions), as
// absolute paths with their sizes and times, leaving out the names ScanSkipsName names and the files
// Windows marks hidden or system (Thumbs.db, desktop.ini). No file is
// opened. A folder reached twice (a junction loop, or two links to one
// folder) is searched once, told by its volume and file index. Stops early,
// with what it found, once `cancel` is set, and after kScanMaxEntries
// entries, saying so once on stderr.
std::vector<ScannedPhoto> ScanPhotoFolder(const std::filesystem::path& folder, const std::atomic<bool>& cancel);

}  // namespace charveil::platform
