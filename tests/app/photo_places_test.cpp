// Where photos, the converter and the cache are found.
#include "app/photo_places.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/fixtures.h"

namespace charveil {
namespace {

using testing::TempDir;

// Checks how the program works out its paths: the folder a given path stands for, the image
// directory named in XScreenSaver settings, and the cache folder, first as a path and then as a
// real folder. Settings arrive as a stream and the cache roots as arguments, so those cases need
// no real home folder or environment. The tests that touch the disk each work in their own
// TempDir.
TEST(PhotoPlaces, AFileNamesTheFolderItLiesIn) {
  TempDir dir;
  testing::WriteFile(dir.File("f001.fnt"), {1});
  EXPECT_EQ(FolderOf(dir.File("f001.fnt")), dir.path());
  EXPECT_EQ(FolderOf(dir.path()), dir.path());
  EXPECT_EQ(FolderOf(dir.path() / "missing"), dir.path() / "missing") << "left for the reader to refuse";
}

// The directory counts only beside chooseRandomImages True, with the lines in either order; a
// missing switch is the same as False. Trailing blanks and a carriage return are dropped, while a
// tilde or web address comes back as written.
TEST(PhotoPlaces, XScreenSaverImageDirectoryOnlyWhenChosen) {
  struct Case {
    const char* settings;
    const char* expected;  // null: none
  };
  const Case cases[] = {
      {"chooseRandomImages:\tTrue\nimageDirectory:\t~/Pictures/trip\n", "~/Pictures/trip"},
      {"imageDirectory: /srv/photos   \r\nchooseRandomImages: True\n", "/srv/photos"},
      {"chooseRandomImages:\tFalse\nimageDirectory:\t~/Pictures\n", nullptr},
      {"imageDirectory:\t~/Pictures\n", nullptr},
      {"chooseRandomImages:\tTrue\nimageDirectory:\thttps://example.org/feed.rss\n", "https://example.org/feed.rss"},
      {"chooseRandomImages:\tTrue\nimageDirectory:\t\n", nullptr},
      {"chooseRandomImages:\tTrue\n", nullptr},
  };
  for (const Case& c : cases) {
    std::istringstream settings(c.settings);
    // Null is turned into nullopt by hand, since a std::string cannot be built from a null
    // pointer.
    EXPECT_EQ(XScreenSaverImageDirectory(settings), c.expected ? std::optional<std::string>(c.expected) : std::nullopt)
        << c.settings;
  }
}

TEST(PhotoPlaces, CacheFolderFollowsXdgThenHome) {
  const std::filesystem::path home = "/home/u";
  EXPECT_EQ(CacheFolder("/x/cache", "/home/u"), std::filesystem::path("/x/cache") / "charveil");
  EXPECT_EQ(CacheFolder("", "/home/u"), home / ".cache" / "charveil");
  EXPECT_EQ(CacheFolder("relative", "/home/u"), home / ".cache" / "charveil") << "a relative one is ignored";
  // With neither root the path is empty, which is what PrepareCacheFolder refuses as "no HOME" in
  // the next test.
  EXPECT_EQ(CacheFolder(nullptr, nullptr), std::filesystem::path());
}

TEST(PhotoPlaces, ACacheFolderIsMadeAndMustBeAFolderOfThisUsersAlone) {
  TempDir dir;
  std::string problem;
  EXPECT_TRUE(PrepareCacheFolder(dir.path() / "a" / "b" / "charveil", &problem)) << problem;
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a" / "b" / "charveil"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "a" / "b" / "charveil")) << "the probe is gone";
  testing::WriteFile(dir.File("file"), {1});
  EXPECT_FALSE(PrepareCacheFolder(dir.path() / "file" / "charveil", &problem));
  EXPECT_FALSE(PrepareCacheFolder("", &problem));
  EXPECT_EQ(problem, "no HOME");
#ifndef _WIN32
  // Made 0700: nobody else may plant files in it.
  std::filesystem::create_directory(dir.path() / "open");
  // Set after creation, because the umask could trim the mode given then; the folder starts at
  // 0777 and must end at 0700.
  std::filesystem::permissions(dir.path() / "open", std::filesystem::perms::all);
  EXPECT_TRUE(PrepareCacheFolder(dir.path() / "open", &problem)) << problem;
  EXPECT_EQ(std::filesystem::status(dir.path() / "open").permissions(), std::filesystem::perms::owner_all);
  // A link is not followed, wherever it leads.
  std::filesystem::create_directory_symlink(dir.path() / "open", dir.path() / "link");
  // The link's target was accepted just above, so the refusal can only come from the link itself.
  EXPECT_FALSE(PrepareCacheFolder(dir.path() / "link", &problem));
  EXPECT_EQ(problem, "not a folder (a link, or a file)");
#endif
}

}  // namespace
}  // namespace charveil
