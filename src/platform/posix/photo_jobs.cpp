// PosixPhotoJobs: a search process, and the converter started by clone with
// the show's memory shared until exec (nothing of the show is copied).
#include "platform/posix/photo_jobs.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

extern char** environ;

namespace charveil::platform {
namespace {

// What the child needs, all prepared by the show: between clone and exec
// the child shares the show's memory and may only make system calls, none
// on a path of the photo folder (a stalled share would hold the show).
struct ChildSetup {
  char* const* argv = nullptr;
  pid_t parent = 0;
  bool ownUserNamespace = false;
  std::string uidMap;
  std::string gidMap;
  // Set by a child that ended before exec because its namespaces or its
  // sandbox could not be set up, which the show reads once clone returns.
  enum class Failure { None, Namespaces, Sandbox } failure = Failure::None;
};

bool WriteProcFile(const char* path, std::string_view text) {
  const int file = ::open(path, O_WRONLY | O_CLOEXEC);
  if (file < 0) return false;
  const bool written = ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(file);
  return written;
}

// Limits the converter cannot raise again: the soft and the hard one alike,
// but for the CPU, where the soft limit sends SIGXCPU and the hard one ends
// it two seconds later.
void SetLimits() {
  const std::pair<int, rlim_t> limits[] = {{RLIMIT_CPU, PosixPhotoJobs::kCpuSeconds},
                                           {RLIMIT_AS, PosixPhotoJobs::kAddressSpace},
                                           {RLIMIT_FSIZE, PosixPhotoJobs::kFileBytes},
                                           {RLIMIT_CORE, 0}};
  for (const auto& [resource, value] : limits) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0) continue;
    limit.rlim_cur = std::min(limit.rlim_max, value);
    limit.rlim_max = resource == RLIMIT_CPU ? std::min(limit.rlim_max, value + 2) : limit.rlim_cur;
    ::setrlimit(resource, &limit);
  }
}

// Runs in the child, on its own stack, until exec: system calls only. Not
// instrumented by AddressSanitizer, which takes the other stack for a fault.
[[gnu::no_sanitize_address]] int ExecConverter(void* data) {
  auto& setup = *static_cast<ChildSetup*>(data);
  // The show ends the whole group, whatever the converter starts.
  ::setpgid(0, 0);
  // The converter ends with the show even when the show is killed outright.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != setup.parent) ::_exit(127);
  // The show's handlers would run on the show's memory: back to defaults,
  // then the signals the show blocked around clone are let through.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &standard, nullptr);
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, 0);
  if (errno == 0 && current < PosixPhotoJobs::kNice) ::setpriority(PRIO_PROCESS, 0, PosixPhotoJobs::kNice);
  SetLimits();
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
  }
  // Nothing of the show's (its X connection, its pipes, its cache files)
  // reaches the converter. They close at exec, after the show is let go:
  // closing a file of a network or FUSE folder here would wait for its
  // server (a flush), and hold the show with it.
  if (::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) != 0) ::close_range(3, ~0u, 0);
  // In a user namespace of its own (with an empty network namespace), the
  // converter is the same user; the maps say so.
  if (setup.ownUserNamespace && (!WriteProcFile("/proc/self/uid_map", setup.uidMap) ||
                                 !WriteProcFile("/proc/self/setgroups", "deny") ||
                                 !WriteProcFile("/proc/self/gid_map", setup.gidMap))) {
    setup.failure = ChildSetup::Failure::Namespaces;
    ::_exit(127);
  }
  // The rest of the sandbox names the photo: the converter raises it itself
  // (--sandbox), before it opens the photo.
  if (!ForbidNewPrivileges()) {
    setup.failure = ChildSetup::Failure::Sandbox;
    ::_exit(127);
  }
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(setup.argv[0], setup.argv, environ);
  ::_exit(127);
}

