// ScanPhotoFolder on FindFirstFileExW, the links' owners and the folders'
// file identities.
#include "platform/win32/folder_scan.h"

#include <windows.h>

#include <cstdint>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "app/scan_rules.h"
#include "imaging/file_owner.h"
#include "imaging/path_text.h"

namespace charveil::platform {
namespace {

using FolderIdentity = std::tuple<DWORD, DWORD, DWORD>;  // volume serial, file index high and low

// What the path leads to (through any link); false when it cannot be
// opened. FILE_FLAG_BACKUP_SEMANTICS opens a folder too; no access right is
// needed to read this, and nothing of the file's content is read.
bool Describe(const std::filesystem::path& path, BY_HANDLE_FILE_INFORMATION* information) {
  const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileInformationByHandle(handle, information) != FALSE;
  CloseHandle(handle);
  return known;
}

// The identity of the folder the path leads to; false when it is none.
bool IdentifyFolder(const std::filesystem::path& folder, FolderIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!Describe(folder, &information) || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  *identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
  return true;
}

// Whether the entry is a link to elsewhere: a reparse point that stands for
// another name. Others (cloud placeholders, deduplicated files) hold their
// own data and count as what they are.
bool IsLink(const WIN32_FIND_DATAW& entry) {
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (entry.dwReserved0 == 0 || IsReparseTagNameSurrogate(entry.dwReserved0));
}

// Whether the link itself (not what it leads to) was made by a trusted owner.
bool LinkTrusted(const std::filesystem::path& link) {
  const HANDLE handle = CreateFileW(link.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool trusted = OwnedByTrusted(handle);
  CloseHandle(handle);
  return trusted;
}

// FILETIME counts 100 ns steps from 1601.
std::int64_t UnixNanoseconds(const FILETIME& time) {
  const std::int64_t ticks = (std::int64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  return (ticks - 116444736000000000LL) * 100;
}

}  // namespace

std::size_t ScanPhotoFolder(const std::filesystem::path& folder,
                            const std::function<bool(const ScannedPhoto&)>& found, std::FILE* err) {
  std::size_t entries = 0;
  std::error_code error;
  const std::filesystem::path top = std::filesystem::absolute(folder, error).lexically_normal();
  FolderIdentity identity;
  if (error || !IdentifyFolder(top, &identity)) return entries;
  std::set<FolderIdentity> visited = {identity};
  std::vector<std::filesystem::path> pending = {top};

  bool going = true;
  while (going && !pending.empty()) {
    const std::filesystem::path current = std::move(pending.back());
    pending.pop_back();
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileExW((current / L"*").c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      const std::filesystem::path name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      if (++entries > kScanMaxEntries) {
        if (err != nullptr) {
          std::fprintf(err, "charveil: %s: more than %zu entries; the search of the photo folder stops there\n",
                       PrintablePath(top).c_str(), kScanMaxEntries);
        }
        going = false;
        break;
      }
      if (ScanSkipsName(Utf8FromPath(name))) continue;
      std::filesystem::path path = current / name;
      DWORD attributes = entry.dwFileAttributes;
      std::uint64_t size = (std::uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
      FILETIME modified = entry.ftLastWriteTime;
      if (IsLink(entry)) {
        if (!LinkTrusted(path)) continue;
        // What the link leads to, not the link.
        BY_HANDLE_FILE_INFORMATION target{};
        if (!Describe(path, &target)) continue;
        attributes = target.dwFileAttributes;
        size = (std::uint64_t{target.nFileSizeHigh} << 32) | target.nFileSizeLow;
        modified = target.ftLastWriteTime;
      }
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        if (IdentifyFolder(path, &identity) && visited.insert(identity).second) pending.push_back(std::move(path));
      } else if ((attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE)) == 0) {
        if (!found({Utf8FromPath(path), size, UnixNanoseconds(modified)})) {
          going = false;
          break;
        }
      }
    } while (FindNextFileW(search, &entry) != FALSE);
    FindClose(search);
  }
  return entries;
}

}  // namespace charveil::platform
