// PrivateFolder: a folder only this process uses, made in the system's
// temporary folder and removed with everything in it when the object ends
// (and, where the process ended without that, by the next one made); each
// backend that keeps converted photos implements it.
#pragma once

#include <filesystem>

namespace charveil::platform {

class PrivateFolder {
 public:
  // Makes the folder, open to this user alone; path() is empty when that failed.
  PrivateFolder();
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int lock_ = -1;  // on POSIX the folder, held locked while this process lives
};

}  // namespace charveil::platform
