// SaverSettings: the screensaver's choices on Windows, kept per user in the
// registry under HKCU\Software\charveil (Photos, ChangeResolution, PhotoFill).
#pragma once

#include <windows.h>

#include <filesystem>

namespace charveil::platform {

struct SaverSettings {
  // The folder of the user's photos; empty means the bundled pictures.
  std::filesystem::path photos;
  // Whether the show switches the screen to its own 1024 x 768 mode; off, it
  // keeps the desktop's mode and draws its screen at the monitor's size.
  bool changeResolution = false;
  // Whether a photo covers the screen, cut at two sides, instead of being
  // fitted inside it.
  bool photoFill = false;
};

// The key under HKEY_CURRENT_USER that holds the settings.
inline constexpr wchar_t kSettingsKey[] = L"Software\\charveil";

// Reads the settings under `root` (HKEY_CURRENT_USER but in tests); a missing
// or malformed value, or a missing key, gives that value's default.
SaverSettings LoadSaverSettings(HKEY root = HKEY_CURRENT_USER);

// Writes every value under `root`, creating the key; false when the registry
// refuses.
bool SaveSaverSettings(const SaverSettings& settings, HKEY root = HKEY_CURRENT_USER);

}  // namespace charveil::platform
