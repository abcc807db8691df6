// --add-to-xscreensaver on files: a new file from the stock list, a changed file with its backup, nothing
// written when nothing changes or the file is refused, and a link followed to its file.
#include "app/xscreensaver_setup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/fixtures.h"

namespace charveil {
namespace {

using testing::TempDir;

// Byte for byte: the files are XScreenSaver's, with Unix line ends on every system.
void Write(const std::filesystem::path& path, const std::string& text) {
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // next call reads it. An existing file is emptied first.
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison, not as an exception.
std::string Text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct SettingsHome {
  // Must stay the first member: the paths below are initialised from it, in order of declaration.
  TempDir dir;
  std::filesystem::path settings = dir.path() / ".xscreensaver";
  std::filesystem::path backup = dir.path() / ".xscreensaver.bak";
  std::filesystem::path appDefaults = dir.path() / "XScreenSaver";
  std::string out;
  std::string err;

  // In the file, a backslash followed by the letter n ends an entry, and a backslash at the end of
  // a line carries the value on to the next. This list therefore holds two entries, numbered 0 and
  // 1, and an added one becomes saver 2.
  SettingsHome() { Write(appDefaults, "*programs:\t\\\n\tmaze --root \\n\\\n\tflame --root \\n\n"); }
  // Replaces out and err on each call, so checks made after a second run see that run's messages
  // alone.
  int Run(bool select) {
    std::ostringstream o;
    std::ostringstream e;
    const int status = AddToXScreenSaver(settings, appDefaults, select, o, e);
    out = o.str();
    err = e.str();
    return status;
  }
};

TEST(XScreenSaverSetup, AMissingFileIsBegunWithTheStockList) {
  SettingsHome setup;
  ASSERT_EQ(setup.Run(false), 0) << setup.err;
  EXPECT_NE(setup.out.find("began it with XScreenSaver's 2 stock savers and \"charveil --root\" as saver 2"),
            std::string::npos)
      << setup.out;
  const std::string text = Text(setup.settings);
  // The last stock entry had no backslash at its line end; it must gain one, or the added line
  // would fall outside the value.
  EXPECT_NE(text.find("\tmaze --root \\n\\\n\tflame --root \\n\\\n\t\t\t\tcharveil --root"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(setup.backup)) << "there was nothing to keep";

  // With both files gone there is neither a settings file to change nor a stock list to begin one
  // from.
  std::filesystem::remove(setup.settings);
  std::filesystem::remove(setup.appDefaults);
  EXPECT_EQ(setup.Run(false), 1);
  EXPECT_NE(setup.err.find(setup.appDefaults.string()), std::string::npos) << setup.err;
  EXPECT_NE(setup.err.find("is XScreenSaver installed?"), std::string::npos) << setup.err;
  EXPECT_FALSE(std::filesystem::exists(setup.settings));
}

TEST(XScreenSaverSetup, AChangedFileKeepsABackupAndItsPermissions) {
#ifdef _WIN32
  GTEST_SKIP() << "XScreenSaver's file and its permission bits are X11's";
#endif
  SettingsHome setup;
  // The list ends in a continued but empty line, with another setting after it that must survive.
  // Its one entry is saver 0, so the added one is "saver 1 of 2": the position counts from 0, the
  // total from 1.
  const std::string old = "mode:\trandom\nprograms: \\\n  maze --root \\n\\\n\nlock: True\n";
  Write(setup.settings, old);
  // Narrower than the mode a new file usually gets, so a rewrite that dropped the old permissions
  // would show.
  std::filesystem::permissions(setup.settings, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_EQ(setup.Run(true), 0) << setup.err;
  EXPECT_EQ(setup.out, "charveil: " + setup.settings.string() +
                           ": listed \"charveil --root\" in programs: as saver 1 of 2; made it the one saver (mode: "
                           "one, selected: 1) (the old file is " +
                           setup.backup.string() + ")\n");
  EXPECT_EQ(Text(setup.backup), old);
  const std::string changed = Text(setup.settings);
  EXPECT_NE(changed.find("mode:\tone\n"), std::string::npos);
  EXPECT_NE(changed.find("selected:\t1\n"), std::string::npos);
  EXPECT_NE(changed.find("lock: True\n"), std::string::npos);
  EXPECT_EQ(std::filesystem::status(setup.settings).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_FALSE(std::filesystem::exists(setup.dir.path() / ".xscreensaver.charveil-new"));

  // Again: nothing to do, nothing written, the backup still the first file.
  ASSERT_EQ(setup.Run(true), 0);
  EXPECT_NE(setup.out.find("already lists charveil as saver 1; nothing changed"), std::string::npos) << setup.out;
  EXPECT_EQ(Text(setup.settings), changed);
  // A second write would have put the changed text here and lost the user's first file.
  EXPECT_EQ(Text(setup.backup), old);
}

TEST(XScreenSaverSetup, ARefusedFileIsLeftAsItIs) {
  SettingsHome setup;
  const std::string old = "mode: one\n<html>not settings</html>\n";
  Write(setup.settings, old);
  EXPECT_EQ(setup.Run(false), 1);
  EXPECT_NE(setup.err.find(setup.settings.string() + ", line 2: \"<html>not settings</html>\" is neither"),
            std::string::npos)
      << setup.err;
  EXPECT_EQ(setup.out, "");
  EXPECT_EQ(Text(setup.settings), old);
  EXPECT_FALSE(std::filesystem::exists(setup.backup));

  // A folder where the file should be is refused too.
  std::filesystem::remove(setup.settings);
  // The file has to be removed first, as a directory cannot be made over it.
  std::filesystem::create_directory(setup.settings);
  EXPECT_EQ(setup.Run(false), 1);
  EXPECT_NE(setup.err.find(setup.settings.string()), std::string::npos) << setup.err;
}

TEST(XScreenSaverSetup, ALinkIsFollowedToTheFileItNames) {
#ifdef _WIN32
  GTEST_SKIP() << "XScreenSaver's file, and links, are X11's and POSIX's";
#endif
  SettingsHome setup;
  const std::filesystem::path real = setup.dir.path() / "dotfiles" / "xscreensaver";
  std::filesystem::create_directories(real.parent_path());
  Write(real, "programs: maze --root \\n\n");
  std::filesystem::create_symlink(real, setup.settings);
  ASSERT_EQ(setup.Run(false), 0) << setup.err;
  // is_symlink looks at the link itself, so this fails if the link was replaced by a regular file.
  EXPECT_TRUE(std::filesystem::is_symlink(setup.settings));
  EXPECT_NE(Text(real).find("charveil --root"), std::string::npos);
  // The backup lies beside the real file and takes its name, not the link's.
  EXPECT_EQ(Text(setup.dir.path() / "dotfiles" / "xscreensaver.bak"), "programs: maze --root \\n\n");
}

}  // namespace
}  // namespace charveil
