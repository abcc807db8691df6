// The photo folder search: what it lists and what it must pass over.
#include "platform/posix/folder_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "support/fixtures.h"

namespace charveil::platform {
namespace {

using charveil::ScannedPhoto;
using testing::TempDir;

std::vector<ScannedPhoto> Scan(const std::filesystem::path& folder, std::size_t stopAfter = SIZE_MAX) {
  std::vector<ScannedPhoto> found;
  ScanPhotoFolder(
      folder,
      [&](const ScannedPhoto& photo) {
        found.push_back(photo);
        return found.size() < stopAfter;
      },
      nullptr);
  return found;
}

std::vector<std::string> Relative(const std::vector<ScannedPhoto>& found, const std::filesystem::path& root) {
  std::vector<std::string> names;
  for (const auto& photo : found) {
    const std::filesystem::path path = photo.path;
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
  ASSERT_EQ(::mkfifo((root / "pipe.jpg").c_str(), 0644), 0) << "a FIFO would block whoever opens it";
  std::filesystem::create_directory_symlink(root, root / "2024" / "loop");         // back to the top
  std::filesystem::create_directory_symlink(root / "2024", root / "2024" / "self");  // to its own folder
  std::filesystem::create_symlink(root / "missing.jpg", root / "dangling.jpg");
  std::filesystem::create_symlink(root / "a.jpg", root / "link.jpg");  // a link to a photo is a photo

  EXPECT_EQ(Relative(Scan(root), root),
            (std::vector<std::string>{"2024/b.png", "2024/summer/c.heic", "a.jpg", "b/d.jpg", "link.jpg",
                                      "no-extension"}));
}

TEST(FolderScan, AFolderLinkedFromOutsideIsFollowedOnce) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "elsewhere");
  testing::WriteFile(dir.File("elsewhere/e.jpg"), {1});
  std::filesystem::create_directories(dir.path() / "photos");
  std::filesystem::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "photos" / "one");
  std::filesystem::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "photos" / "two");
  EXPECT_EQ(Scan(dir.path() / "photos").size(), 1u);
}

// Each photo comes with what its cache key is made of, as stat gives it.
TEST(FolderScan, EachFileComesWithItsSizeAndTime) {
  TempDir dir;
  testing::WriteFile(dir.File("a.jpg"), {1, 2, 3});
  struct stat status {};
  ASSERT_EQ(::stat(dir.File("a.jpg").c_str(), &status), 0);
  const std::vector<ScannedPhoto> found = Scan(dir.path());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size, 3u);
  EXPECT_EQ(found[0].modifiedNs, std::int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec);
}

// Links that lead out of the folder: into the kernel's pseudo file systems
// (never entered, whoever made the link), and links someone else made in
// a shared folder (never followed; the kernel's protected_symlinks reasons
// the same way). This user's own links are followed.
TEST(FolderScan, PseudoFileSystemsAndOtherUsersLinksAreNotFollowed) {
  TempDir dir;
  const auto root = dir.path() / "photos";
  std::filesystem::create_directories(root);
  std::filesystem::create_directories(dir.path() / "private");
  testing::WriteFile(dir.File("private/secret.jpg"), {1});
  for (const char* pseudo : {"/proc", "/sys", "/dev"}) {
    std::filesystem::create_directory_symlink(pseudo, root / std::filesystem::path(pseudo).filename());
  }
  std::filesystem::create_directory_symlink(dir.path() / "private", root / "mine");
  EXPECT_EQ(Relative(Scan(root), root), (std::vector<std::string>{"mine/secret.jpg"}));

  std::filesystem::create_directory_symlink(dir.path() / "private", root / "holiday");
  std::filesystem::create_symlink(dir.path() / "private" / "secret.jpg", root / "beach.jpg");
  constexpr uid_t kOther = 4242;
  if (::lchown((root / "holiday").c_str(), kOther, kOther) != 0 ||
      ::lchown((root / "beach.jpg").c_str(), kOther, kOther) != 0) {
    GTEST_SKIP() << "links of another user need root to make here";
  }
  EXPECT_EQ(Relative(Scan(root), root), (std::vector<std::string>{"mine/secret.jpg"}));
  if (::geteuid() != 0) return;
  ASSERT_EQ(::lchown((root / "beach.jpg").c_str(), 0, 0), 0);
  EXPECT_EQ(Relative(Scan(root), root), (std::vector<std::string>{"beach.jpg", "mine/secret.jpg"}))
      << "root's links are trusted";
}

TEST(FolderScan, NothingForAMissingFolderAFileOrAPseudoFileSystemAndAStoppedSearchStops) {
  TempDir dir;
  testing::WriteFile(dir.File("a.jpg"), {1});
  testing::WriteFile(dir.File("b.jpg"), {1});
  EXPECT_TRUE(Scan(dir.path() / "missing").empty());
  EXPECT_TRUE(Scan(dir.File("a.jpg")).empty());
  EXPECT_TRUE(Scan("/proc").empty());
  EXPECT_EQ(Scan(dir.path(), 1).size(), 1u);
  EXPECT_EQ(Scan(dir.path()).size(), 2u);
}

}  // namespace
}  // namespace charveil::platform
