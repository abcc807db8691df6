// PhotoSetup: what a run of the show on Windows needs for photos: the folder
// the settings name, the converter (beside the program or installed), the cache folder (a
// private one when the user's cannot be written) and the jobs.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "app/program.h"
#include "platform/win32/photo_jobs.h"
#include "platform/private_folder.h"

namespace charveil::platform {

class PhotoSetup {
 public:
  // Fills the photo part of `settings` when `photos` is named (whether it is
  // a folder, or a file in one, the search finds out in its own process, so
  // that a share that does not answer never holds the start) and the
  // converter is in `programFolder` (or its tools
  // folder) or in `installedFolder` (where the setup program put it); else
  // leaves it empty, and the show shows the bundled pictures.
  // `cacheFolder` is where converted photos are kept; empty means
  // %LOCALAPPDATA%\charveil\cache, looked up only when there are photos (a
  // show without them loads nothing of the shell).
  PhotoSetup(const std::filesystem::path& photos, const std::filesystem::path& programFolder,
             std::string_view version, ProgramSettings* settings, const std::filesystem::path& cacheFolder = {},
             const std::filesystem::path& installedFolder = {});

  // %LOCALAPPDATA%\charveil\cache; empty when the system cannot tell.
  static std::filesystem::path UserCacheFolder();

 private:
  std::unique_ptr<Win32PhotoJobs> jobs_;
  std::unique_ptr<PrivateFolder> privateCache_;
};

}  // namespace charveil::platform
