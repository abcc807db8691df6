// ScanPhotoFolder on opendir/readdir, lstat, stat and statfs.
#include "platform/posix/folder_scan.h"

#include <dirent.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "app/scan_rules.h"

namespace charveil::platform {
namespace {

// File systems that show the kernel's state, not files: entering one walks
// objects without end (/proc/self/root leads back to /) and reads devices.
bool IsPseudoFileSystem(const std::string& folder, dev_t device, dev_t devices) {
  constexpr std::array<__fsword_t, 14> kPseudo = {
      PROC_SUPER_MAGIC, SYSFS_MAGIC,    DEVPTS_SUPER_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
      DEBUGFS_MAGIC,    TRACEFS_MAGIC,  SECURITYFS_MAGIC,   BPF_FS_MAGIC,       PSTOREFS_MAGIC,
      0x62656570 /* configfs */, 0x65735543 /* fusectl */, EFIVARFS_MAGIC, SELINUX_MAGIC};
  // devtmpfs reports itself as tmpfs: it is told by being the device of /dev.
  if (devices != 0 && device == devices) return true;
  struct statfs system {};
  if (::statfs(folder.c_str(), &system) != 0) return true;
  return std::find(kPseudo.begin(), kPseudo.end(), system.f_type) != kPseudo.end();
}

// The device of /dev when it is a file system of its own (devtmpfs), else 0.
dev_t DeviceFolderDevice() {
  struct stat dev {}, root {};
  if (::stat("/dev", &dev) != 0 || ::stat("/", &root) != 0 || dev.st_dev == root.st_dev) return 0;
  return dev.st_dev;
}

std::int64_t Nanoseconds(const struct timespec& time) {
  return std::int64_t{time.tv_sec} * 1000000000 + time.tv_nsec;
}

}  // namespace

std::size_t ScanPhotoFolder(const std::filesystem::path& folder,
                            const std::function<bool(const ScannedPhoto&)>& found, std::FILE* err) {
  std::error_code error;
  const std::string top = std::filesystem::absolute(folder, error).lexically_normal().string();
  if (error) return 0;
  struct stat status {};
  if (::stat(top.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return 0;
  const dev_t devices = DeviceFolderDevice();
  if (IsPseudoFileSystem(top, status.st_dev, devices)) return 0;
  std::set<std::pair<dev_t, ino_t>> visited = {{status.st_dev, status.st_ino}};
  std::vector<std::string> pending = {top};
  const uid_t user = ::geteuid();
  std::size_t entries = 0;

  while (!pending.empty()) {
    const std::string current = std::move(pending.back());
    pending.pop_back();
    DIR* directory = ::opendir(current.c_str());
    if (directory == nullptr) continue;
    bool go = true;
    while (const dirent* entry = ::readdir(directory)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (++entries > kScanMaxEntries) {
        if (err != nullptr) {
          std::fprintf(err, "charveil: %s: more than %zu entries; the search of the photo folder stops there\n",
                       top.c_str(), kScanMaxEntries);
        }
        go = false;
        break;
      }
      if (ScanSkipsName(name)) continue;
      std::string path = current;
      if (path.back() != '/') path += '/';
      path += name;
      if (::lstat(path.c_str(), &status) != 0) continue;
      if (S_ISLNK(status.st_mode)) {
        // As the kernel's protected_symlinks reasons: a link is trusted only
        // when its owner is the one following it, or root.
        if (status.st_uid != user && status.st_uid != 0) continue;
        if (::stat(path.c_str(), &status) != 0) continue;  // a dangling link
      }
      if (S_ISDIR(status.st_mode)) {
        if (!IsPseudoFileSystem(path, status.st_dev, devices) && visited.insert({status.st_dev, status.st_ino}).second) {
          pending.push_back(std::move(path));
        }
      } else if (S_ISREG(status.st_mode)) {
        go = found({std::move(path), static_cast<std::uint64_t>(status.st_size), Nanoseconds(status.st_mtim)});
        if (!go) break;
      }
    }
    ::closedir(directory);
    if (!go) break;
  }
  return entries;
}

}  // namespace charveil::platform
