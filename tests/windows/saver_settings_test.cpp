// The settings key: defaults, a round trip, and values of the wrong type or
// range read as their defaults; the installed data folder.
#include "platform/win32/saver_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <cstdint>

namespace charveil::platform {
namespace {

// A private key under HKCU standing in for HKEY_CURRENT_USER, deleted with
// everything below it at the end.
class SettingsRoot : public ::testing::Test {
 protected:
  // The process id in the name keeps test programs that run at the same time out of each other's
  // keys. The tests hand root_ to the load and save functions, so the user's real settings stay
  // untouched.
  void SetUp() override {
    name_ = L"Software\\charveil-tests-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root_,
                              nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RegCloseKey(root_);
    RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
  }

  // Writes a value of any type directly, creating the settings key if needed, so a test can plant
  // what SaveSaverSettings would not write. The size is in bytes and, for text, includes the
  // closing null: 4 for L"0".
  void SetRaw(const wchar_t* value, DWORD type, const void* data, DWORD bytes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root_, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, value, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
    RegCloseKey(key);
  }

  HKEY root_ = nullptr;

 private:
  std::wstring name_;
};

TEST_F(SettingsRoot, MissingKeyGivesTheDefaults) {
  const SaverSettings settings = LoadSaverSettings(root_);
  EXPECT_TRUE(settings.photos.empty());
  EXPECT_FALSE(settings.changeResolution);
  EXPECT_FALSE(settings.photoFill);
  EXPECT_FALSE(settings.holdSeconds.has_value());
  EXPECT_TRUE(InstalledDataFolder(root_).empty());
}

TEST_F(SettingsRoot, WhatIsSavedIsLoaded) {
  SaverSettings saved;
  saved.photos = L"C:\\Users\\m\u00e9lanie\\\u5199\u771f";
  // Each flag on while the other is off: a value written under one name and read under another, or
  // not read at all, shows in one of the rows; the holds are the range's ends and one between.
  const struct {
    bool changeResolution;
    bool photoFill;
    std::uint32_t hold;
  } cases[] = {{true, false, kMinHoldSeconds}, {false, true, 37}, {true, false, kMaxHoldSeconds}};
  for (const auto& [changeResolution, photoFill, hold] : cases) {
    saved.changeResolution = changeResolution;
    saved.photoFill = photoFill;
    saved.holdSeconds = hold;
    ASSERT_TRUE(SaveSaverSettings(saved, root_));
    const SaverSettings loaded = LoadSaverSettings(root_);
    EXPECT_EQ(loaded.photos, saved.photos);
    EXPECT_EQ(loaded.changeResolution, changeResolution) << hold;
    EXPECT_EQ(loaded.photoFill, photoFill) << hold;
    EXPECT_EQ(loaded.holdSeconds, hold);
  }
  // Saved without a hold, the default applies again.
  saved.holdSeconds.reset();
  ASSERT_TRUE(SaveSaverSettings(saved, root_));
  EXPECT_FALSE(LoadSaverSettings(root_).holdSeconds.has_value());
}

TEST(SaverSettings, TheHoldDefaultsToLongerForPhotos) {
  SaverSettings settings;
  EXPECT_EQ(HoldSeconds(settings), 2u);
  settings.photos = L"C:\\Photos";
  EXPECT_EQ(HoldSeconds(settings), 10u);
  settings.holdSeconds = 3;
  EXPECT_EQ(HoldSeconds(settings), 3u);
}

TEST_F(SettingsRoot, MalformedValuesGiveTheirDefaults) {
  const DWORD number = 7;
  SetRaw(L"Photos", REG_DWORD, &number, sizeof number);
  const wchar_t text[] = L"1";
  SetRaw(L"ChangeResolution", REG_SZ, text, sizeof text);
  SetRaw(L"PhotoFill", REG_SZ, text, sizeof text);
  SaverSettings loaded = LoadSaverSettings(root_);
  EXPECT_TRUE(loaded.photos.empty());
  EXPECT_FALSE(loaded.changeResolution);
  EXPECT_FALSE(loaded.photoFill);

  SetRaw(L"ChangeResolution", REG_DWORD, &number, sizeof number);
  SetRaw(L"PhotoFill", REG_DWORD, &number, sizeof number);
  loaded = LoadSaverSettings(root_);
  EXPECT_FALSE(loaded.changeResolution);
  EXPECT_FALSE(loaded.photoFill);

  for (const DWORD hold : {DWORD{0}, DWORD{kMaxHoldSeconds + 1}}) {
    SetRaw(L"Hold", REG_DWORD, &hold, sizeof hold);
    EXPECT_FALSE(LoadSaverSettings(root_).holdSeconds.has_value()) << hold;
  }
}

TEST_F(SettingsRoot, TheInstalledDataFolderIsRead) {
  const wchar_t folder[] = L"C:\\Program Files\\charveil";
  SetRaw(L"DataFolder", REG_SZ, folder, sizeof folder);
  EXPECT_EQ(InstalledDataFolder(root_), std::filesystem::path(folder));
}

}  // namespace
}  // namespace charveil::platform
