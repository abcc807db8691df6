// ScanPhotoFolder on FindFirstFileExW and the folders' file identities.
#include "platform/win32/folder_scan.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#include "app/scan_rules.h"
#include "imaging/path_text.h"

namespace charveil::platform {
namespace {

using FolderIdentity = std::tuple<DWORD, DWORD, DWORD>;  // volume serial, file index high and low

// The identity of the folder the path leads to (through any link); false
// when it cannot be opened.
bool IdentifyFolder(const std::filesystem::path& folder, FolderIdentity* identity) {
  // FILE_FLAG_BACKUP_SEMANTICS opens a folder; no access right is needed to read its identity.
  const HANDLE handle = CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(handle, &information) != FALSE &&
                     (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CloseHandle(handle);
  if (known) *identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
  return known;
}

// FILETIME counts 100 ns steps from 1601.
std::int64_t UnixNanoseconds(const FILETIME& time) {
  const std::int64_t ticks = (std::int64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  return (ticks - 116444736000000000LL) * 100;
}

}  // namespace

std::vector<ScannedPhoto> ScanPhotoFolder(const std::filesystem::path& folder, const std::atomic<bool>& cancel) {
  std::vector<ScannedPhoto> found;
  std::size_t entries = 0;
  std::error_code error;
  const std::filesystem::path top = std::filesystem::absolute(folder, error).lexically_normal();
  FolderIdentity identity;
  if (error || !IdentifyFolder(top, &identity)) return found;
  std::set<FolderIdentity> visited = {identity};
  std::vector<std::filesystem::path> pending = {top};

  while (!pending.empty() && !cancel.load(std::memory_order_relaxed)) {
    const std::filesystem::path current = std::move(pending.back());
    pending.pop_back();
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileExW((current / L"*").c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      if (cancel.load(std::memory_order_relaxed)) break;
      const std::filesystem::path name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      if (++entries > kScanMaxEntries) {
        std::fprintf(stderr, "charveil: %s: more than %zu entries; the search of the photo folder stops there\n",
                     Utf8FromPath(top).c_str(), kScanMaxEntries);
        pending.clear();
        break;
      }
      if (ScanSkipsName(Utf8FromPath(name))) continue;
      const DWORD attributes = entry.dwFileAttributes;
      std::filesystem::path path = current / name;
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        if (IdentifyFolder(path, &identity) && visited.insert(identity).second) pending.push_back(std::move(path));
      } else if ((attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE)) == 0) {
        found.push_back({Utf8FromPath(path), (std::uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow,
                         UnixNanoseconds(entry.ftLastWriteTime)});
      }
    } while (FindNextFileW(search, &entry) != FALSE);
    FindClose(search);
  }
  return found;
}

}  // namespace charveil::platform
