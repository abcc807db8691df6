// PrivateFolder on mkdtemp, marked in use by a lock on the folder;
// ProgramFolder from /proc/self/exe.
#include "platform/posix/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <system_error>

namespace charveil::platform {
namespace {

// Gives a run a scratch folder with a recognisable name and clears those left by runs that are
// gone. The constructor locks its folder with flock, which the kernel drops once the descriptor is
// closed, even by a kill, so the sweep takes a folder it can lock as abandoned. Both build on the
// same prefix and base folder.
constexpr std::string_view kPrefix = "charveil-cache-";

std::string TemporaryBase() {
  const char* base = std::getenv("TMPDIR");
  // An unset, empty or relative TMPDIR gives /tmp.
  return base != nullptr && *base == '/' ? base : "/tmp";
}

}  // namespace

void RemoveAbandonedPrivateFolders() {
  const std::string base = TemporaryBase();
  DIR* directory = ::opendir(base.c_str());
  if (directory == nullptr) return;
  const uid_t user = ::geteuid();
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name = entry->d_name;
    // mkdtemp replaces the six X's, so a match has 15 + 6 = 21 characters.
    if (!name.starts_with(kPrefix) || name.size() != kPrefix.size() + 6) continue;
    const std::string path = base + "/" + std::string(name);
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) continue;
    struct stat status {};
    // LOCK_NB makes a folder in use fail at once instead of stalling the sweep.
    if (::fstat(folder, &status) == 0 && status.st_uid == user && ::flock(folder, LOCK_EX | LOCK_NB) == 0) {
      std::error_code error;
      std::filesystem::remove_all(path, error);
    }
    ::close(folder);
  }
  ::closedir(directory);
}

PrivateFolder::PrivateFolder() {
  std::string pattern = TemporaryBase() + "/" + std::string(kPrefix) + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return;
  lock_ = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (lock_ >= 0) ::flock(lock_, LOCK_EX | LOCK_NB);
  path_ = pattern;
}

PrivateFolder::~PrivateFolder() {
  // Removal precedes the close, so the lock still keeps other sweeps away.
  if (!path_.empty()) {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  if (lock_ >= 0) ::close(lock_);
}

std::filesystem::path ProgramFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
}

}  // namespace charveil::platform
