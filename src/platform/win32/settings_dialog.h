// The settings dialog (/c): the photo folder, whether the show changes the screen mode, whether
// photos fill the screen and how long each picture stays.
#pragma once

#include <windows.h>

namespace charveil::platform {

// Shows the dialog owned by `owner` (may be null) with the saved settings, and saves what it shows
// when OK is pressed (the folder trimmed, unquoted and expanded, and after a question when it does not
// exist); nothing is written on Cancel. Returns once the dialog is closed; false when it
// could not be shown.
bool RunSettingsDialog(HINSTANCE instance, HWND owner, HKEY root = HKEY_CURRENT_USER);

}  // namespace charveil::platform
