// PosixPhotoJobs: a search process and fork/exec of the converter.
#include "platform/posix/photo_jobs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>


namespace charveil::platform {
namespace {

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void ExecConverter(char* const* argv, pid_t parent) {
  // The converter ends with the show even when the show is killed outright.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, 0);
  if (errno == 0 && current < PosixPhotoJobs::kNice) ::setpriority(PRIO_PROCESS, 0, PosixPhotoJobs::kNice);
  for (const auto& [resource, value] : {std::pair{RLIMIT_CPU, rlim_t{PosixPhotoJobs::kCpuSeconds}},
                                        std::pair{RLIMIT_AS, rlim_t{PosixPhotoJobs::kAddressSpace}}}) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0) continue;
    limit.rlim_cur = std::min(limit.rlim_max, value);
    if (resource == RLIMIT_CPU) limit.rlim_max = std::min(limit.rlim_max, value + 5);  // then SIGKILL
    ::setrlimit(resource, &limit);
  }
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
  }
  // Nothing of the show's (its X connection, its pipes) reaches the converter.
  ::close_range(3, ~0u, 0);
  ::execv(argv[0], argv);
  ::_exit(127);
}

}  // namespace

PosixPhotoJobs::~PosixPhotoJobs() { StopAll(); }

void PosixPhotoJobs::StartScan(const std::filesystem::path& folder) { scan_.Start(folder); }

bool PosixPhotoJobs::TakeScan(std::vector<ScannedPhoto>* files) { return scan_.Take(files); }

bool PosixPhotoJobs::StartConversion(const std::vector<std::string>& arguments) {
  if (child_ != 0 || arguments.empty()) return false;
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) ExecConverter(argv.data(), parent);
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
    return Conversion::Failed;
  }
  child_ = 0;
  if (ended < 0) return Conversion::Failed;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Conversion::Succeeded : Conversion::Failed;
}

void PosixPhotoJobs::EndConversion() {
  if (child_ == 0) return;
  ::kill(child_, SIGKILL);
  while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
  }
  child_ = 0;
}

void PosixPhotoJobs::StopAll() {
  EndConversion();
  scan_.Stop();
}

}  // namespace charveil::platform
