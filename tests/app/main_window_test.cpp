// The whole program on the headless platform: start-up and its failures, the
// intro frame, Escape, and a picture that fails to load mid-show.
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "platform/headless/headless_host.h"
#include "show_files.h"
#include "support/fixtures.h"

namespace charveil {
namespace {

using testing::TempDir;

constexpr std::uint32_t kIntroColor = 0x3366CC;
constexpr std::int32_t kIntroWidth = 400;
constexpr std::int32_t kIntroHeight = 300;

struct ShowFiles {
  bool picture = true;
  bool font = true;
  bool clip = true;
  bool badPicture = false;  // the only picture is not a picture file
};

void WriteShow(const TempDir& dir, const ShowFiles& files) {
  if (files.picture) testing::WriteShowPicture(dir.File("only.asc"), 4, 3);
  if (files.badPicture) testing::WriteFile(dir.File("only.asc"), {0xAA, 0, 0});
  if (files.font) testing::WriteShowFont(dir.File("f001.fnt"));
  if (files.clip) {
    testing::WriteShowClip(dir.File("intro.clp"), kIntroWidth, kIntroHeight, kIntroColor, ClipKey::Default());
  }
}

std::vector<std::string> Texts(const platform::HeadlessHost& host) {
  std::vector<std::string> texts;
  for (const auto& box : host.messageBoxes()) {
    EXPECT_EQ(box.caption, "");
    texts.push_back(box.text);
  }
  return texts;
}

std::uint32_t ScreenPixel(const platform::HeadlessHost& host, std::int32_t x, std::int32_t y) {
  const std::uint8_t* p = &host.screen()[(static_cast<std::size_t>(y) * host.screenWidth() + x) * 3];
  return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

int RunShow(platform::HeadlessHost& host, const TempDir& dir) {
  ProgramSettings settings;
  settings.directory = dir.path();
  return RunScreensaver(host, settings);
}

TEST(Startup, FailuresAreReportedInOrderAndEndTheProgramWithStatusZero) {
  struct Case {
    const char* name;
    ShowFiles files;
    bool refuseDisplay;
    std::vector<std::string> messages;
    bool runs;
  };
  const Case cases[] = {
      {"display refused", {}, true, {"Resolution 1024x768 not supported"}, false},
      {"display refused, nothing else either", {false, false, false}, true, {"Resolution 1024x768 not supported"},
       false},
      {"no picture", {false, true, true}, false, {"Error loading immages"}, false},
      {"no picture and no font", {false, false, true}, false, {"Error loading immages"}, false},
      {"no font", {true, false, true}, false, {"Font loading error"}, false},
      {"no clip", {true, true, false}, false, {}, true},
      {"only picture bad", {false, true, true, true}, false, {"Image loading error"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteShow(dir, c.files);
    platform::HeadlessHost host(500);
    host.refuseDisplay = c.refuseDisplay;
    host.CloseAfterPresents(3);
    bool shownWhileRunning = false;
    host.SetPresentObserver([&](std::int64_t) { shownWhileRunning = host.windowShown(); });
    EXPECT_EQ(RunShow(host, dir), 0);
    EXPECT_EQ(Texts(host), c.messages);
    EXPECT_EQ(host.presentCount(), c.runs ? 3 : 0);
    EXPECT_EQ(host.cursorHidden(), c.runs);
    EXPECT_EQ(shownWhileRunning, c.runs);
    // A refused start leaves its window in place, never shown; a run ends
    // with the window destroyed by the close.
    EXPECT_EQ(host.windowExists(), !c.runs);
    EXPECT_FALSE(host.windowShown());
    if (!c.refuseDisplay) {
      EXPECT_TRUE(host.fullScreen()) << "the display is taken first of all";
    }
  }
}

TEST(Startup, StderrNamesTheFolderOrFileAndWhy) {
  struct Case {
    const char* name;
    ShowFiles files;
    std::function<void(const TempDir&)> spoil;
    std::string line;  // after "charveil: " and the folder
  };
  const Case cases[] = {
      {"no picture", {false, true, true}, nullptr, ": no *.asc pictures in "},
      {"no font", {true, false, true}, nullptr, "/f001.fnt: No such file or directory\n"},
      {"garbage font", {true, false, true}, [](const TempDir& d) { testing::WriteFile(d.File("f001.fnt"), {1, 2}); },
       "/f001.fnt: not a font file\n"},
      {"garbage intro", {true, true, false},
       [](const TempDir& d) { testing::WriteFile(d.File("intro.clp"), {'x', 'y', 'z'}); },
       "/intro.clp: not an intro clip; starting without it\n"},
      {"only picture bad", {false, true, true, true}, nullptr, "/only.asc: truncated picture; skipped\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteShow(dir, c.files);
    if (c.spoil) c.spoil(dir);
    platform::HeadlessHost host(500);
    host.CloseAfterPresents(3);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunShow(host, dir), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string folder = dir.path().string();
    const std::string expected =
        c.line.front() == ':' ? "charveil" + c.line + folder + "\n" : "charveil: " + folder + c.line;
    EXPECT_NE(err.find(expected), std::string::npos) << err;
  }
}

TEST(Startup, UntilTick512TheScreenIsBlackWithTheIntroAt312By184) {
  TempDir dir;
  WriteShow(dir, {});
  platform::HeadlessHost host(1234);
  host.CloseAfterPresents(511);
  EXPECT_EQ(RunShow(host, dir), 0);
  ASSERT_EQ(host.screenWidth(), 1024);
  ASSERT_EQ(host.screenHeight(), 768);
  std::int64_t introPixels = 0;
  for (std::int32_t y = 0; y < 768; ++y) {
    for (std::int32_t x = 0; x < 1024; ++x) {
      const bool inIntro = x >= 312 && x < 312 + kIntroWidth && y >= 184 && y < 184 + kIntroHeight;
      const std::uint32_t pixel = ScreenPixel(host, x, y);
      if (pixel != (inIntro ? kIntroColor : 0u)) FAIL() << "pixel (" << x << ", " << y << ") is " << std::hex << pixel;
      introPixels += inIntro;
    }
  }
  EXPECT_EQ(introPixels, std::int64_t{kIntroWidth} * kIntroHeight);
}

TEST(Startup, PictureCellsAppearOnceTheIntroIsOver) {
  TempDir dir;
  WriteShow(dir, {true, true, false});
  platform::HeadlessHost host(99);
  std::int64_t litAt511 = -1;
  host.SetPresentObserver([&](std::int64_t frame) {
    if (frame != 511) return;
    litAt511 = std::count_if(host.screen().begin(), host.screen().end(), [](std::uint8_t b) { return b != 0; });
  });
  host.CloseAfterPresents(2000);
  EXPECT_EQ(RunShow(host, dir), 0);
  EXPECT_EQ(litAt511, 0);
  // The 4 x 3 cells of 8 x 12 pixels sit in the top-left corner.
  std::int64_t lit = 0;
  for (std::int32_t y = 0; y < 36; ++y) {
    for (std::int32_t x = 0; x < 32; ++x) lit += ScreenPixel(host, x, y) != 0;
  }
  EXPECT_GT(lit, 100);
  EXPECT_EQ(ScreenPixel(host, 40, 40), 0u);
}

TEST(Running, TheIntroAndAHeldPicturePresentNothingChanged) {
  // One picture of one cell: every effect shows it within 50 ticks of the
  // intro's end and holds it for 400 more.
  TempDir dir;
  WriteShow(dir, {false, true, true});
  testing::WriteShowPicture(dir.File("dot.asc"), 1, 1);
  platform::HeadlessHost host(4321);
  std::vector<std::int64_t> changedPixels;
  host.SetPresentObserver([&](std::int64_t) {
    std::int64_t pixels = 0;
    for (const PixelRect& changed : host.lastChanged()) {
      pixels += std::int64_t{std::max(changed.width, 0)} * std::max(changed.height, 0);
    }
    changedPixels.push_back(pixels);
  });
  host.CloseAfterPresents(911);
  EXPECT_EQ(RunShow(host, dir), 0);
  ASSERT_EQ(changedPixels.size(), 911u);
  EXPECT_EQ(changedPixels[0], 1024 * 768) << "the first frame is new throughout";
  for (std::size_t tick = 2; tick <= 511; ++tick) ASSERT_EQ(changedPixels[tick - 1], 0) << "intro tick " << tick;
  std::int64_t revealed = 0;
  for (std::size_t tick = 512; tick <= 561; ++tick) revealed += changedPixels[tick - 1];
  EXPECT_EQ(revealed, 8 * 12) << "the one cell, drawn once";
  for (std::size_t tick = 562; tick <= 911; ++tick) ASSERT_EQ(changedPixels[tick - 1], 0) << "held tick " << tick;
}

TEST(Running, PresentingTheChangesLeavesTheScreenOfPresentingWholeFrames) {
  // The intro, then pictures of other shapes revealed over one another.
  TempDir dir;
  WriteShow(dir, {false, true, true});
  testing::WriteShowPicture(dir.File("wide.asc"), 70, 30);
  testing::WriteShowPicture(dir.File("tall.asc"), 20, 60);
  testing::WriteShowPicture(dir.File("small.asc"), 9, 5);
  const auto screens = [&](bool wholeFrames) {
    platform::HeadlessHost host(2024);
    host.presentWholeFrames = wholeFrames;
    std::vector<std::size_t> hashes;
    host.SetPresentObserver([&](std::int64_t frame) {
      if (frame % 10 != 0) return;
      const auto& screen = host.screen();
      hashes.push_back(std::hash<std::string_view>{}(
          std::string_view(reinterpret_cast<const char*>(screen.data()), screen.size())));
    });
    host.CloseAfterPresents(4000);
    EXPECT_EQ(RunShow(host, dir), 0);
    return hashes;
  };
  const std::vector<std::size_t> whole = screens(true);
  ASSERT_EQ(whole.size(), 400u);
  EXPECT_EQ(screens(false), whole);
}

TEST(Running, OnlyEscapeEndsTheShow) {
  TempDir dir;
  WriteShow(dir, {});
  platform::HeadlessHost host(0);
  using platform::MessageKind;
  const platform::Message harmless[] = {
      {MessageKind::MouseMove, 0, platform::PositionWord(10, 10)},
      {MessageKind::LButtonDown, 0, platform::PositionWord(10, 10)},
      {MessageKind::LButtonUp, 0, platform::PositionWord(10, 10)},
      {MessageKind::RButtonDown}, {MessageKind::RButtonUp}, {MessageKind::LButtonDblClk},
      {MessageKind::KeyDown, 'A'}, {MessageKind::Char, 'a'}, {MessageKind::KeyUp, 'A'},
      {MessageKind::KeyDown, 13}, {MessageKind::SysKeyDown, platform::kKeyAlt},
      {MessageKind::KeyUp, platform::kKeyEscape},
  };
  std::uint32_t time = 100;
  for (const auto& message : harmless) host.ScheduleMessage(time += 50, message);
  host.ScheduleMessage(3000, {MessageKind::KeyDown, platform::kKeyEscape});
  host.CloseAfterPresents(100000);
  EXPECT_EQ(RunShow(host, dir), 0);
  EXPECT_TRUE(Texts(host).empty());
  EXPECT_FALSE(host.windowExists());
  EXPECT_GE(host.presentCount(), 599) << "the run lasted until Escape at 3000 ms";
  EXPECT_LE(host.presentCount(), 600);
  EXPECT_GE(host.Milliseconds(), 3000u);
}

TEST(Running, APictureThatFailsToLoadLaterEndsTheRun) {
  TempDir dir;
  WriteShow(dir, {});
  platform::HeadlessHost host(7);
  host.SetPresentObserver([&](std::int64_t frame) {
    if (frame == 10) std::filesystem::remove(dir.File("only.asc"));
  });
  host.CloseAfterPresents(100000);
  EXPECT_EQ(RunShow(host, dir), 0);
  EXPECT_EQ(Texts(host), std::vector<std::string>{"Image loading error"});
  EXPECT_FALSE(host.windowExists());
  EXPECT_GT(host.presentCount(), 911) << "the first picture was revealed and held";
  EXPECT_LT(host.presentCount(), 100000);
}

}  // namespace
}  // namespace charveil
