// FolderScanProcess: fork, the search streaming records into a pipe, and
// the show's side reading them without blocking.
#include "platform/posix/folder_scan_process.h"

#include <fcntl.h>
#include <linux/limits.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/photo_places.h"
#include "platform/posix/folder_scan.h"

namespace charveil::platform {
namespace {

// A record: the path's length (u32), the path, its size (u64) and time
// (i64), in this machine's byte order; the stream ends with kEndOfList,
// or is kNoFolder alone when the folder is none.
constexpr std::uint32_t kEndOfList = 0xFFFFFFFFu;
constexpr std::uint32_t kNoFolder = 0xFFFFFFFEu;
constexpr std::size_t kRecordTail = sizeof(std::uint64_t) + sizeof(std::int64_t);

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

void Append(std::string& out, const auto& value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); }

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
    Append(batch, kNoFolder);
    ::_exit(WriteAll(STDOUT_FILENO, batch) ? 0 : 1);
  }
  bool sent = true;
  ScanPhotoFolder(
      top,
      [&](const ScannedPhoto& photo) {
        const std::string& path = photo.path;
        Append(batch, static_cast<std::uint32_t>(path.size()));
        batch += path;
        Append(batch, photo.size);
        Append(batch, photo.modifiedNs);
        if (batch.size() >= (std::size_t{64} << 10)) {
          sent = WriteAll(STDOUT_FILENO, batch);
          batch.clear();
        }
        return sent;
      },
      stderr);
  Append(batch, kEndOfList);
  ::_exit(sent && WriteAll(STDOUT_FILENO, batch) ? 0 : 1);
}

}  // namespace

void FolderScanProcess::Start(const std::filesystem::path& folder) {
  leftovers_.Reap();
  if (child_ != 0) return;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  folder_ = folder.string();
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    RunSearch(folder_, ends[1], parent);
  }
  ::close(ends[1]);
  if (child < 0) {
    ::close(ends[0]);
    return;
  }
  ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
  child_ = child;
  pipe_ = ends[0];
}

bool FolderScanProcess::Take(std::vector<ScannedPhoto>* files) {
  leftovers_.Reap();
  if (pipe_ < 0) return false;
  bool ended = false;
  char chunk[1 << 16];
  for (std::size_t taken = 0; taken < kReadPerTake;) {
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
    buffer_.append(chunk, static_cast<std::size_t>(got));
    taken += static_cast<std::size_t>(got);
  }
  if (!ParseRecords()) ended = true;
  if (!ended) return false;
  *files = std::move(found_);
  found_.clear();
  Finish();
  return true;
}

bool FolderScanProcess::ParseRecords() {
  std::size_t at = 0;
  bool more = true;
  while (buffer_.size() - at >= sizeof(std::uint32_t)) {
    std::uint32_t length = 0;
    std::memcpy(&length, buffer_.data() + at, sizeof length);
    if (length == kNoFolder && found_.empty() && !saidNoFolder_) {
      std::fprintf(stderr, "charveil: %s%s: no such folder; showing the bundled pictures\n", namedBy_.c_str(),
                   folder_.c_str());
      saidNoFolder_ = true;
    }
    if (length == kEndOfList || length == kNoFolder || length == 0 || length > PATH_MAX) {
      more = false;  // the end, or a stream that makes no sense
      break;
    }
    if (buffer_.size() - at < sizeof length + length + kRecordTail) break;
    // The record and its path's block, with the allocator's own words.
    const std::size_t cost = sizeof(ScannedPhoto) + length + 16;
    if (listBytes_ + cost > kListBudget) {
      std::fprintf(stderr, "charveil: %s: the list of photos is full at %zu photos; the rest of the folder is left out\n",
                   folder_.c_str(), found_.size());
      ::kill(child_, SIGKILL);
      more = false;
      break;
    }
    listBytes_ += cost;
    ScannedPhoto photo;
    photo.path.assign(buffer_, at + sizeof length, length);
    std::memcpy(&photo.size, buffer_.data() + at + sizeof length + length, sizeof photo.size);
    std::memcpy(&photo.modifiedNs, buffer_.data() + at + sizeof length + length + sizeof photo.size,
                sizeof photo.modifiedNs);
    found_.push_back(std::move(photo));
    at += sizeof length + length + kRecordTail;
  }
  buffer_.erase(0, at);
  return more;
}

void FolderScanProcess::Finish() {
  if (pipe_ >= 0) ::close(pipe_);
  pipe_ = -1;
  leftovers_.Abandon(child_);
  child_ = 0;
  buffer_.clear();
  buffer_.shrink_to_fit();
  listBytes_ = 0;
}

void FolderScanProcess::Stop() {
  if (child_ != 0) ::kill(child_, SIGKILL);
  Finish();
  found_.clear();
}

}  // namespace charveil::platform
