/*
 * Checks how the program's arguments become a CommandLine, and how a window id is read from an
 * option or from a variable's text. Most tests are tables: a row goes through Parse, which runs
 * ParseCommandLine with string streams in place of the real output, and the status, fields and
 * text are compared with the row. An empty status means the program may go on, 0 that it ends well
 * after help or version text, and 1 a usage error. ParseWindowId and SaverWindow are also called
 * directly, without a parsed command line.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace charveil {
namespace {

// The tests read commandLine after asserting that status is empty; where a status is set, they
// look at the status and the two texts instead.
struct Parsed {
  std::optional<int> status;
  CommandLine commandLine;
  std::string out;
  std::string err;
};

// Taking the vector by value lets the program name go in front without changing the caller's row,
// so {"--hold", "0"} is parsed with a count of 3.
Parsed Parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "charveil");
  Parsed parsed;
  std::ostringstream out;
  std::ostringstream err;
  // The count alone bounds the array: unlike the argv of main, this vector has no null pointer
  // after its last element. The made-up version is passed in so that the version test can compare
  // the whole output.
  parsed.status = ParseCommandLine(static_cast<int>(arguments.size()), arguments.data(), "9.8.7",
                                   &parsed.commandLine, out, err);
  parsed.out = out.str();
  parsed.err = err.str();
  return parsed;
}

TEST(CommandLine, ModesWindowsAndSettings) {
  struct Case {
    std::vector<const char*> arguments;
    bool hack;
    std::optional<unsigned long> windowId;
    const char* directory;  // null: none given
    bool integerScale;
  };
  // One dash or two, and a value after a space or an equals sign, must give the same result. A
  // window id sets hack even without --root, and when both are given the id is kept: 0X2a gives
  // 0x2A.
  const std::vector<Case> cases = {
      {{}, false, {}, nullptr, false},
      {{"--window"}, false, {}, nullptr, false},
      {{"-window"}, false, {}, nullptr, false},
      {{"--root"}, true, {}, nullptr, false},
      {{"-root"}, true, {}, nullptr, false},
      {{"--window-id", "0x2A00007"}, true, 0x2A00007ul, nullptr, false},
      {{"-window-id", "44040199"}, true, 44040199ul, nullptr, false},
      {{"-window-id=0x1f"}, true, 0x1Ful, nullptr, false},
      {{"--root", "--window-id", "0X2a"}, true, 0x2Aul, nullptr, false},
      {{"--dir", "/data/show", "--integer-scale"}, false, {}, "/data/show", true},
      {{"-root", "-dir", "pics", "-integer-scale"}, true, {}, "pics", true},
      // What other savers take is accepted and changes nothing.
      {{"--root", "--mono", "--install", "--noinstall", "--visual", "default", "--fps", "--no-fps", "--pair"},
       true, {}, nullptr, false},
      {{"-root", "-visual", "TrueColor", "-mono", "-fps"}, true, {}, nullptr, false},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const char* argument : c.arguments) name += std::string(argument) + " ";
    const Parsed parsed = Parse(c.arguments);
    // ASSERT leaves the whole test at the first row that fails to parse, since the fields compared
    // below would mean nothing; the EXPECT lines let later rows run.
    ASSERT_FALSE(parsed.status.has_value()) << name << parsed.err;
    EXPECT_EQ(parsed.commandLine.hack, c.hack) << name;
    EXPECT_EQ(parsed.commandLine.windowId, c.windowId) << name;
    // The null case is chosen before a path is built, because a path cannot be made from a null
    // pointer.
    EXPECT_EQ(parsed.commandLine.directory, c.directory ? std::optional<std::filesystem::path>(c.directory)
                                                        : std::nullopt)
        << name;
    EXPECT_EQ(parsed.commandLine.integerScale, c.integerScale) << name;
    EXPECT_EQ(parsed.err, "") << name;
  }
}

TEST(CommandLine, PhotosHoldAndCacheSize) {
  struct Case {
    std::vector<const char*> arguments;
    const char* photos;  // null: none given
    std::int32_t holdSeconds;
    std::int32_t cacheMiB;
  };
  // The empty row fixes the defaults, 2 seconds and 256 MiB; the rows after it show that setting
  // one value leaves the others at their defaults.
  const std::vector<Case> cases = {
      {{}, nullptr, 2, 256},
      {{"--photos", "/home/u/Pictures"}, "/home/u/Pictures", 2, 256},
      {{"-root", "-photos", "/p/a.jpg", "-hold", "30"}, "/p/a.jpg", 30, 256},
      {{"--hold=60", "--cache-size", "16"}, nullptr, 60, 16},
      {{"-cache-size", "1024", "-hold", "1"}, nullptr, 1, 1024},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.arguments);
    ASSERT_FALSE(parsed.status.has_value()) << parsed.err;
    EXPECT_EQ(parsed.commandLine.photos,
              c.photos ? std::optional<std::filesystem::path>(c.photos) : std::nullopt);
    EXPECT_EQ(parsed.commandLine.holdSeconds, c.holdSeconds);
    EXPECT_EQ(parsed.commandLine.cacheMiB, c.cacheMiB);
  }
  for (const std::vector<const char*>& wrong : std::vector<std::vector<const char*>>{
           {"--hold", "0"}, {"--hold", "x"}, {"--cache-size", "0"}, {"--photos"}}) {
    // An empty status is unequal to 1, so wrong input that parses fails here too. The size check
    // is needed for {"--photos"}, which has no second element to print.
    EXPECT_EQ(Parse(wrong).status, 1) << wrong[0] << " " << (wrong.size() > 1 ? wrong[1] : "");
  }
  const Parsed help = Parse({"--help"});
  for (const char* option : {"--photos", "--hold", "--cache-size", "imageDirectory"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

TEST(CommandLine, TheFixedScreenAndPhotoFill) {
  struct Case {
    std::vector<const char*> arguments;
    bool fixedScreen;
    bool photoFill;
  };
  const std::vector<Case> cases = {
      {{}, false, false},
      {{"--screen", "1024x768"}, true, false},
      {{"-root", "-screen", "1024x768", "-photo-fill"}, true, true},
      {{"--photo-fill"}, false, true},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.arguments);
    ASSERT_FALSE(parsed.status.has_value()) << parsed.err;
    EXPECT_EQ(parsed.commandLine.fixedScreen, c.fixedScreen);
    EXPECT_EQ(parsed.commandLine.photoFill, c.photoFill);
  }
  // Only the fixed screen's size can be asked for.
  for (const char* size : {"1920x1080", "1024", "x", ""}) {
    const Parsed parsed = Parse({"--screen", size});
    EXPECT_EQ(parsed.status, 1) << size;
    EXPECT_NE(parsed.err.find("--screen"), std::string::npos) << parsed.err;
  }
}

TEST(CommandLine, UsageErrorsPrintTheUsageAndEndWithStatusOne) {
  // Covers unknown options, a stray word, missing values, unreadable or zero ids, and --window
  // together with --root, which contradict each other.
  const std::vector<std::vector<const char*>> cases = {
      {"--bogus"}, {"-bogus"}, {"-r"}, {"stray"}, {"--window-id"}, {"--window-id", "zz"}, {"--window-id", "0"},
      {"--window-id", "0x"}, {"--window", "--root"}, {"--dir"},
  };
  for (const auto& arguments : cases) {
    const Parsed parsed = Parse(arguments);
    EXPECT_EQ(parsed.status, 1) << arguments[0];
    EXPECT_NE(parsed.err.find("Usage:"), std::string::npos) << arguments[0] << ": " << parsed.err;
    EXPECT_EQ(parsed.out, "") << arguments[0];
  }
}

TEST(CommandLine, HelpAndVersionEndWithStatusZero) {
  for (const char* help : {"--help", "-help", "-h"}) {
    const Parsed parsed = Parse({help});
    EXPECT_EQ(parsed.status, 0) << help;
    EXPECT_NE(parsed.out.find("--window-id"), std::string::npos) << help;
    EXPECT_EQ(parsed.out.find("--no-fps"), std::string::npos) << "ignored options stay out of the help";
  }
  for (const char* version : {"--version", "-version"}) {
    const Parsed parsed = Parse({version});
    EXPECT_EQ(parsed.status, 0);
    EXPECT_EQ(parsed.out, "charveil 9.8.7\n");
  }
}

TEST(CommandLine, WindowIds) {
  struct Case {
    const char* text;
    std::optional<unsigned long> id;
  };
  // The limit is 29 bits: 0x1fffffff is accepted, while 0x20000000 and its decimal form 536870912
  // are refused. 0x100200001 must be refused rather than cut to 32 bits, which would leave the
  // acceptable id 0x200001.
  const Case cases[] = {
      {"0x2A00007", 0x2A00007ul}, {"0x2a00007", 0x2A00007ul}, {"0X1", 1ul}, {"44040199", 44040199ul},
      {"", std::nullopt},         {"0x", std::nullopt},       {"0", std::nullopt}, {"0x0", std::nullopt},
      {"12abc", std::nullopt},    {"-5", std::nullopt},       {"0x-5", std::nullopt}, {" 12", std::nullopt},
      {"99999999999999999999999", std::nullopt}, {"0x1fffffff", 0x1FFFFFFFul}, {"0x20000000", std::nullopt},
      {"0x100200001", std::nullopt}, {"536870912", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseWindowId(c.text), c.id) << '"' << c.text << '"';
}

TEST(CommandLine, SaverWindowPrefersTheOptionThenTheVariable) {
  CommandLine root;
  root.hack = true;
  CommandLine given = root;
  given.windowId = 0x500001ul;
  struct Case {
    const CommandLine* commandLine;
    const char* variable;
    unsigned long window;
    bool warned;
  };
  // With an id from the option the variable's text does not matter, so even "garbage" gives no
  // warning. Without one, an unset variable quietly gives 0, the root window, while unreadable
  // text gives 0 and a warning. 6291464 is 0x600008 in decimal.
  const Case cases[] = {
      {&given, "0x600008", 0x500001ul, false}, {&given, "garbage", 0x500001ul, false},
      {&root, "0x600008", 0x600008ul, false},  {&root, "6291464", 6291464ul, false},
      {&root, nullptr, 0ul, false},            {&root, "garbage", 0ul, true},
      {&root, "", 0ul, true},                  {&root, "-1", 0ul, true},
      {&root, "0x100200001", 0ul, true},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    EXPECT_EQ(SaverWindow(*c.commandLine, c.variable, err), c.window) << (c.variable ? c.variable : "(unset)");
    if (c.warned) {
      // A warned row must have a non-null variable, since its text is appended to the expected
      // message.
      EXPECT_EQ(err.str(), std::string("charveil: XSCREENSAVER_WINDOW \"") + c.variable +
                               "\" is not a window id (0x... or decimal, at most 29 bits); drawing into the "
                               "root window\n");
    } else {
      EXPECT_EQ(err.str(), "");
    }
  }
}

// An id too large on the command line ends the program with status 1, whereas the same text in the
// variable only warns and falls back to the root window.
TEST(CommandLine, WindowIdBeyondTwentyNineBitsIsAUsageError) {
  const Parsed parsed = Parse({"--window-id", "0x100200001"});
  EXPECT_EQ(parsed.status, 1);
  EXPECT_NE(parsed.err.find("\"0x100200001\" is not a window id"), std::string::npos) << parsed.err;
}

}  // namespace
}  // namespace charveil
