// FolderScanThread: one search at a time, its result handed over once.
#include "app/folder_scan_thread.h"

#include <utility>

namespace charveil {

void FolderScanThread::Start(const std::filesystem::path& folder) {
  if (thread_.joinable()) {
    // A search still running is left alone and the new folder is ignored; a finished result nobody
    // took is replaced.
    if (!done_.load()) return;
    // Assigning to a std::thread that is still joinable ends the program, so the finished one is
    // joined first.
    thread_.join();
  }
  cancel_ = false;
  done_ = false;
  thread_ = std::thread([this, folder] {
    std::vector<ScannedPhoto> found = search_(folder, cancel_);
    {
      const std::lock_guard lock(mutex_);
      found_ = std::move(found);
    }
    // Set last: Take must not see it before found_ is filled.
    done_ = true;
  });
}

bool FolderScanThread::Take(std::vector<ScannedPhoto>* files) {
  if (!thread_.joinable() || !done_.load()) return false;
  thread_.join();
  const std::lock_guard lock(mutex_);
  *files = std::move(found_);
  found_.clear();
  return true;
}

void FolderScanThread::Stop() {
  cancel_ = true;
  if (thread_.joinable()) thread_.join();
  done_ = false;
}

}  // namespace charveil
