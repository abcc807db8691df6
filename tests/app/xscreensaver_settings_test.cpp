// Adding charveil to XScreenSaver's list of savers: every other line kept, the entry's place counted as
// selected: counts it, a file that is not settings refused with its line.
#include "app/xscreensaver_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace charveil {
namespace {

// As XScreenSaver's settings dialog writes the file, cut short.
constexpr const char* kDialogFile =
    "# XScreenSaver Preferences File\n"
    "# Written by xscreensaver-settings 6.06 for u on Fri Jan  1 00:00:00 2027.\n"
    "\n"
    "timeout:\t0:10:00\n"
    "mode:\t\trandom\n"
    "selected:\t-1\n"
    "imageDirectory:\t~/Pictures\n"
    "programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
    "  \"Fuzzy Flakes\" \t\tflakes --root\t\t    \\n\\\n"
    "\n"
    "\n"
    "pointerPollTime:    0:00:05\n";

// The entry ends in a backslash and the letter n, not in a line break. The expected texts add the
// line break themselves, with a continuation backslash before it where the list's lines go on.
constexpr const char* kEntry = "\t\t\t\tcharveil --root\t\t\t\t    \\n";

TEST(SaverList, AddsTheEntryAfterTheLastKeepingEveryOtherLine) {
  struct Case {
    const char* name;
    std::string settings;
    bool select;
    std::string expected;
    std::int32_t index;
    std::int32_t savers;
  };
  const std::string dialog = kDialogFile;
  // Replaces the first occurrence only. The text sought must be present, or replace throws
  // std::out_of_range.
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  const std::string flakes = "  \"Fuzzy Flakes\" \t\tflakes --root\t\t    \\n\\\n";
  // The last entry of this file already ends in a continuation and a blank line closes the list,
  // so the new entry needs a continuation of its own to leave that blank line in its role.
  const std::string added = replaced(dialog, flakes, flakes + kEntry + "\\\n");
  // The index counts from 0 and includes entries turned off with a dash: maze is 0, superquadrics
  // 1, flakes 2, so charveil is 3 of 4. Only with select are mode and selected touched, and they
  // are appended if absent. An entry that was turned off loses just its dash and keeps its place
  // and arguments. In the file with Windows line ends, the rewritten mode line and the added lines
  // end in a plain line feed, while the lines left alone keep theirs.
  const Case cases[] = {
      {"the dialog's file", dialog, false, added, 3, 4},
      {"the dialog's file, selected", dialog, true,
       replaced(replaced(added, "mode:\t\trandom", "mode:\t\tone"), "selected:\t-1", "selected:\t3"), 3, 4},
      {"a last entry without \\n or a continuation", "programs: maze --root\nlock: False\n", false,
       "programs: maze --root \\n\\\n" + std::string(kEntry) + "\nlock: False\n", 1, 2},
      {"a last entry with \\n and no continuation", "programs:\t\\\n\tmaze --root \\n\n", false,
       "programs:\t\\\n\tmaze --root \\n\\\n" + std::string(kEntry) + "\n", 1, 2},
      {"an empty list", "programs:\n", false, "programs:\\\n" + std::string(kEntry) + "\n", 0, 1},
      {"no list and no mode, selected", "# only a comment\ntimeout: 0:05:00", true,
       "# only a comment\ntimeout: 0:05:00\nprograms:\t\\\n" + std::string(kEntry) + "\nmode:\tone\nselected:\t0\n", 0,
       1},
      {"an empty file", "", false, "programs:\t\\\n" + std::string(kEntry) + "\n", 0, 1},
      {"charveil turned off", "programs: \\\n  maze --root \\n\\\n  -   charveil --root --hold 5 \\n\n", false,
       "programs: \\\n  maze --root \\n\\\n     charveil --root --hold 5 \\n\n", 1, 2},
      {"a file with Windows line ends", "mode:\trandom\r\nprograms: \\\r\n  maze --root \\n\\\r\n\r\n", true,
       "mode:\tone\nprograms: \\\r\n  maze --root \\n\\\r\n" + std::string(kEntry) + "\\\n\r\nselected:\t1\n", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An edit that failed has no text worth comparing, so the error is checked first and ends the
    // test.
    const SaverListEdit edit = AddToSaverList(c.settings, c.select);
    ASSERT_EQ(edit.error, "");
    EXPECT_EQ(edit.text, c.expected);
    EXPECT_EQ(edit.index, c.index);
    EXPECT_EQ(edit.savers, c.savers);
    EXPECT_TRUE(edit.changed());
    // Once is enough: the file it wrote is left as it is, and the entry is found where it was put.
    const SaverListEdit again = AddToSaverList(edit.text, c.select);
    EXPECT_FALSE(again.changed());
    EXPECT_EQ(again.text, edit.text);
    EXPECT_EQ(again.index, c.index);
  }
}

// The entry is recognised by the file name of its command, whatever directory, visual prefix or
// quoted title stands before it and whatever arguments follow.
TEST(SaverList, FindsCharveilHoweverItsEntryIsWritten) {
  for (const char* entry : {"charveil --root", "/usr/libexec/xscreensaver/charveil --root --dir /x",
                            "default: \"Text art\" charveil -root", "  GL:charveil"}) {
    // maze takes index 0, so the entry under test must be found at 1.
    const std::string settings = std::string("programs: maze --root \\n\\\n  ") + entry + " \\n\n";
    const SaverListEdit edit = AddToSaverList(settings, true);
    // Selecting may still rewrite the mode, so the test asks whether an entry was added and not
    // whether the text changed.
    EXPECT_FALSE(edit.added) << entry;
    EXPECT_EQ(edit.index, 1) << entry;
  }
  // The whole name has to match, in the place of the command, on a line that is not a comment;
  // otherwise the list counts as having no charveil and gets one.
  EXPECT_TRUE(AddToSaverList("programs: charveiled --root \\n\n", false).added) << "another program's name";
  EXPECT_TRUE(AddToSaverList("programs: maze --dir /charveil \\n\n", false).added) << "an argument";
  EXPECT_TRUE(AddToSaverList("# programs: charveil --root \\n\n", false).added) << "a comment";
}

// Lines count from 1, blank ones included, and the message quotes the offending line without its
// indent.
TEST(SaverList, RefusesWhatIsNotASettingsFileNamingTheLine) {
  struct Case {
    std::string settings;
    std::int32_t line;
    const char* said;
  };
  // The blank line in the first case leaves the maze line with no list to belong to. The NUL case
  // passes its length, 10 + 12 = 22 characters, because a string built from the bare literal would
  // stop at the NUL.
  const Case cases[] = {
      {"timeout: 0:10:00\n\n  maze --root \\n\\\nlock: False\n", 3, "\"maze --root \\n\\\" is neither a setting"},
      {"mode: one\nThis is a letter, not settings.\n", 2, "is neither a setting"},
      {"programs: maze --root\n\nprograms: flame --root\n", 3, "a second programs: setting (the first is on line 1)"},
      {std::string("mode: one\nlock: F\0lse\n", 22), 2, "NUL byte"},
      {": no name\n", 1, "is neither a setting"},
  };
  for (const Case& c : cases) {
    const SaverListEdit edit = AddToSaverList(c.settings, true);
    EXPECT_EQ(edit.errorLine, c.line) << c.settings;
    EXPECT_NE(edit.error.find(c.said), std::string::npos) << edit.error;
    // A refused file must not report a change, so that a caller going by changed() does not write
    // it back.
    EXPECT_FALSE(edit.changed());
  }
}

// The stock settings are in X resource form, with a star before each name. The programs list is
// taken over without its star, and its last entry gains a continuation so that charveil can follow
// as index 3.
TEST(SaverList, ANewFileHoldsTheStockListAndCharveil) {
  const std::string appDefaults =
      "! XScreenSaver's stock settings\n"
      "*mode:\t\t\trandom\n"
      "*programs:\t\t\t\t\t\t\t\t      \\\n"
      "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
      "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
      "\t\t\t\tflame --root\t\t\t\t    \\n\n"
      "\n"
      "*hacks.maze.name: Maze\n";
  const SaverListEdit edit = NewSaverList(appDefaults, true);
  ASSERT_EQ(edit.error, "");
  EXPECT_EQ(edit.index, 3);
  EXPECT_EQ(edit.savers, 4);
  const std::string list =
      "programs:\t\t\t\t\t\t\t\t      \\\n"
      "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
      "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
      "\t\t\t\tflame --root\t\t\t\t    \\n\\\n" +
      std::string(kEntry) + "\nmode:\tone\nselected:\t3\n";
  // Comparing the end of the text also shows that nothing from the hacks resource after the list
  // was carried over. The opening lines are only required to start as a comment.
  EXPECT_TRUE(edit.text.ends_with(list)) << edit.text;
  EXPECT_EQ(edit.text.find("*mode"), std::string::npos) << "only the list is taken";
  EXPECT_TRUE(edit.text.starts_with("#"));

  // Stock settings without a programs list are an error, not an empty list, and a line that is no
  // resource is reported by its number.
  EXPECT_NE(NewSaverList("*mode: random\n", false).error, "");
  EXPECT_EQ(NewSaverList("*mode: random\nnot a resource\n", false).errorLine, 2);
}

}  // namespace
}  // namespace charveil
