// PrivateFolder on Windows: under GetTempPathW, named by the process id and a counter,
// made for this user alone; making it fails on a name that exists, so the folder is new. Those of processes
// that are gone (killed shows) are removed first.
#include "platform/private_folder.h"

#include <windows.h>

#include <string>
#include <system_error>

#include "imaging/folder_handle.h"

namespace charveil::platform {
namespace {

// Whether the process `id` is gone; a process that cannot be opened for
// another reason (another user's) counts as alive.
bool ProcessGone(DWORD id) {
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  DWORD status = 0;
  const bool ended = GetExitCodeProcess(process, &status) != FALSE && status != STILL_ACTIVE;
  CloseHandle(process);
  return ended;
}

// Removes the folders charveil-PID-N in `base` whose process is gone.
void RemoveAbandoned(const std::filesystem::path& base) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
    const std::wstring name = it->path().filename().wstring();
    if (name.rfind(L"charveil-", 0) != 0 || !it->is_directory(error) || it->is_symlink(error)) continue;
    const std::wstring rest = name.substr(9);
    const std::size_t dash = rest.find(L'-');
    if (dash == 0 || dash == std::wstring::npos || rest.find_first_not_of(L"0123456789-") != std::wstring::npos) {
      continue;
    }
    const unsigned long long id = std::stoull(rest.substr(0, dash));
    std::error_code removal;
    if (id <= 0xFFFFFFFFull && ProcessGone(static_cast<DWORD>(id))) std::filesystem::remove_all(it->path(), removal);
  }
}

}  // namespace

PrivateFolder::PrivateFolder() {
  wchar_t temporary[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
  if (length == 0 || length > MAX_PATH) return;
  const std::filesystem::path base(std::wstring(temporary, length));
  RemoveAbandoned(base);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate =
        base / (L"charveil-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt));
    if (FolderHandle::MakePrivate(candidate)) {
      path_ = candidate;
      return;
    }
  }
}

PrivateFolder::~PrivateFolder() {
  if (path_.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

}  // namespace charveil::platform
