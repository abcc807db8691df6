// FolderScanProcess: an anonymous pipe, the search started in its own job,
// and PeekNamedPipe so that a read never waits for it.
#include "platform/win32/folder_scan_process.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "imaging/path_text.h"
#include "platform/win32/sandboxed_process.h"

namespace charveil::platform {

void FolderScanProcess::Start(const std::filesystem::path& tool, const std::filesystem::path& folder, HANDLE token) {
  if (process_ != nullptr || tool.empty()) return;
  // A job for each search: one that is stuck, left behind, holds its own.
  job_ = CreateSandboxJob({kMemoryBytes, 0});
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  // The search waits while the pipe is full: room for what a tick reads.
  if (job_ == nullptr || CreatePipe(&read, &write, nullptr, ScanStreamReader::kReadPerTake) == FALSE) {
    Stop();
    return;
  }
  process_ = StartSandboxed(job_, token, {Utf8FromPath(tool), "scan", "--folder", Utf8FromPath(folder)}, write);
  // The show keeps no writing end: the pipe breaks when the search goes.
  CloseHandle(write);
  pipe_ = read;
  if (process_ == nullptr) {
    Stop();
    return;
  }
  folder_ = folder;
  stream_.emplace(folder);
}

bool FolderScanProcess::Take(std::vector<ScannedPhoto>* files) {
  if (pipe_ == nullptr) return false;
  bool ended = false;
  char chunk[1 << 16];
  for (std::size_t taken = 0; taken < ScanStreamReader::kReadPerTake && !ended;) {
    DWORD waiting = 0;
    if (PeekNamedPipe(pipe_, nullptr, 0, nullptr, &waiting, nullptr) == FALSE) {
      ended = true;  // the search has gone (its end sent or not): what came is kept
      break;
    }
    if (waiting == 0) break;
    DWORD got = 0;
    if (ReadFile(pipe_, chunk, std::min<DWORD>(waiting, sizeof chunk), &got, nullptr) == FALSE || got == 0) {
      ended = true;
      break;
    }
    taken += got;
    ended = !stream_->Add(chunk, got);
  }
  if (!ended) return false;
  if (stream_->noFolder() && !saidNoFolder_) {
    std::fprintf(stderr, "charveil: %s: no such folder; showing the bundled pictures\n", PrintablePath(folder_).c_str());
    saidNoFolder_ = true;
  }
  *files = stream_->Take();
  Stop();
  return true;
}

void FolderScanProcess::Stop() {
  EndAndLeave(process_);
  process_ = nullptr;
  if (pipe_ != nullptr) CloseHandle(pipe_);
  pipe_ = nullptr;
  // The last handle on the job: whatever still runs in it is ended.
  if (job_ != nullptr) CloseHandle(job_);
  job_ = nullptr;
  stream_.reset();
}

}  // namespace charveil::platform
