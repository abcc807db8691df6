// AbandonedChildren: child processes the show has killed but does not wait for.
#pragma once

#include <sys/types.h>

#include <vector>

namespace charveil::platform {

// A child stuck in a call that a network or FUSE file system has taken dies
// of its SIGKILL only once the server answers; waiting for it would hold the
// show as long. Such a child is left here and reaped, without waiting, by a
// later call; whatever is still here when the show ends goes with it.
class AbandonedChildren {
 public:
  // How long a killed child is given to end before it is left behind: a
  // SIGKILL ends any child that is not stuck well within it, and a stop
  // still ends the show within a second.
  static constexpr int kGraceMs = 300;

  // Reaps `pid`, killed just before, once it has ended; one that has not
  // within kGraceMs is kept for a later Reap.
  void Abandon(pid_t pid);
  // Reaps those that have ended since.
  void Reap();

 private:
  std::vector<pid_t> pids_;
};

}  // namespace charveil::platform
