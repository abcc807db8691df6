// FolderScanProcess: a photo folder search run in a process of its own,
// whose results come over a pipe that is read without waiting.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/photo_jobs.h"
#include "app/scan_stream.h"
#include "platform/posix/abandoned_children.h"

namespace charveil::platform {

// A thread is not enough for a photo folder: a call that a network or FUSE
// file system has taken cannot be ended until its server answers, and a
// thread inside it keeps the whole show alive. A process stuck there is
// left behind, and the kernel ends it with the show.
class FolderScanProcess {
 public:
  // `namedBy` begins the line that says the folder is none: where it was
  // named ("imageDirectory of ~/.xscreensaver, "), or empty.
  explicit FolderScanProcess(std::string namedBy = {}) : namedBy_(std::move(namedBy)) {}
  ~FolderScanProcess() { Stop(); }
  FolderScanProcess(const FolderScanProcess&) = delete;
  FolderScanProcess& operator=(const FolderScanProcess&) = delete;

  // As PhotoJobs::StartScan and TakeScan; Take reads what the search has
  // sent so far and never waits. A `folder` that is a file stands for the
  // folder it lies in; one that is no folder at all gives no photos, and is
  // said once on stderr.
  void Start(const std::filesystem::path& folder);
  bool Take(std::vector<ScannedPhoto>* files);
  // Abandons a running search without waiting for it.
  void Stop();

  // The search's process id, 0 when none runs.
  pid_t process() const { return child_; }

 private:
  void Finish();

  pid_t child_ = 0;
  int pipe_ = -1;
  std::optional<ScanStreamReader> stream_;
  std::filesystem::path folder_;
  std::string namedBy_;
  bool saidNoFolder_ = false;
  AbandonedChildren leftovers_;  // stopped searches not yet reaped
};

}  // namespace charveil::platform
