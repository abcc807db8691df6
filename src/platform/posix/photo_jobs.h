// PosixPhotoJobs: photo jobs on POSIX: the folder search in a process, each
// conversion in a child process of its own process group, at low priority,
// with limits it cannot raise and, on Linux, in a sandbox.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/photo_jobs.h"
#include "platform/posix/abandoned_children.h"
#include "platform/posix/converter_sandbox.h"
#include "platform/posix/folder_scan_process.h"

namespace charveil::platform {

class PosixPhotoJobs final : public PhotoJobs {
 public:
  static constexpr int kNice = 10;
  // A 24-megapixel JPEG converts in well under a second; a photo that takes
  // this long is a decoder bomb.
  static constexpr unsigned kCpuSeconds = 10;
  static constexpr unsigned long long kAddressSpace = 1ull << 30;
  // The picture file it writes is well under this.
  static constexpr unsigned long long kFileBytes = 64ull << 20;
  // Added to every converter's arguments: the converter raises the walls
  // that name its files itself (ConverterSandbox), so the show never waits
  // on the photo folder.
  static constexpr const char* kSandboxOption = "--sandbox";
  // A converter asleep (a stalled network folder) uses no CPU time: it is
  // ended after this long all the same.
  static constexpr std::chrono::seconds kWallLimit{60};

  // Says on `err`, once, which of the sandbox's walls the kernel lacks.
  // `folderNamedBy` begins the line that says the photo folder is none (FolderScanProcess).
  explicit PosixPhotoJobs(std::ostream& err = std::cerr, std::string folderNamedBy = {})
      : err_(err), scan_(std::move(folderNamedBy)) {}
  ~PosixPhotoJobs() override;

  void StartScan(const std::filesystem::path& folder) override;
  bool TakeScan(std::vector<ScannedPhoto>* files) override;
  bool StartConversion(const std::vector<std::string>& arguments) override;
  Conversion PollConversion() override;
  void StopAll() override;

  // The converter's process id (and its process group's), 0 when none runs.
  pid_t conversionProcess() const { return child_; }
  // What the sandbox of the last conversion had of what it asks for.
  const SandboxFeatures& sandboxFeatures() const { return features_; }
  bool networkNamespace() const { return networkNamespace_; }

 private:
  void EndConversion();

  std::ostream& err_;
  FolderScanProcess scan_;
  SandboxFeatures features_;
  bool probed_ = false;
  bool networkNamespace_ = false;

  pid_t child_ = 0;
  AbandonedChildren ended_;  // killed converters not yet reaped
  std::chrono::steady_clock::time_point childStarted_;
};

}  // namespace charveil::platform
