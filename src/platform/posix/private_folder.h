// PrivateFolder: a folder only this process uses, made in the system's
// temporary folder and removed with everything in it when the object ends.
#pragma once

#include <filesystem>

namespace charveil::platform {

class PrivateFolder {
 public:
  // Makes the folder (mode 0700); path() is empty when that failed.
  PrivateFolder();
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The folder of the running program; empty when it cannot be told.
std::filesystem::path ProgramFolder();

}  // namespace charveil::platform