// Starts the child on `stack`, sharing the show's memory and with the show
// held until it has called exec or ended. 0 when clone fails or the child
// ended before exec, unable to set itself up (setup.failure says why).
pid_t CloneConverter(ChildSetup& setup, std::vector<char>& stack, int namespaces) {
  // No handler of the show's may run in the child before it resets them.
  sigset_t all;
  sigset_t previous;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  setup.ownUserNamespace = namespaces != 0;
  setup.failure = ChildSetup::Failure::None;
  const pid_t child =
      ::clone(&ExecConverter, stack.data() + stack.size(), CLONE_VM | CLONE_VFORK | SIGCHLD | namespaces, &setup);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (child > 0 && setup.failure != ChildSetup::Failure::None) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return 0;
  }
  return child > 0 ? child : 0;
}

}  // namespace

PosixPhotoJobs::~PosixPhotoJobs() { StopAll(); }

void PosixPhotoJobs::StartScan(const std::filesystem::path& folder) { scan_.Start(folder); }

bool PosixPhotoJobs::TakeScan(std::vector<ScannedPhoto>* files) { return scan_.Take(files); }

bool PosixPhotoJobs::StartConversion(const std::vector<std::string>& arguments) {
  ended_.Reap();
  if (child_ != 0 || arguments.empty()) return false;
  if (!probed_) features_ = ProbeSandboxFeatures();
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(const_cast<char*>(kSandboxOption));
  argv.push_back(nullptr);
  ChildSetup setup;
  setup.argv = argv.data();
  setup.parent = ::getpid();
  setup.uidMap = std::to_string(::geteuid()) + " " + std::to_string(::geteuid()) + " 1\n";
  setup.gidMap = std::to_string(::getegid()) + " " + std::to_string(::getegid()) + " 1\n";
  std::vector<char> stack(std::size_t{256} << 10);
  // Where user namespaces are not allowed, the converter runs without one.
  pid_t child = probed_ && !networkNamespace_ ? 0 : CloneConverter(setup, stack, CLONE_NEWUSER | CLONE_NEWNET);
  if (!probed_) networkNamespace_ = child != 0 || setup.failure == ChildSetup::Failure::Sandbox;
  // A sandbox that cannot be raised says nothing about the photo: the
  // conversion does not start.
  if (child == 0 && setup.failure != ChildSetup::Failure::Sandbox) child = CloneConverter(setup, stack, 0);
  if (!probed_) {
    probed_ = true;
    const std::string missing = MissingSandboxFeatures(features_, networkNamespace_);
    if (!missing.empty()) {
      err_ << "charveil: photos are converted without " << missing << " (not offered by this system)\n";
    }
  }
  if (child == 0) return false;
  child_ = child;
  childStarted_ = std::chrono::steady_clock::now();
  return true;
}

PhotoJobs::Conversion PosixPhotoJobs::PollConversion() {
  if (child_ == 0) return Conversion::Idle;
  int status = 0;
  const pid_t ended = ::waitpid(child_, &status, WNOHANG);
  if (ended == 0) {
    if (std::chrono::steady_clock::now() - childStarted_ < kWallLimit) return Conversion::Running;
    EndConversion();
    return Conversion::FailedByLimit;
  }
  const pid_t group = child_;
  child_ = 0;
  // Whatever the converter left running goes with it.
  ::kill(-group, SIGKILL);
  if (ended < 0) return Conversion::Failed;
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return Conversion::Succeeded;
    return WEXITSTATUS(status) == kConverterOutOfMemory ? Conversion::FailedByLimit : Conversion::Failed;
  }
  // SIGXCPU and SIGKILL from the CPU limit, SIGXFSZ from the file size limit.
  const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return signal == SIGXCPU || signal == SIGKILL || signal == SIGXFSZ ? Conversion::FailedByLimit : Conversion::Failed;
}

void PosixPhotoJobs::EndConversion() {
  if (child_ == 0) return;
  ::kill(-child_, SIGKILL);
  ::kill(child_, SIGKILL);
  // Not waited for: a converter reading a photo on a share that stopped answering dies only once it answers.
  ended_.Abandon(child_);
  child_ = 0;
}

void PosixPhotoJobs::StopAll() {
  EndConversion();
  scan_.Stop();
}

}  // namespace charveil::platform
