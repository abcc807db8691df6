// What the Windows tests of folders' owners, access lists and links share:
// making links and junctions, and setting and reading owners and lists.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace charveil::testing {

// This user's SID as text ("S-1-5-21-...").
std::wstring UserSidText();

// Makes `link` a link to the folder `target`: a symbolic link, or where the
// system refuses one, a junction. False when it can make neither.
bool MakeFolderLink(const std::filesystem::path& link, const std::filesystem::path& target);

// Sets the owner of `path` itself (a link's own, not its target's) to the
// SID `sid` (text), and reads it back: false when the system did not keep it.
bool SetOwner(const std::filesystem::path& path, const std::wstring& sid);

// Gives the folder `path` the access list `dacl` (SDDL, "D:..."), and
// returns the list as read back: Wine keeps only what the file's mode bits
// can say. Empty when it could not be set.
std::wstring SetAccessList(const std::filesystem::path& path, const std::wstring& dacl);

// The folder's access list as SDDL; empty when it cannot be read.
std::wstring AccessListOf(const std::filesystem::path& path);

// Another user's SID, which no account of this system has.
inline const wchar_t* const kStrangerSid = L"S-1-5-21-1111-2222-3333-4444";

}  // namespace charveil::testing
