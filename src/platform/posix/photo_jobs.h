// PosixPhotoJobs: photo jobs on POSIX: the folder search in a process, each
// conversion in a child process at low priority with limits.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/photo_jobs.h"
#include "platform/posix/folder_scan_process.h"

namespace charveil::platform {

class PosixPhotoJobs final : public PhotoJobs {
 public:
  static constexpr int kNice = 10;
  static constexpr unsigned kCpuSeconds = 60;
  static constexpr unsigned long long kAddressSpace = 1ull << 30;
  // A converter asleep (a stalled network folder) uses no CPU time: it is
  // ended after this long all the same.
  static constexpr std::chrono::seconds kWallLimit{300};

  PosixPhotoJobs() = default;
  ~PosixPhotoJobs() override;

  void StartScan(const std::filesystem::path& folder) override;
  bool TakeScan(std::vector<ScannedPhoto>* files) override;
  bool StartConversion(const std::vector<std::string>& arguments) override;
  Conversion PollConversion() override;
  void StopAll() override;

  // The converter's process id, 0 when none runs.
  pid_t conversionProcess() const { return child_; }

 private:
  void EndConversion();

  FolderScanProcess scan_;

  pid_t child_ = 0;
  std::chrono::steady_clock::time_point childStarted_;
};

}  // namespace charveil::platform
