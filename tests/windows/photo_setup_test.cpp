// The photo setup of a run on Windows: what it needs before the show gets
// photos, and the cache folder it falls back on.
#include "platform/win32/photo_setup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "imaging/path_text.h"
#include "support/fixtures.h"

namespace charveil::platform {
namespace {

using testing::TempDir;

// A program folder with a converter in it, and a photo folder.
class Win32PhotoSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(programs_);
    std::ofstream(programs_ / "charveil-tool.exe") << "MZ";
    std::filesystem::create_directories(photos_);
    std::ofstream(photos_ / "a.jpg") << "x";
  }

  TempDir dir_;
  const std::filesystem::path programs_ = dir_.path() / "programs";
  const std::filesystem::path photos_ = dir_.path() / PathFromUtf8("\xe7\x85\xa7\xe7\x89\x87 caf\xc3\xa9");
  const std::filesystem::path cache_ = dir_.path() / "local" / "charveil" / "cache";
};

TEST_F(Win32PhotoSetupTest, AFolderAndAConverterGivePhotosCachedWhereAsked) {
  // The setup makes no call on the photo folder: whether it is one (or a
  // file naming the folder it lies in) is the search's to find out.
  for (const std::filesystem::path& chosen : {photos_, photos_ / "a.jpg", dir_.path() / "missing"}) {
    ProgramSettings settings;
    const PhotoSetup setup(chosen, programs_, "1.0", &settings, cache_);
    ASSERT_NE(settings.photoJobs, nullptr) << Utf8FromPath(chosen);
    EXPECT_EQ(settings.photos.folder, chosen);
    EXPECT_EQ(settings.photos.converter, programs_ / "charveil-tool.exe");
    EXPECT_EQ(settings.photos.cacheFolder, cache_);
    EXPECT_TRUE(std::filesystem::is_directory(cache_));
    EXPECT_EQ(settings.photos.converterVersion.rfind("1.0 2 ", 0), 0u) << settings.photos.converterVersion;
  }
}

TEST_F(Win32PhotoSetupTest, AnInstalledConverterServesAProgramInTheSystemFolder) {
  // Installed, charveil.scr is where the system lists screensavers and the converter in its own folder.
  const std::filesystem::path system = dir_.path() / "system32";
  std::filesystem::create_directories(system);
  ProgramSettings settings;
  const PhotoSetup setup(photos_, system, "1.0", &settings, cache_, programs_);
  ASSERT_NE(settings.photoJobs, nullptr);
  EXPECT_EQ(settings.photos.converter, programs_ / "charveil-tool.exe");
}

TEST_F(Win32PhotoSetupTest, WithoutAFolderOrAConverterTheShowKeepsItsPictures) {
  const std::filesystem::path noConverter = dir_.path() / "elsewhere";
  std::filesystem::create_directories(noConverter);
  for (const auto& [photos, programs] : {std::pair{std::filesystem::path(), programs_},
                                         std::pair{photos_, noConverter}}) {
    ProgramSettings settings;
    const PhotoSetup setup(photos, programs, "1.0", &settings, cache_);
    EXPECT_EQ(settings.photoJobs, nullptr) << Utf8FromPath(photos) << " " << Utf8FromPath(programs);
    EXPECT_TRUE(settings.photos.folder.empty());
  }
}

TEST_F(Win32PhotoSetupTest, AnUnwritableCacheGivesAPrivateFolderRemovedAtTheEnd) {
  // A file where the cache folder's parent should be: nothing can be made there.
  std::ofstream(dir_.path() / "blocked") << "x";
  std::filesystem::path privateFolder;
  {
    ProgramSettings settings;
    const PhotoSetup setup(photos_, programs_, "1.0", &settings, dir_.path() / "blocked" / "cache");
    ASSERT_NE(settings.photoJobs, nullptr);
    privateFolder = settings.photos.cacheFolder;
    EXPECT_TRUE(std::filesystem::is_directory(privateFolder));
    // (The temporary folder's name ends in a separator.)
    EXPECT_EQ(privateFolder.parent_path(), (std::filesystem::temp_directory_path() / "x").parent_path());
  }
  EXPECT_FALSE(std::filesystem::exists(privateFolder));
}

// A killed show leaves its private folder: the next one made removes it,
// and leaves alone those of live processes and other names.
TEST_F(Win32PhotoSetupTest, APrivateFolderOfAShowThatIsGoneIsRemovedByTheNext) {
  const std::filesystem::path base = (std::filesystem::temp_directory_path() / "x").parent_path();
  const std::filesystem::path gone = base / "charveil-4000000000-0";  // no such process
  const std::filesystem::path live = base / ("charveil-" + std::to_string(GetCurrentProcessId()) + "-77");
  const std::filesystem::path other = base / "charveil-notes";
  for (const auto& folder : {gone, live, other}) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "a.asc") << "x";
  }
  std::ofstream(dir_.path() / "blocked") << "x";
  {
    ProgramSettings settings;
    const PhotoSetup setup(photos_, programs_, "1.0", &settings, dir_.path() / "blocked" / "cache");
    ASSERT_NE(settings.photoJobs, nullptr);
  }
  EXPECT_FALSE(std::filesystem::exists(gone));
  EXPECT_TRUE(std::filesystem::exists(live / "a.asc"));
  EXPECT_TRUE(std::filesystem::exists(other / "a.asc"));
  std::filesystem::remove_all(live);
  std::filesystem::remove_all(other);
}

TEST(Win32PhotoSetup, TheUserCacheIsUnderLocalAppData) {
  const std::filesystem::path cache = PhotoSetup::UserCacheFolder();
  ASSERT_FALSE(cache.empty());
  EXPECT_EQ(cache.filename(), "cache");
  EXPECT_EQ(cache.parent_path().filename(), "charveil");
  wchar_t local[MAX_PATH];
  ASSERT_GT(GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH), 0u);
  EXPECT_TRUE(std::filesystem::equivalent(cache.parent_path().parent_path(), local));
}

}  // namespace
}  // namespace charveil::platform
