// Reading and writing the settings key. Values are read with RegGetValueW,
// which checks the type and terminates strings, so a value of the wrong type
// or size is treated as missing.
#include "platform/win32/saver_settings.h"

#include <string>
#include <vector>

namespace charveil::platform {
namespace {

// Saved choices are found by these names, so renaming one makes existing values read as missing.
constexpr wchar_t kPhotosValue[] = L"Photos";
constexpr wchar_t kChangeResolutionValue[] = L"ChangeResolution";
constexpr wchar_t kPhotoFillValue[] = L"PhotoFill";
constexpr wchar_t kHoldValue[] = L"Hold";
constexpr wchar_t kDataFolderValue[] = L"DataFolder";

// The longest folder name the settings keep: the system's long-path limit.
constexpr DWORD kMaxPathCharacters = 32767;

// Asks for the size first, then reads into a buffer of that size. On failure the caller's value is
// left as it was.
bool ReadString(HKEY key, const wchar_t* name, std::wstring* value) {
  DWORD bytes = 0;
  if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS) return false;
  if (bytes > (kMaxPathCharacters + 1) * sizeof(wchar_t)) return false;
  // One character more than the reported size: 12 bytes give room for 7 characters.
  std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  // A value that has outgrown the buffer since the first call fails here and counts as missing.
  if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) != ERROR_SUCCESS) return false;
  value->assign(text.data());
  return true;
}

// A number within [low, high]; out of range counts as missing.
bool ReadNumber(HKEY key, const wchar_t* name, DWORD low, DWORD high, DWORD* value) {
  DWORD number = 0;
  DWORD bytes = sizeof number;
  if (RegGetValueW(key, nullptr, name, RRF_RT_REG_DWORD, nullptr, &number, &bytes) != ERROR_SUCCESS) return false;
  // For the hold, limited to 1 to 300, a stored 0 or 301 is refused and the caller's value stays
  // unchanged.
  if (number < low || number > high) return false;
  *value = number;
  return true;
}

bool WriteNumber(HKEY key, const wchar_t* name, DWORD number) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number) ==
         ERROR_SUCCESS;
}

}  // namespace

SaverSettings LoadSaverSettings(HKEY root) {
  SaverSettings settings;
  HKEY key = nullptr;
  // Without the key, the struct's own initial values are the defaults returned.
  if (RegOpenKeyExW(root, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return settings;
  std::wstring photos;
  if (ReadString(key, kPhotosValue, &photos)) settings.photos = photos;
  DWORD number = 0;
  // A stored 2 is out of range, so it leaves the default in place and does not count as on.
  if (ReadNumber(key, kChangeResolutionValue, 0, 1, &number)) settings.changeResolution = number == 1;
  if (ReadNumber(key, kPhotoFillValue, 0, 1, &number)) settings.photoFill = number == 1;
  if (ReadNumber(key, kHoldValue, kMinHoldSeconds, kMaxHoldSeconds, &number)) settings.holdSeconds = number;
  RegCloseKey(key);
  return settings;
}

bool SaveSaverSettings(const SaverSettings& settings, HKEY root) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const std::wstring photos = settings.photos.wstring();
  // The size is in bytes and includes the terminating null: a 7-character path is written as 16
  // bytes. The first write that fails skips the ones after it, and values already written stay.
  bool written = RegSetValueExW(key, kPhotosValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(photos.c_str()),
                                static_cast<DWORD>((photos.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS &&
                 WriteNumber(key, kChangeResolutionValue, settings.changeResolution ? 1 : 0) &&
                 WriteNumber(key, kPhotoFillValue, settings.photoFill ? 1 : 0);
  if (settings.holdSeconds.has_value()) {
    written = written && WriteNumber(key, kHoldValue, *settings.holdSeconds);
  } else {
    const LSTATUS removed = RegDeleteValueW(key, kHoldValue);
    // A hold that was never saved is already in the wanted state, so not finding it counts as
    // success.
    written = written && (removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND);
  }
  RegCloseKey(key);
  return written;
}

std::filesystem::path InstalledDataFolder(HKEY root) {
  HKEY key = nullptr;
  // The flag makes a 32-bit program read the 64-bit view too, and not the redirected one.
  if (RegOpenKeyExW(root, kSettingsKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return {};
  std::wstring folder;
  // The result can be ignored: a failed read leaves the folder empty, which is the answer for
  // none.
  ReadString(key, kDataFolderValue, &folder);
  RegCloseKey(key);
  return folder;
}

}  // namespace charveil::platform
