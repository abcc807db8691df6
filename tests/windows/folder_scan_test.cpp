// The photo folder search on Windows: nested folders and names in any
// script, the names and attributes it leaves out, links by their owner,
// stopping early.
#include "platform/win32/folder_scan.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "imaging/path_text.h"
#include "security_fixtures.h"
#include "support/fixtures.h"

namespace charveil::platform {
namespace {

using testing::TempDir;

std::filesystem::path Touch(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "x";
  return file;
}

std::vector<std::filesystem::path> Sorted(std::vector<std::filesystem::path> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The paths found under `folder`, each checked to come with its file's size.
std::vector<std::filesystem::path> Found(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> paths;
  std::vector<ScannedPhoto> found;
  ScanPhotoFolder(folder, [&](const ScannedPhoto& photo) { return found.push_back(photo), true; }, nullptr);
  for (const ScannedPhoto& photo : found) {
    const std::filesystem::path path = PathFromUtf8(photo.path);
    EXPECT_EQ(photo.size, std::filesystem::file_size(path)) << photo.path;
    EXPECT_NE(photo.modifiedNs, 0) << photo.path;
    paths.push_back(path);
  }
  return Sorted(std::move(paths));
}

TEST(Win32FolderScan, FindsEveryFileBelowAndLeavesOutWhatIsNoPhoto) {
  TempDir dir;
  const std::filesystem::path top =
      dir.path() / PathFromUtf8("Fotos \xce\xb8\xce\xac\xce\xbb\xce\xb1\xcf\x83\xcf\x83\xce\xb1");
  const std::vector<std::filesystem::path> wanted = {
      Touch(top / "a.jpg"),
      Touch(top / PathFromUtf8("2024") / PathFromUtf8("\xe7\x85\xa7\xe7\x89\x87.png")),
      Touch(top / "2024" / "summer" / PathFromUtf8("caf\xc3\xa9 1.jpg")),
  };
  // Left out by name: hidden, thumbnail and recycle folders, and dot files.
  for (const char* skipped : {".hidden/x.jpg", "@eaDir/thumb.jpg", "#recycle/old.jpg", "2024/.dot.jpg"}) {
    Touch(top / PathFromUtf8(skipped));
  }
  // Left out by attribute: what Windows itself keeps beside photos.
  for (const auto& [name, attribute] : {std::pair{"Thumbs.db", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
                                         std::pair{"desktop.ini", FILE_ATTRIBUTE_HIDDEN},
                                         std::pair{"system.dat", FILE_ATTRIBUTE_SYSTEM}}) {
    ASSERT_TRUE(SetFileAttributesW(Touch(top / "2024" / name).c_str(), attribute));
  }
  EXPECT_EQ(Found(top), Sorted(wanted));
}

TEST(Win32FolderScan, AMissingFolderFindsNothingAndFalseStopsTheSearch) {
  TempDir dir;
  EXPECT_TRUE(Found(dir.path() / "missing").empty());
  EXPECT_TRUE(Found(Touch(dir.path() / "file.jpg")).empty()) << "a file is no folder";
  for (const char* name : {"a.jpg", "b.jpg", "sub/c.jpg"}) Touch(dir.path() / name);
  int calls = 0;
  ScanPhotoFolder(dir.path(), [&](const ScannedPhoto&) { return ++calls < 2; }, nullptr);
  EXPECT_EQ(calls, 2);
}

// A link made by this user is followed, one whose owner is someone else is
// not: in a shared folder it could lead to anything this user can read.
TEST(Win32FolderScan, ALinkIsFollowedOnlyWhenATrustedOwnerMadeIt) {
  TempDir dir;
  const std::filesystem::path top = dir.path() / "photos";
  const std::filesystem::path elsewhere = dir.path() / "private";
  const std::filesystem::path own = Touch(top / "own.jpg");
  const std::filesystem::path linked = Touch(elsewhere / "secret.jpg");
  if (!testing::MakeFolderLink(top / "holiday", elsewhere)) GTEST_SKIP() << "the system makes no folder links here";
  EXPECT_EQ(Found(top), Sorted({own, top / "holiday" / "secret.jpg"})) << "this user's own link";
  if (!testing::SetOwner(top / "holiday", testing::kStrangerSid)) {
    GTEST_SKIP() << "the system does not let a test give a link another owner";
  }
  EXPECT_EQ(Found(top), Sorted({own})) << "another user's link";
  EXPECT_EQ(Found(top / "holiday"), Sorted({top / "holiday" / "secret.jpg"})) << "the folder named itself is the user's choice";
}

}  // namespace
}  // namespace charveil::platform
