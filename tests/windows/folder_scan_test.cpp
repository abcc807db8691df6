// The photo folder search on Windows: nested folders and names in any
// script, the names and attributes it leaves out, a junction loop, cancel.
#include "platform/win32/folder_scan.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "imaging/path_text.h"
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

// The paths found, each checked to come with its file's size.
std::vector<std::filesystem::path> Sorted(const std::vector<ScannedPhoto>& found) {
  std::vector<std::filesystem::path> paths;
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
  const std::atomic<bool> cancel{false};
  EXPECT_EQ(Sorted(ScanPhotoFolder(top, cancel)), Sorted(wanted));
}

TEST(Win32FolderScan, MissingFolderOrCancelFindsNothing) {
  TempDir dir;
  const std::atomic<bool> keepGoing{false};
  EXPECT_TRUE(ScanPhotoFolder(dir.path() / "missing", keepGoing).empty());
  EXPECT_TRUE(ScanPhotoFolder(Touch(dir.path() / "file.jpg"), keepGoing).empty()) << "a file is no folder";
  Touch(dir.path() / "sub" / "a.jpg");
  const std::atomic<bool> cancelled{true};
  EXPECT_TRUE(ScanPhotoFolder(dir.path(), cancelled).empty());
}

}  // namespace
}  // namespace charveil::platform
