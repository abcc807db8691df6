// PhotoSetup: what a run of the show on POSIX needs for photos, from the
// command line and the environment: the folder, the converter, the cache
// folder (a private one when the user's is not writable) and the jobs.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string_view>

#include "app/command_line.h"
#include "app/program.h"
#include "platform/posix/photo_jobs.h"
#include "platform/posix/private_folder.h"

namespace charveil::platform {

class PhotoSetup {
 public:
  // Fills the photo part of `settings` (nothing when no photo folder is
  // named anywhere); says on `err`, once, what keeps photos away or where
  // they go instead. Nothing here looks at the photo folder: that it is
  // none the search says, on stderr. `home` and `xdgCacheHome` may be null.
  PhotoSetup(const CommandLine& commandLine, std::string_view version, const char* home, const char* xdgCacheHome,
             const std::filesystem::path& installedPrograms, ProgramSettings* settings, std::ostream& err);

 private:
  std::optional<PosixPhotoJobs> jobs_;
  std::unique_ptr<PrivateFolder> privateCache_;
};

}  // namespace charveil::platform
