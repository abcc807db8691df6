// charveil --add-to-xscreensaver: puts charveil into the user's XScreenSaver settings file.
#pragma once

#include <filesystem>
#include <ostream>

namespace charveil {

// Where XScreenSaver keeps its stock settings, the list of savers among them.
inline constexpr const char* kXScreenSaverAppDefaults = "/etc/X11/app-defaults/XScreenSaver";

// Adds charveil to the programs: of `settingsFile` (~/.xscreensaver), with `select` also as the one saver
// (AddToSaverList); a missing file is begun with the stock list of `appDefaults` (NewSaverList). The old
// file is kept as `settingsFile`.bak, the new one written beside it and renamed into place (through a
// link, into the file it names). Says what it did on `out`; a file it refuses, or cannot read or write,
// on `err` with the file and the line, changing nothing. Returns the exit status: 0 done (or nothing to
// do), 1 refused or failed.
int AddToXScreenSaver(const std::filesystem::path& settingsFile, const std::filesystem::path& appDefaults, bool select,
                      std::ostream& out, std::ostream& err);

}  // namespace charveil
