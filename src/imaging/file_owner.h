// FileOwner: on Windows, who owns a file or folder, and whether that owner
// is one this user trusts: the user, the system or the administrators.
#pragma once

#ifdef _WIN32
#include <windows.h>

namespace charveil {

// The user this process runs as (its token's user); null when the system
// cannot tell. Kept for the process's life.
PSID ProcessUserSid();

// Whether `sid` is this user, SYSTEM or the Administrators group: those who
// could change anything of this user's anyway, as root can on POSIX.
bool IsTrustedSid(PSID sid);

// Whether the object `handle` (opened with READ_CONTROL) is owned by a
// trusted owner; false when its owner cannot be read.
bool OwnedByTrusted(HANDLE handle);

}  // namespace charveil
#endif
