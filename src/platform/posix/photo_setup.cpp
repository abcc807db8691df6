// PhotoSetup: photo folder, converter and cache folder of a run.
#include "platform/posix/photo_setup.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>

#include "app/photo_places.h"
#include "imaging/binary_file.h"
#include "platform/posix/home_path.h"

namespace charveil::platform {
namespace {

// The text of the saver daemon's settings file; empty when it is no regular file that can be read (a FIFO
// there would hold up the start of the show).
std::string DaemonSettings(const std::filesystem::path& file) {
  const OwnedFile in = OpenForReading(file);
  std::string text;
  if (in == nullptr) return text;
  char buffer[4096];
  // A read error ends the loop just as the end of the file does, and the text read so far is
  // returned.
  std::size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) text.append(buffer, read);
  return text;
}

}  // namespace

PhotoSetup::PhotoSetup(const CommandLine& commandLine, std::string_view version, const char* home,
                       const char* xdgCacheHome, const std::filesystem::path& installedPrograms,
                       ProgramSettings* settings, std::ostream& err) {
  std::filesystem::path folder;
  // Where the folder was named, for the line that says it is no folder.
  std::string namedBy;
  if (commandLine.photos) {
    folder = ExpandHome(commandLine.photos->string(), home);
  } else if (home != nullptr && *home != '\0') {
    std::istringstream xscreensaver(DaemonSettings(std::filesystem::path(home) / ".xscreensaver"));
    if (const auto chosen = XScreenSaverImageDirectory(xscreensaver)) {
      // The daemon also takes a feed's address there; the show reads folders only.
      if (chosen->find("://") != std::string::npos) {
        err << "charveil: imageDirectory of ~/.xscreensaver, " << *chosen
            << ", is an address, not a folder; showing the bundled pictures\n";
        return;
      }
      folder = ExpandHome(*chosen, home);
      namedBy = "imageDirectory of ~/.xscreensaver, ";
    }
  }
  if (folder.empty()) return;
  // Made absolute by its text alone: the show makes no call on the photo
  // folder (a share that hangs would hold its start). The search finds out
  // whether it is a folder, and says so when it is none.
  std::error_code error;
  folder = std::filesystem::absolute(folder, error);

  const std::filesystem::path converter = FindConverter(ProgramFolder(), installedPrograms);
  if (converter.empty()) {
    err << "charveil: charveil-tool, which converts photos, is neither beside the program nor in "
        << installedPrograms.string() << "; showing the bundled pictures\n";
    return;
  }
  RemoveAbandonedPrivateFolders();
  std::filesystem::path cache = CacheFolder(xdgCacheHome, home);
  std::string problem;
  if (!PrepareCacheFolder(cache, &problem)) {
    privateCache_ = std::make_unique<PrivateFolder>();
    if (privateCache_->path().empty()) {
      err << "charveil: no folder to keep converted photos in; showing the bundled pictures\n";
      return;
    }
    err << "charveil: cannot use the cache folder " << (cache.empty() ? "(no HOME)" : cache.string()) << " ("
        << problem << "); converted photos go to " << privateCache_->path().string() << ", removed at exit\n";
    cache = privateCache_->path();
  }
  settings->photoJobs = &jobs_.emplace(std::cerr, namedBy);
  settings->photos.folder = folder;
  settings->photos.converter = converter;
  settings->photos.cacheFolder = cache;
  settings->photos.cacheBytes = static_cast<std::uint64_t>(commandLine.cacheMiB) << 20;
  settings->photos.converterVersion = ConverterVersion(version, converter);
}

}  // namespace charveil::platform
