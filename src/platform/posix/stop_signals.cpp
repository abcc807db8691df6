// Stop signals: handlers for SIGTERM, SIGINT and SIGHUP that write into a self-pipe, and the child that a
// stop kills.
//
// A signal handler and a fork handler can reach no object, so their state is kept at file level: the
// pipes' ends, whether a stop arrived, and the child standing in for the program.
#include "platform/posix/stop_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace charveil::platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int gReadEnd = -1;
volatile std::sig_atomic_t gWriteEnd = -1;
volatile std::sig_atomic_t gStopped = 0;
// Set while RunWithStoppableChild runs: a fork then makes the child that a stop kills.
volatile std::sig_atomic_t gGuarding = 0;
volatile std::sig_atomic_t gChild = 0;
// The forked child tells the parent its id through this pipe, before the parent's fork() returns.
int gChildIds[2] = {-1, -1};
bool gInstalled = false;
bool gInstallResult = false;

void KillChild() {
  const pid_t child = gChild;
  if (child > 0) kill(-child, SIGKILL);
}

void OnSignal(int signal) {
  const int saved = errno;
  gStopped = 1;
  const auto byte = static_cast<unsigned char>(signal);
  // A full pipe already holds a stop; losing this byte loses nothing.
  [[maybe_unused]] const ssize_t written = write(gWriteEnd, &byte, 1);
  KillChild();
  errno = saved;
}

void InChildAfterFork() {
  if (gGuarding == 0) return;
  gGuarding = 0;
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (const int signal : kSignals) std::signal(signal, SIG_DFL);
  const pid_t self = getpid();
  [[maybe_unused]] const ssize_t written = write(gChildIds[1], &self, sizeof self);
}

void InParentAfterFork() {
  if (gGuarding == 0) return;
  pid_t child = 0;
  ssize_t count = 0;
  do {
    count = read(gChildIds[0], &child, sizeof child);
  } while (count < 0 && errno == EINTR);
  if (count != sizeof child) return;
  gChild = child;
  // A stop that came between the fork and now found no child to kill.
  if (gStopped != 0) KillChild();
}

}  // namespace

bool InstallStopSignals() {
  if (gInstalled) return gInstallResult;
  gInstalled = true;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  gReadEnd = ends[0];
  gWriteEnd = ends[1];
  if (pipe2(gChildIds, O_CLOEXEC) == 0) pthread_atfork(nullptr, InParentAfterFork, InChildAfterFork);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kSignals) {
    if (sigaction(signal, &action, nullptr) != 0) return false;
  }
  gInstallResult = true;
  return true;
}

int StopSignalFd() { return gInstallResult ? gReadEnd : -1; }

int TakeStopSignal() {
  if (!gInstallResult) return 0;
  unsigned char bytes[16];
  int first = 0;
  ssize_t count = 0;
  while ((count = read(gReadEnd, bytes, sizeof bytes)) > 0) {
    if (first == 0) first = bytes[0];
  }
  return first;
}

void RunWithStoppableChild(void (*run)(void* context), void* context) {
  if (gStopped != 0) return;
  if (gChildIds[0] < 0) {
    run(context);
    return;
  }
  gGuarding = 1;
  run(context);
  gGuarding = 0;
  gChild = 0;
}

}  // namespace charveil::platform
