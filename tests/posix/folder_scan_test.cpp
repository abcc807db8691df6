// The photo folder search: what it lists and what it must pass over.
#include "platform/posix/folder_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "support/fixtures.h"

namespace charveil::platform {
namespace {

using testing::TempDir;

// Sorting makes the comparison independent of the order in which the search meets the files. The
// relative path is worked out from the text alone, so a symlink keeps its own name and does not
// turn into its target.
std::vector<std::string> Relative(const std::vector<std::filesystem::path>& found, const std::filesystem::path& root) {
  std::vector<std::string> names;
  for (const auto& path : found) {
    EXPECT_TRUE(path.is_absolute()) << path;
    names.push_back(path.lexically_relative(root).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// One folder holding everything the search meets in real photo folders.
TEST(FolderScan, ListsRegularFilesAndPassesOverHiddenThumbnailsFifosAndLinkLoops) {
  TempDir dir;
  const auto root = dir.path() / "photos";
  for (const char* folder : {"2024/summer", ".hidden", "@eaDir", "#recycle", "b"}) {
    std::filesystem::create_directories(root / folder);
  }
  for (const char* file : {"a.jpg", "2024/b.png", "2024/summer/c.heic", "no-extension", ".hidden/x.jpg",
                           "@eaDir/thumb.jpg", "#recycle/old.jpg", ".dot.jpg", "b/d.jpg"}) {
    testing::WriteFile((root / file).string(), {1});
  }
  // The name ends in .jpg, so only the file's type can rule it out.
  ASSERT_EQ(::mkfifo((root / "pipe.jpg").c_str(), 0644), 0) << "a FIFO would block whoever opens it";
  // Following these two links without noting which folders were already visited would list files
  // again under longer paths, such as 2024/loop/a.jpg.
  std::filesystem::create_directory_symlink(root, root / "2024" / "loop");         // back to the top
  std::filesystem::create_directory_symlink(root / "2024", root / "2024" / "self");  // to its own folder
  // The target is never created, so this link leads to no file and must be missing from the
  // result.
  std::filesystem::create_symlink(root / "missing.jpg", root / "dangling.jpg");
  std::filesystem::create_symlink(root / "a.jpg", root / "link.jpg");  // a link to a photo is a photo

  const std::atomic<bool> cancel{false};
  // Both a.jpg and link.jpg are expected although they lead to the same file: links to files are
  // not merged, while a folder is entered once.
  EXPECT_EQ(Relative(ScanPhotoFolder(root, cancel), root),
            (std::vector<std::string>{"2024/b.png", "2024/summer/c.heic", "a.jpg", "b/d.jpg", "link.jpg",
                                      "no-extension"}));
}

TEST(FolderScan, AFolderLinkedFromOutsideIsFollowedOnce) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "elsewhere");
  testing::WriteFile(dir.File("elsewhere/e.jpg"), {1});
  std::filesystem::create_directories(dir.path() / "photos");
  // The file can be reached as one/e.jpg or two/e.jpg. Which of them is listed is left open, so
  // only the count is checked.
  std::filesystem::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "photos" / "one");
  std::filesystem::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "photos" / "two");
  const std::atomic<bool> cancel{false};
  EXPECT_EQ(ScanPhotoFolder(dir.path() / "photos", cancel).size(), 1u);
}

TEST(FolderScan, NothingForAMissingFolderAFileOrACancelledSearch) {
  TempDir dir;
  testing::WriteFile(dir.File("a.jpg"), {1});
  const std::atomic<bool> go{false};
  // The flag is set before the search begins, so the empty result does not depend on timing.
  const std::atomic<bool> cancelled{true};
  EXPECT_TRUE(ScanPhotoFolder(dir.path() / "missing", go).empty());
  EXPECT_TRUE(ScanPhotoFolder(dir.File("a.jpg"), go).empty());
  EXPECT_TRUE(ScanPhotoFolder(dir.path(), cancelled).empty());
  // The same folder with the flag clear gives one file, which shows that the cancelling alone
  // emptied the result above.
  EXPECT_EQ(ScanPhotoFolder(dir.path(), go).size(), 1u);
}

}  // namespace
}  // namespace charveil::platform
