// PrivateFolder: a folder only this run of the show uses, made in the user's
// temporary folder and removed with everything in it when the object ends.
#pragma once

#include <filesystem>

namespace charveil::platform {

class PrivateFolder {
 public:
  // Makes the folder; path() is empty when that failed.
  PrivateFolder();
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace charveil::platform
