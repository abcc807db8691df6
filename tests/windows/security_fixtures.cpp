// The security fixtures on the system's own calls.
#include "security_fixtures.h"

#include <aclapi.h>
#include <sddl.h>

#include "imaging/file_owner.h"

namespace charveil::testing {
namespace {

// Opens the object itself and queries the handle, so `flags` decides whether a link or its target
// is described. `what` picks both the parts fetched and the parts written as text. An empty result
// stands for a failure at any step.
std::wstring SddlOf(const std::filesystem::path& path, SECURITY_INFORMATION what, DWORD flags) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const HANDLE handle = CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::wstring text;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, what, nullptr, nullptr, nullptr, nullptr, &descriptor) ==
      ERROR_SUCCESS) {
    wchar_t* converted = nullptr;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, what, &converted, nullptr)) {
      text = converted;
      LocalFree(converted);
    }
    // The system allocates the descriptor and its text separately, and each is released with
    // LocalFree.
    LocalFree(descriptor);
  }
  CloseHandle(handle);
  return text;
}

// Backup semantics let CreateFileW open a folder at all; the reparse flag makes it open a link
// rather than follow it.
constexpr DWORD kItself = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

// Whether `path` is there as a reparse point (Wine 8 says it made a
// symbolic link and makes nothing).
bool IsReparsePoint(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // as a reparse point.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

std::wstring UserSidText() {
  wchar_t* text = nullptr;
  if (ConvertSidToStringSidW(ProcessUserSid(), &text) == FALSE) return {};
  std::wstring sid = text;
  LocalFree(text);
  return sid;
}

bool MakeFolderLink(const std::filesystem::path& link, const std::filesystem::path& target) {
  // Success counts only once the link is seen on disk; otherwise the junction below is tried,
  // whose CreateDirectoryW fails if something already has that name.
  if (CreateSymbolicLinkW(link.c_str(), target.c_str(),
                          SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != FALSE &&
      IsReparsePoint(link)) {
    return true;
  }
  // A junction: a folder with a mount point reparse point, which any user may make.
  if (CreateDirectoryW(link.c_str(), nullptr) == FALSE) return false;
  const HANDLE handle = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, kItself, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // A mount point's substitute name is an NT path, hence the prefix; the print name is the plain
  // path for display.
  const std::wstring substitute = L"\\??\\" + std::filesystem::absolute(target).wstring();
  const std::wstring print = std::filesystem::absolute(target).wstring();
  // The mount point layout of REPARSE_DATA_BUFFER.
  struct {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset, substituteLength, printOffset, printLength;
    wchar_t names[2048];
  } data{};
  const WORD substituteBytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  const WORD printBytes = static_cast<WORD>(print.size() * sizeof(wchar_t));
  data.tag = IO_REPARSE_TAG_MOUNT_POINT;
  data.substituteLength = substituteBytes;
  // Offsets and lengths are in bytes, counted from the start of `names`, and lengths leave out the
  // terminators. For the target C:\t the substitute name has 8 characters, 16 bytes, so the print
  // name starts at 18 and is 8 long.
  data.printOffset = static_cast<WORD>(substituteBytes + sizeof(wchar_t));
  data.printLength = printBytes;
  // `copy` writes no terminator; the zeroed `data` supplies the one after each name.
  substitute.copy(data.names, substitute.size());
  print.copy(data.names + substitute.size() + 1, print.size());
  // Counts what follows the 8-byte header: four WORDs, both names and two terminators. For C:\t
  // that is 8 + 16 + 8 + 4 = 36, and 44 bytes are passed in.
  data.dataLength = static_cast<WORD>(4 * sizeof(WORD) + substituteBytes + printBytes + 2 * sizeof(wchar_t));
  DWORD returned = 0;
  const bool made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, &data, 8 + data.dataLength, nullptr, 0,
                                    &returned, nullptr) != FALSE;
  CloseHandle(handle);
  if (made && IsReparsePoint(link)) return true;
  // Takes away the plain folder, so a failed attempt leaves nothing at `link`.
  RemoveDirectoryW(link.c_str());
  return false;
}

bool SetOwner(const std::filesystem::path& path, const std::wstring& sid) {
  PSID owner = nullptr;
  if (ConvertStringSidToSidW(sid.c_str(), &owner) == FALSE) return false;
  const HANDLE handle = CreateFileW(path.c_str(), WRITE_OWNER | READ_CONTROL,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    kItself, nullptr);
  bool set = false;
  if (handle != INVALID_HANDLE_VALUE) {
    set = SetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner, nullptr, nullptr, nullptr) ==
          ERROR_SUCCESS;
    CloseHandle(handle);
  }
  LocalFree(owner);
  // The check compares SDDL text, so it holds for SIDs that SDDL spells out in full, not by a
  // two-letter alias.
  return set && SddlOf(path, OWNER_SECURITY_INFORMATION, kItself) == L"O:" + sid;
}

std::wstring SetAccessList(const std::filesystem::path& path, const std::wstring& dacl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (ConvertStringSecurityDescriptorToSecurityDescriptorW(dacl.c_str(), SDDL_REVISION_1, &descriptor, nullptr) ==
      FALSE) {
    return {};
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL list = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted);
  // The protected flag keeps the parent's inheritable entries out, so the list is just what `dacl`
  // says.
  const bool set = SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                         nullptr, list, nullptr) == ERROR_SUCCESS;
  // `list` points into the descriptor, which therefore has to outlive the call above.
  LocalFree(descriptor);
  return set ? AccessListOf(path) : std::wstring();
}

std::wstring AccessListOf(const std::filesystem::path& path) {
  return SddlOf(path, DACL_SECURITY_INFORMATION, kItself);
}

}  // namespace charveil::testing
