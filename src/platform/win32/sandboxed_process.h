// SandboxedProcess: how the show starts its helper programs on Windows (the
// converter, the folder search): below normal priority, with a restricted
// low-integrity token, inside a job that limits them and ends them with the
// show.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace charveil::platform {

inline constexpr DWORD kSandboxPriority = BELOW_NORMAL_PRIORITY_CLASS;
// How long an ended process is given to go before it is left behind: any
// that is not stuck goes well within it, and a stop still ends the show
// within a second.
inline constexpr DWORD kEndGraceMs = 300;

struct SandboxLimits {
  SIZE_T memoryBytes = 0;
  unsigned cpuSeconds = 0;  // user time per process; 0: none
};

// A job holding one process at a time within `limits`, with none of the
// desktop's (other processes' windows and hooks, the clipboard, system
// settings, logging off). It ends its process when its last handle closes,
// the show's, however the show ends. Null when the system refuses one.
HANDLE CreateSandboxJob(const SandboxLimits& limits);

// The show's own token with every privilege but change-notify dropped and
// at low integrity: the process may read what the user reads, and write
// nothing of medium integrity, which is all of the user's profile. Null
// when the system refuses it.
HANDLE CreateSandboxToken();

// Starts `arguments` (UTF-8, the program first) with no window, with
// `token` (the show's own when null), suspended until it is in `job`, so
// that it never runs a moment outside its limits. With `output`, that
// becomes its standard output and the show's standard error its own; no
// other handle is inherited. The process's handle, or null when it could
// not start.
HANDLE StartSandboxed(HANDLE job, HANDLE token, const std::vector<std::string>& arguments, HANDLE output = nullptr);

// Ends `process` and closes its handle, giving it kEndGraceMs to go: a
// process stuck in a call on a network folder ends only when the call does,
// and the show does not wait for that.
void EndAndLeave(HANDLE process);

}  // namespace charveil::platform
