// FolderScanProcess: on Windows, a photo folder search run in a process of
// its own (charveil-tool scan), whose records come over a pipe that is read
// without waiting.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "app/photo_jobs.h"
#include "app/scan_stream.h"

namespace charveil::platform {

// A thread is not enough for a photo folder: a call that a network folder
// has taken cannot be ended until its server answers, and a thread inside
// it keeps the whole show alive. A process stuck there is left behind; its
// job ends it with the show.
class FolderScanProcess {
 public:
  // The search keeps its pending folders and those it has seen: far less
  // than this within kScanMaxEntries entries.
  static constexpr SIZE_T kMemoryBytes = SIZE_T{256} << 20;

  FolderScanProcess() = default;
  ~FolderScanProcess() { Stop(); }
  FolderScanProcess(const FolderScanProcess&) = delete;
  FolderScanProcess& operator=(const FolderScanProcess&) = delete;

  // As PhotoJobs::StartScan and TakeScan: `tool scan FOLDER` runs with
  // `token` (see CreateSandboxToken; the show's own when null) in a job of
  // its own. Take reads what the search has sent so far and never waits.
  void Start(const std::filesystem::path& tool, const std::filesystem::path& folder, HANDLE token);
  bool Take(std::vector<ScannedPhoto>* files);
  // Ends a running search, leaving it behind when it does not go at once.
  void Stop();

  // The running search, and its job; null when none runs.
  HANDLE process() const { return process_; }
  HANDLE job() const { return job_; }

 private:
  HANDLE job_ = nullptr;
  HANDLE process_ = nullptr;
  HANDLE pipe_ = nullptr;
  std::optional<ScanStreamReader> stream_;
  std::filesystem::path folder_;
  bool saidNoFolder_ = false;
};

}  // namespace charveil::platform
