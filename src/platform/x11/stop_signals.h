// StopSignals: SIGTERM, SIGINT and SIGHUP turned into something a poll() can wait for.
#pragma once

namespace charveil::platform {

// While it lives, the three signals that ask a saver to stop no longer end the process: each writes its
// number into a pipe (the self-pipe way, safe in a signal handler), whose read end `fd()` wakes a poll.
// One at a time per process; the previous handlers come back when it goes.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  bool ok() const { return readEnd_ >= 0; }
  int fd() const { return readEnd_; }
  // The first signal that has arrived since the last call (0 for none); never blocks.
  int Take();

 private:
  int readEnd_ = -1;
  int writeEnd_ = -1;
};

// The signal's usual name ("SIGTERM"), or "signal".
const char* SignalName(int signal);

}  // namespace charveil::platform
