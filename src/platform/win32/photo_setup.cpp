// PhotoSetup: photo folder, converter and cache folder of a run on Windows.
#include "platform/win32/photo_setup.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <system_error>

#include "app/photo_places.h"

namespace charveil::platform {

std::filesystem::path PhotoSetup::UserCacheFolder() {
  PWSTR folder = nullptr;
  std::filesystem::path cache;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder))) {
    cache = std::filesystem::path(folder) / L"charveil" / L"cache";
  }
  CoTaskMemFree(folder);
  return cache;
}

PhotoSetup::PhotoSetup(const std::filesystem::path& photos, const std::filesystem::path& programFolder,
                       std::string_view version, ProgramSettings* settings,
                       const std::filesystem::path& cacheFolder, const std::filesystem::path& installedFolder) {
  if (photos.empty()) return;
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::absolute(FolderOf(photos), error);
  if (error || !std::filesystem::is_directory(folder, error)) return;
  const std::filesystem::path converter =
      FindConverter(programFolder, installedFolder.empty() ? programFolder : installedFolder);
  if (converter.empty() || jobs_.job() == nullptr) return;
  std::filesystem::path cache = cacheFolder.empty() ? UserCacheFolder() : cacheFolder;
  std::string problem;
  if (!PrepareCacheFolder(cache, &problem)) {
    privateCache_ = std::make_unique<PrivateFolder>();
    if (privateCache_->path().empty()) return;
    cache = privateCache_->path();
  }
  settings->photoJobs = &jobs_;
  settings->photos.folder = folder;
  settings->photos.converter = converter;
  settings->photos.cacheFolder = cache;
  settings->photos.converterVersion = ConverterVersion(version, converter);
}

}  // namespace charveil::platform
