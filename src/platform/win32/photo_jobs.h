// Win32PhotoJobs: photo jobs on Windows: the folder search and each
// conversion in a child process of their own, at low priority and low
// integrity with a restricted token, inside a job object that limits it and
// ends it with the show.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/photo_jobs.h"
#include "platform/win32/folder_scan_process.h"

namespace charveil::platform {

class Win32PhotoJobs final : public PhotoJobs {
 public:
  // A 24-megapixel JPEG converts in well under a second; a photo that takes
  // this long is a decoder bomb.
  static constexpr unsigned kCpuSeconds = 10;
  static constexpr SIZE_T kMemoryBytes = SIZE_T{1} << 30;
  // A converter asleep (a stalled network folder) uses no CPU time: it is
  // ended after this long all the same.
  static constexpr std::chrono::seconds kWallLimit{60};

  // `tool` is charveil-tool.exe, which runs the folder searches; without
  // it no search runs.
  explicit Win32PhotoJobs(std::filesystem::path tool = {});
  ~Win32PhotoJobs() override;
  Win32PhotoJobs(const Win32PhotoJobs&) = delete;
  Win32PhotoJobs& operator=(const Win32PhotoJobs&) = delete;

  void StartScan(const std::filesystem::path& folder) override;
  bool TakeScan(std::vector<ScannedPhoto>* files) override;
  bool StartConversion(const std::vector<std::string>& arguments) override;
  Conversion PollConversion() override;
  void StopAll() override;

  // The job every converter runs in (null when the system refused one, and
  // then no converter is started); the running converter, null when none.
  HANDLE job() const { return job_; }
  HANDLE conversionProcess() const { return process_; }
  // The running search, null when none.
  HANDLE scanProcess() const { return scan_.process(); }
  // Whether converters get the restricted low-integrity token.
  bool restricted() const { return token_ != nullptr; }

 private:
  void EndConversion();

  HANDLE job_ = nullptr;
  HANDLE token_ = nullptr;

  std::filesystem::path tool_;
  FolderScanProcess scan_;

  HANDLE process_ = nullptr;
  std::wstring output_;  // the running converter's output, labelled low while it runs
  std::chrono::steady_clock::time_point started_;
};

}  // namespace charveil::platform
