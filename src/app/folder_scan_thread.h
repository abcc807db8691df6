// FolderScanThread: a photo folder search run on a thread of its own, which
// the platforms' photo jobs share; the search itself is the platform's.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "app/photo_jobs.h"

namespace charveil {

class FolderScanThread {
 public:
  // The platform's search: the candidates under a folder, stopping early once `cancel` is set.
  using Search = std::vector<ScannedPhoto> (*)(const std::filesystem::path& folder, const std::atomic<bool>& cancel);

  explicit FolderScanThread(Search search) : search_(search) {}
  ~FolderScanThread() { Stop(); }
  FolderScanThread(const FolderScanThread&) = delete;
  FolderScanThread& operator=(const FolderScanThread&) = delete;

  // As PhotoJobs::StartScan and TakeScan.
  void Start(const std::filesystem::path& folder);
  bool Take(std::vector<ScannedPhoto>* files);
  // Abandons a running search and waits for its thread.
  void Stop();

 private:
  Search search_;
  std::thread thread_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> done_{false};
  std::mutex mutex_;
  std::vector<ScannedPhoto> found_;
};

}  // namespace charveil
