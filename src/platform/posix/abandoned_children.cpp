/*
 * Polls killed children without blocking, keeping the pids of those that outlast the grace time.
 */
#include "platform/posix/abandoned_children.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace charveil::platform {

void AbandonedChildren::Abandon(pid_t pid) {
  // To waitpid, 0 or a negative pid means a group or any child.
  if (pid <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGraceMs);
  while (::waitpid(pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      pids_.push_back(pid);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void AbandonedChildren::Reap() {
  // Nonzero means reaped or failed (-1); either way the pid is dropped.
  std::erase_if(pids_, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace charveil::platform
