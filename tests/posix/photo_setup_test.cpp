// The photo setup of a run on POSIX: the folder the saver daemon's settings choose.
#include "platform/posix/photo_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "support/fixtures.h"

namespace charveil::platform {
namespace {

using testing::TempDir;

// Only the daemon's settings name a folder. A settings file that is no regular file is passed over
// without waiting: a FIFO would hold up the start of the show until something wrote into it.
TEST(PosixPhotoSetup, TheDaemonsSettingsChooseTheFolderWhenTheyAreARegularFile) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& settings, const std::filesystem::path& photos)> make;
    bool chosen;
  };
  const Case cases[] = {
      {"a settings file that chooses the folder",
       [](const auto& settings, const auto& photos) {
         std::ofstream(settings) << "chooseRandomImages:\tTrue\nimageDirectory:\t" << photos.string() << "\n";
       },
       true},
      {"no settings file", [](const auto&, const auto&) {}, false},
      {"a FIFO", [](const auto& settings, const auto&) { ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0); }, false},
      {"a folder", [](const auto& settings, const auto&) { std::filesystem::create_directory(settings); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    const std::filesystem::path programs = home.path() / "bin";
    const std::filesystem::path photos = home.path() / "Pictures";
    std::filesystem::create_directories(programs);
    std::filesystem::create_directories(photos);
    std::ofstream(programs / "charveil-tool") << "#!/bin/sh\n";
    std::filesystem::permissions(programs / "charveil-tool", std::filesystem::perms::owner_all);
    c.make(home.path() / ".xscreensaver", photos);

    ProgramSettings settings;
    std::ostringstream err;
    const PhotoSetup setup(CommandLine{}, "1.0", home.path().c_str(), (home.path() / "cache").c_str(), programs,
                           &settings, err);
    EXPECT_EQ(settings.photoJobs != nullptr, c.chosen) << err.str();
    EXPECT_EQ(settings.photos.folder, c.chosen ? photos : std::filesystem::path());
  }
}

// A folder named with ~ is the home folder's. The setup does not look at the folder (a share that hangs
// would hold the start): a missing one, or a file in one, goes to the search as named, which finds out
// (FolderScanProcess). An address gets one line that says what is shown instead.
TEST(PosixPhotoSetup, FoldersWithTildeAreTakenAsNamedUnlookedAt) {
  struct Case {
    const char* name;
    const char* photos;        // --photos; null: none
    const char* xscreensaver;  // ~/.xscreensaver
    const char* folder;        // the folder passed on, under the home folder; null: none
    const char* said;          // the line on stderr; empty: none
  };
  const Case cases[] = {
      {"--photos with ~", "~/Pictures", "", "Pictures", ""},
      {"--photos with ~ and a file in the folder", "~/Pictures/a.jpg", "", "Pictures/a.jpg", ""},
      {"imageDirectory with ~", nullptr, "chooseRandomImages: True\nimageDirectory: ~/Pictures\n", "Pictures", ""},
      {"a missing imageDirectory", nullptr, "chooseRandomImages: True\nimageDirectory: ~/Missing\n", "Missing", ""},
      {"an address in imageDirectory", nullptr,
       "chooseRandomImages: True\nimageDirectory: https://example.org/feed.rss\n", nullptr,
       "charveil: imageDirectory of ~/.xscreensaver, https://example.org/feed.rss, is an address, not a folder; "
       "showing the bundled pictures\n"},
      {"a missing imageDirectory not chosen", nullptr, "chooseRandomImages: False\nimageDirectory: ~/Missing\n",
       nullptr, ""},
      {"a missing --photos folder", "~/Missing", "", "Missing", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    const std::filesystem::path programs = home.path() / "bin";
    std::filesystem::create_directories(programs);
    std::filesystem::create_directories(home.path() / "Pictures");
    std::ofstream(home.path() / "Pictures" / "a.jpg") << "x";
    std::ofstream(programs / "charveil-tool") << "#!/bin/sh\n";
    std::filesystem::permissions(programs / "charveil-tool", std::filesystem::perms::owner_all);
    std::ofstream(home.path() / ".xscreensaver") << c.xscreensaver;

    CommandLine commandLine;
    if (c.photos != nullptr) commandLine.photos = c.photos;
    ProgramSettings settings;
    std::ostringstream err;
    const PhotoSetup setup(commandLine, "1.0", home.path().c_str(), (home.path() / "cache").c_str(), programs,
                           &settings, err);
    EXPECT_EQ(settings.photos.folder, c.folder != nullptr ? home.path() / c.folder : std::filesystem::path());
    EXPECT_EQ(settings.photoJobs != nullptr, c.folder != nullptr);
    EXPECT_EQ(err.str(), c.said);
  }
}

}  // namespace
}  // namespace charveil::platform
