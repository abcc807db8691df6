// PrivateFolder on Windows: under GetTempPathW, named by the process id and a counter:
// CreateDirectoryW fails on a name that exists, so the folder is new.
#include "platform/private_folder.h"

#include <windows.h>

#include <string>
#include <system_error>

namespace charveil::platform {

PrivateFolder::PrivateFolder() {
  wchar_t temporary[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
  if (length == 0 || length > MAX_PATH) return;
  const std::filesystem::path base(std::wstring(temporary, length));
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate =
        base / (L"charveil-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt));
    if (CreateDirectoryW(candidate.c_str(), nullptr) != FALSE) {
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
