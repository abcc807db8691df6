// Reading and writing the settings key. Values are read with RegGetValueW,
// which checks the type and terminates strings, so a value of the wrong type
// or size is treated as missing.
#include "platform/win32/saver_settings.h"

#include <string>
#include <vector>

namespace charveil::platform {
namespace {

constexpr wchar_t kPhotosValue[] = L"Photos";
constexpr wchar_t kChangeResolutionValue[] = L"ChangeResolution";
constexpr wchar_t kPhotoFillValue[] = L"PhotoFill";

// The longest folder name the settings keep: the system's long-path limit.
constexpr DWORD kMaxPathCharacters = 32767;

bool ReadString(HKEY key, const wchar_t* name, std::wstring* value) {
  DWORD bytes = 0;
  if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS) return false;
  if (bytes > (kMaxPathCharacters + 1) * sizeof(wchar_t)) return false;
  std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) != ERROR_SUCCESS) return false;
  value->assign(text.data());
  return true;
}

bool ReadFlag(HKEY key, const wchar_t* name, bool* value) {
  DWORD number = 0;
  DWORD bytes = sizeof number;
  if (RegGetValueW(key, nullptr, name, RRF_RT_REG_DWORD, nullptr, &number, &bytes) != ERROR_SUCCESS) return false;
  if (number > 1) return false;
  *value = number == 1;
  return true;
}

}  // namespace

SaverSettings LoadSaverSettings(HKEY root) {
  SaverSettings settings;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return settings;
  std::wstring photos;
  if (ReadString(key, kPhotosValue, &photos)) settings.photos = photos;
  bool changeResolution = false;
  if (ReadFlag(key, kChangeResolutionValue, &changeResolution)) settings.changeResolution = changeResolution;
  ReadFlag(key, kPhotoFillValue, &settings.photoFill);
  RegCloseKey(key);
  return settings;
}

bool SaveSaverSettings(const SaverSettings& settings, HKEY root) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const std::wstring photos = settings.photos.wstring();
  const DWORD changeResolution = settings.changeResolution ? 1 : 0;
  const DWORD photoFill = settings.photoFill ? 1 : 0;
  const bool written =
      RegSetValueExW(key, kPhotosValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(photos.c_str()),
                     static_cast<DWORD>((photos.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS &&
      RegSetValueExW(key, kChangeResolutionValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&changeResolution),
                     sizeof changeResolution) == ERROR_SUCCESS &&
      RegSetValueExW(key, kPhotoFillValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&photoFill),
                     sizeof photoFill) == ERROR_SUCCESS;
  RegCloseKey(key);
  return written;
}

}  // namespace charveil::platform
