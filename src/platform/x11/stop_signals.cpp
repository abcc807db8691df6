// StopSignals: handlers for SIGTERM, SIGINT and SIGHUP that write into a self-pipe.
//
// A signal handler can reach no object, so the pipe's write end is the one piece of state at file level.
#include "platform/x11/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace charveil::platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
volatile std::sig_atomic_t gWriteEnd = -1;
struct sigaction gPrevious[3];

void OnSignal(int signal) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signal);
  // A full pipe already holds a stop; losing this byte loses nothing.
  [[maybe_unused]] const ssize_t written = write(gWriteEnd, &byte, 1);
  errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
  int ends[2];
  if (gWriteEnd >= 0 || pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  readEnd_ = ends[0];
  writeEnd_ = ends[1];
  gWriteEnd = writeEnd_;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &gPrevious[i]);
}

StopSignals::~StopSignals() {
  if (readEnd_ < 0) return;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
  gWriteEnd = -1;
  close(readEnd_);
  close(writeEnd_);
}

int StopSignals::Take() {
  if (readEnd_ < 0) return 0;
  unsigned char bytes[16];
  int first = 0;
  ssize_t count = 0;
  while ((count = read(readEnd_, bytes, sizeof bytes)) > 0) {
    if (first == 0) first = bytes[0];
  }
  return first;
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "signal";
  }
}

}  // namespace charveil::platform
