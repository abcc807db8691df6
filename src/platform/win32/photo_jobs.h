// Win32PhotoJobs: photo jobs on Windows: the folder search on a thread, each
// conversion in a child process at low priority and low integrity with a
// restricted token, inside a job object that limits it and ends it with the
// show.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/folder_scan_thread.h"
#include "app/photo_jobs.h"
#include "platform/win32/folder_scan.h"

namespace charveil::platform {

class Win32PhotoJobs final : public PhotoJobs {
 public:
  static constexpr DWORD kPriorityClass = BELOW_NORMAL_PRIORITY_CLASS;
  // A 24-megapixel JPEG converts in well under a second; a photo that takes
  // this long is a decoder bomb.
  static constexpr unsigned kCpuSeconds = 10;
  static constexpr SIZE_T kMemoryBytes = SIZE_T{1} << 30;
  // A converter asleep (a stalled network folder) uses no CPU time: it is
  // ended after this long all the same.
  static constexpr std::chrono::seconds kWallLimit{60};

  Win32PhotoJobs();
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
  // Whether converters get the restricted low-integrity token.
  bool restricted() const { return token_ != nullptr; }

 private:
  void EndConversion();

  HANDLE job_ = nullptr;
  HANDLE token_ = nullptr;

  FolderScanThread scan_{&ScanPhotoFolder};

  HANDLE process_ = nullptr;
  std::wstring output_;  // the running converter's output, labelled low while it runs
  std::chrono::steady_clock::time_point started_;
};

}  // namespace charveil::platform
