// Photo folder, converter and cache folder lookup.
#include "app/photo_places.h"

#include <chrono>
#include <string>
#include <system_error>

#include "imaging/folder_handle.h"

namespace charveil {
namespace {

// Finds the paths the photo show needs, giving an empty result or false when a lookup fails.
// XScreenSaverImageDirectory cleans the names and values it reads with Trimmed, and FindConverter
// tests its candidates with IsExecutableFile. CacheFolder only composes a path, while
// PrepareCacheFolder touches the disk, so the first's result is meant to pass through the second
// before use.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  // For blank text first is npos, and substr from there would throw.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

#ifdef _WIN32
constexpr const char* kConverterName = "charveil-tool.exe";
#else
constexpr const char* kConverterName = "charveil-tool";
#endif

bool IsExecutableFile(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
#ifdef _WIN32
  // Windows runs a program by its name; the permission bits say nothing.
  return !error && std::filesystem::is_regular_file(status);
#else
  // The status is that of a link's target, and only the owner's execute bit counts: mode 0644 is
  // refused, 0755 accepted.
  return !error && std::filesystem::is_regular_file(status) &&
         (status.permissions() & std::filesystem::perms::owner_exec) != std::filesystem::perms::none;
#endif
}

}  // namespace

std::filesystem::path FolderOf(const std::filesystem::path& path) {
  std::error_code error;
  // A bare name such as a.jpg has an empty parent, which stands for the current folder. A path
  // that does not exist is no regular file and comes back unchanged.
  if (std::filesystem::is_regular_file(path, error)) return path.parent_path().empty() ? "." : path.parent_path();
  return path;
}

std::optional<std::string> XScreenSaverImageDirectory(std::istream& settings) {
  bool chosen = false;
  std::string folder;
  for (std::string line; std::getline(settings, line);) {
    // Only the first colon splits the line, so a value with colons of its own, such as a URL,
    // stays whole. When a name occurs twice, the later line wins.
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = Trimmed(line.substr(0, colon));
    const std::string value = Trimmed(line.substr(colon + 1));
    if (name == "chooseRandomImages") chosen = value == "True" || value == "true" || value == "on" || value == "yes";
    if (name == "imageDirectory") folder = value;
  }
  if (!chosen || folder.empty()) return std::nullopt;
  return folder;
}

std::filesystem::path CacheFolder(const char* xdgCacheHome, const char* home) {
  // A relative XDG_CACHE_HOME is passed over in favour of HOME.
  if (xdgCacheHome != nullptr && *xdgCacheHome == '/') return std::filesystem::path(xdgCacheHome) / "charveil";
  if (home != nullptr && *home != '\0') return std::filesystem::path(home) / ".cache" / "charveil";
  return {};
}

bool PrepareCacheFolder(const std::filesystem::path& folder, std::string* problem) {
  if (folder.empty()) {
    *problem = "no HOME";
    return false;
  }
  FolderHandle::MakePrivate(folder);  // or it is there already
  FolderHandle handle(folder, problem);
  if (!handle.open()) return false;
  // A file of its own name, never one that is there already (a link planted there would be followed).
  const std::string probe = ".write-test." + std::to_string(FolderHandle::NowNs());
  if (!handle.CreateNew(probe)) {
    *problem = "cannot write to it";
    return false;
  }
  handle.Release(probe);
  handle.Remove(probe);
  return true;
}

std::filesystem::path FindConverter(const std::filesystem::path& programFolder,
                                    const std::filesystem::path& installed) {
  for (const auto& candidate : {programFolder / kConverterName, programFolder / "tools" / kConverterName,
                                installed / kConverterName}) {
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

std::string ConverterVersion(std::string_view version, const std::filesystem::path& converter) {
  std::error_code error;
  const auto size = std::filesystem::file_size(converter, error);
  // The time counts from the file clock's own epoch, so the number serves to tell versions apart,
  // not as a date.
  const auto modified = std::filesystem::last_write_time(converter, error);
  return std::string(version) + " " + std::to_string(size) + " " +
         std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count());
}

}  // namespace charveil
