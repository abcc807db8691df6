// ScanPhotoFolder on opendir/readdir and stat.
#include "platform/posix/folder_scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <utility>

#include "app/scan_rules.h"

namespace charveil::platform {

// Walks the tree with an explicit stack of folder paths instead of recursion: each popped folder
// is read to its end, its subfolders are pushed and its regular files collected. Folders that
// cannot be opened and entries that cannot be examined are skipped without a report, so the result
// may be partial. Its order is whatever readdir gives.
std::vector<std::filesystem::path> ScanPhotoFolder(const std::filesystem::path& folder,
                                                   const std::atomic<bool>& cancel) {
  std::vector<std::filesystem::path> found;
  std::set<std::pair<dev_t, ino_t>> visited;
  std::error_code error;
  std::vector<std::string> pending = {std::filesystem::absolute(folder, error).lexically_normal().string()};
  if (error) return found;
  struct stat status {};
  if (::stat(pending.front().c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return found;
  visited.insert({status.st_dev, status.st_ino});

  while (!pending.empty() && !cancel.load(std::memory_order_relaxed)) {
    const std::string current = std::move(pending.back());
    pending.pop_back();
    DIR* directory = ::opendir(current.c_str());
    if (directory == nullptr) continue;
    while (const dirent* entry = ::readdir(directory)) {
      if (cancel.load(std::memory_order_relaxed)) break;
      const std::string_view name = entry->d_name;
      if (ScanSkipsName(name)) continue;  // "." and ".." among them
      std::string path = current;
      // "/photos/" keeps its slash through lexically_normal, while "/photos" needs one added.
      if (path.back() != '/') path += '/';
      path += name;
      if (::stat(path.c_str(), &status) != 0) continue;  // a dangling link
      if (S_ISDIR(status.st_mode)) {
        // Marked when queued, not when searched, so two links met before either is popped queue
        // one search.
        if (visited.insert({status.st_dev, status.st_ino}).second) pending.push_back(std::move(path));
      } else if (S_ISREG(status.st_mode)) {
        found.emplace_back(std::move(path));
      }
    }
    ::closedir(directory);
  }
  return found;
}

}  // namespace charveil::platform
