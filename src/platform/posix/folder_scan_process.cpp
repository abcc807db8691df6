// FolderScanProcess: fork, the search streaming records into a pipe, and
// the show's side reading them without blocking.
#include "platform/posix/folder_scan_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "app/photo_places.h"
#include "imaging/path_text.h"
#include "platform/posix/folder_scan.h"

namespace charveil::platform {
namespace {

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// The search process: it ends with the show (PR_SET_PDEATHSIG), sends what
// it finds and exits without running the show's exit handlers.
[[noreturn]] void RunSearch(const std::string& folder, int out, pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(0);
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::setpriority(PRIO_PROCESS, 0, 10);
  if (::dup2(out, STDOUT_FILENO) < 0) ::_exit(1);
  // Nothing of the show's (its display connection, its pipes) stays open here.
  ::close_range(3, ~0u, 0);
  std::string batch;
  // Whether the folder is one is the search's to find out too: the show
  // makes no call on it. A file names the folder it lies in.
  const std::filesystem::path top = FolderOf(folder);
  struct stat status {};
  if (::stat(top.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    AppendScanNoFolder(batch);
    ::_exit(WriteAll(STDOUT_FILENO, batch) ? 0 : 1);
  }
  bool sent = true;
  ScanPhotoFolder(
      top,
      [&](const ScannedPhoto& photo) {
        AppendScanRecord(batch, photo);
        if (batch.size() >= (std::size_t{64} << 10)) {
          sent = WriteAll(STDOUT_FILENO, batch);
          batch.clear();
        }
        return sent;
      },
      stderr);
  AppendScanEnd(batch);
  ::_exit(sent && WriteAll(STDOUT_FILENO, batch) ? 0 : 1);
}

}  // namespace

void FolderScanProcess::Start(const std::filesystem::path& folder) {
  leftovers_.Reap();
  if (child_ != 0) return;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  const std::string name = folder.string();
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    RunSearch(name, ends[1], parent);
  }
  ::close(ends[1]);
  if (child < 0) {
    ::close(ends[0]);
    return;
  }
  ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
  child_ = child;
  pipe_ = ends[0];
  folder_ = folder;
  stream_.emplace(folder);
}

bool FolderScanProcess::Take(std::vector<ScannedPhoto>* files) {
  leftovers_.Reap();
  if (pipe_ < 0) return false;
  bool ended = false;
  char chunk[1 << 16];
  for (std::size_t taken = 0; taken < ScanStreamReader::kReadPerTake;) {
    const ssize_t got = ::read(pipe_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ended = errno != EAGAIN;
      break;
    }
    if (got == 0) {
      ended = true;  // the search died before its end: what came is kept
      break;
    }
    taken += static_cast<std::size_t>(got);
    if (!stream_->Add(chunk, static_cast<std::size_t>(got))) {
      ended = true;
      break;
    }
  }
  if (!ended) return false;
  if (stream_->full()) ::kill(child_, SIGKILL);
  if (stream_->noFolder() && !saidNoFolder_) {
    std::fprintf(stderr, "charveil: %s%s: no such folder; showing the bundled pictures\n", namedBy_.c_str(),
                 PrintablePath(folder_).c_str());
    saidNoFolder_ = true;
  }
  *files = stream_->Take();
  Finish();
  return true;
}

void FolderScanProcess::Finish() {
  if (pipe_ >= 0) ::close(pipe_);
  pipe_ = -1;
  leftovers_.Abandon(child_);
  child_ = 0;
  stream_.reset();
}

void FolderScanProcess::Stop() {
  if (child_ != 0) ::kill(child_, SIGKILL);
  Finish();
}

}  // namespace charveil::platform
