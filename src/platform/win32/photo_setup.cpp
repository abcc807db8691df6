// PhotoSetup: photo folder, converter and cache folder of a run on Windows.
#include "platform/win32/photo_setup.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <system_error>

#include "app/photo_places.h"
#include "imaging/path_text.h"

namespace charveil::platform {

// Gathers what converting photos needs and hands it to the program settings only when all of it is
// there. The constructor checks the photo folder, the converter and the job object in turn, and
// any failure returns before a setting is touched. The cache folder falls back from the given or
// per-user one to a private temporary one. The settings end up pointing at the jobs held here, so
// the object must outlive their use.
std::filesystem::path PhotoSetup::UserCacheFolder() {
  PWSTR folder = nullptr;
  std::filesystem::path cache;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder))) {
    cache = std::filesystem::path(folder) / L"charveil" / L"cache";
  }
  // Needed after a failed call too; a null pointer is ignored.
  CoTaskMemFree(folder);
  return cache;
}

PhotoSetup::PhotoSetup(const std::filesystem::path& photos, const std::filesystem::path& programFolder,
                       std::string_view version, ProgramSettings* settings,
                       const std::filesystem::path& cacheFolder, const std::filesystem::path& installedFolder) {
  if (photos.empty()) return;
  // Made absolute from the path alone: whether it is a folder is the
  // search's to find out, in its own process, so that a share that does
  // not answer never holds the show's start.
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::absolute(photos, error);
  if (error) return;
  const std::filesystem::path converter =
      FindConverter(programFolder, installedFolder.empty() ? programFolder : installedFolder);
  if (converter.empty()) return;
  // The converter is also what searches the folder.
  jobs_ = std::make_unique<Win32PhotoJobs>(converter);
  if (jobs_->job() == nullptr) return;
  std::filesystem::path cache = cacheFolder.empty() ? UserCacheFolder() : cacheFolder;
  std::string problem;
  if (!PrepareCacheFolder(cache, &problem)) {
    privateCache_ = std::make_unique<PrivateFolder>();
    if (privateCache_->path().empty()) {
      std::fprintf(stderr, "charveil: no folder to keep converted photos in; showing the bundled pictures\n");
      return;
    }
    const std::string named = cache.empty() ? "(the system names no local application data folder)"
                                            : PrintablePath(cache) + " (" + problem + ")";
    std::fprintf(stderr, "charveil: cannot use the cache folder %s; converted photos go to %s, removed at exit\n",
                 named.c_str(), PrintablePath(privateCache_->path()).c_str());
    cache = privateCache_->path();
  }
  settings->photoJobs = jobs_.get();
  settings->photos.folder = folder;
  settings->photos.converter = converter;
  settings->photos.cacheFolder = cache;
  settings->photos.converterVersion = ConverterVersion(version, converter);
}

}  // namespace charveil::platform
