// Where the show's photos come from and where their pictures are kept: the
// folder named on the command line or in XScreenSaver's settings, the
// converter program, and the cache folder.
#pragma once

#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace charveil {

// The folder itself, or the folder a file lies in: a settings dialog whose
// file chooser cannot pick folders saves one of the files inside.
std::filesystem::path FolderOf(const std::filesystem::path& path);

// The image folder of XScreenSaver's settings (`settings`, the content of
// ~/.xscreensaver): imageDirectory as written (a folder, ~ and all, or a
// URL) when chooseRandomImages is True. Empty when it is off or not set.
std::optional<std::string> XScreenSaverImageDirectory(std::istream& settings);

// ${XDG_CACHE_HOME:-$HOME/.cache}/charveil; either argument may be null or
// empty. Empty when neither is set.
std::filesystem::path CacheFolder(const char* xdgCacheHome, const char* home);

// Makes the folder when it is missing and checks that it is this user's
// alone (see FolderHandle) and that files can be written there; false, with
// why in `problem`, when not.
bool PrepareCacheFolder(const std::filesystem::path& folder, std::string* problem);

// The converter: charveil-tool beside the program, or in the build tree's
// tools folder beside it, else in `installed` (the installed program's
// folder). Empty when none of them exists.
std::filesystem::path FindConverter(const std::filesystem::path& programFolder,
                                    const std::filesystem::path& installed);

// The program's version with the converter file's size and time, so that a
// rebuilt or upgraded converter makes every cached picture anew.
std::string ConverterVersion(std::string_view version, const std::filesystem::path& converter);

}  // namespace charveil
