// SaverSettings: the screensaver's choices on Windows, kept per user in the
// registry under HKCU\Software\charveil (Photos, ChangeResolution, PhotoFill,
// Hold), and the data folder the setup program records for every user.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>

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
  // How long a finished picture stays, in seconds (kMinHoldSeconds to kMaxHoldSeconds); unset, it is
  // DefaultHoldSeconds.
  std::optional<std::uint32_t> holdSeconds;
};

inline constexpr std::uint32_t kMinHoldSeconds = 1;
inline constexpr std::uint32_t kMaxHoldSeconds = 300;

// The hold when none is saved: photos want a longer look than the bundled pictures.
inline std::uint32_t DefaultHoldSeconds(bool photos) { return photos ? 10 : 2; }
// The saved hold, or the default for the settings' photo folder.
inline std::uint32_t HoldSeconds(const SaverSettings& settings) {
  return settings.holdSeconds.value_or(DefaultHoldSeconds(!settings.photos.empty()));
}

// The key under HKEY_CURRENT_USER that holds the settings.
inline constexpr wchar_t kSettingsKey[] = L"Software\\charveil";

// Reads the settings under `root` (HKEY_CURRENT_USER but in tests); a missing
// or malformed value, or a missing key, gives that value's default.
SaverSettings LoadSaverSettings(HKEY root = HKEY_CURRENT_USER);

// Writes the values under `root`, creating the key (an unset hold removes the
// saved one); false when the registry refuses.
bool SaveSaverSettings(const SaverSettings& settings, HKEY root = HKEY_CURRENT_USER);

// The folder the setup program installed the data files into: the value
// DataFolder of Software\charveil under `root` (HKEY_LOCAL_MACHINE but in
// tests), in the registry's 64-bit view; empty when there is none.
std::filesystem::path InstalledDataFolder(HKEY root = HKEY_LOCAL_MACHINE);

}  // namespace charveil::platform
