// FileOwner: the token's user, the well-known accounts and GetSecurityInfo.
#include "imaging/file_owner.h"

#ifdef _WIN32
#include <aclapi.h>

#include <vector>

namespace charveil {

// Reads the user from the process token once and judges other SIDs against it. OwnedByTrusted
// fetches an object's owner and hands it to IsTrustedSid, which compares it with the SID cached by
// ProcessUserSid and with two well-known accounts.
PSID ProcessUserSid() {
  static const std::vector<BYTE> user = [] {
    std::vector<BYTE> buffer;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == FALSE) return buffer;
    DWORD size = 0;
    // With no buffer this call fails but sets size, since a SID varies in length; the second call
    // then fills a buffer that fits.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    buffer.resize(size);
    if (size == 0 || GetTokenInformation(token, TokenUser, buffer.data(), size, &size) == FALSE) buffer.clear();
    CloseHandle(token);
    return buffer;
  }();
  return user.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
}

bool IsTrustedSid(PSID sid) {
  const PSID user = ProcessUserSid();
  return sid != nullptr && IsValidSid(sid) != FALSE &&
         ((user != nullptr && EqualSid(sid, user) != FALSE) || IsWellKnownSid(sid, WinLocalSystemSid) != FALSE ||
          IsWellKnownSid(sid, WinBuiltinAdministratorsSid) != FALSE);
}

bool OwnedByTrusted(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  // owner points into descriptor, so it must be judged before LocalFree.
  const bool trusted = IsTrustedSid(owner);
  LocalFree(descriptor);
  return trusted;
}

}  // namespace charveil
#endif
