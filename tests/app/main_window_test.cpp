// The whole program on the headless platform: start-up and its failures, the
// intro frame, Escape, and a picture that fails to load mid-show.
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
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
  const std::uint8_t* p = &host.output().screen()[(static_cast<std::size_t>(y) * host.output().screenWidth() + x) * 3];
  return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// The show of `dir` on `host`, ended after `ticks` ticks (0: only by what
// the run itself does).
struct Show {
  Show(platform::HeadlessHost& h, const TempDir& dir) : host(h), window(h, dir.path(), ClipKey::Default()) {}
  int Run(std::int64_t ticks) {
    window.stopAfterTicks = ticks;
    return RunMainWindow(window, host, 1);
  }
  platform::HeadlessHost& host;
  OMainWindow window;
};

std::size_t ScreenHash(const platform::HeadlessHost& host) {
  const auto& screen = host.output().screen();
  return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(screen.data()), screen.size()));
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
    host.output().refuseDisplay = c.refuseDisplay;
    Show show(host, dir);
    bool shownWhileRunning = false;
    host.output().SetPresentObserver([&](std::int64_t) { shownWhileRunning = host.windowShown(); });
    EXPECT_EQ(show.Run(3), 0);
    EXPECT_EQ(Texts(host), c.messages);
    EXPECT_EQ(show.window.tickCount, c.runs ? 3 : 0);
    EXPECT_EQ(host.output().presentCount() > 0, c.runs);
    EXPECT_EQ(host.cursorHidden(), c.runs);
    EXPECT_EQ(shownWhileRunning, c.runs);
    // A refused start leaves its window in place, never shown; a run ends
    // with the window destroyed by the close.
    EXPECT_EQ(host.windowExists(), !c.runs);
    EXPECT_FALSE(host.windowShown());
    if (!c.refuseDisplay) {
      EXPECT_TRUE(host.output().fullScreen()) << "the display is taken first of all";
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
    Show show(host, dir);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(show.Run(3), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string folder = dir.path().string();
    // A line names a file of the folder with the system's own separator.
    const std::string separator(1, static_cast<char>(std::filesystem::path::preferred_separator));
    const std::string expected = c.line.front() == ':' ? "charveil" + c.line + folder + "\n"
                                                       : "charveil: " + folder + separator + c.line.substr(1);
    EXPECT_NE(err.find(expected), std::string::npos) << err;
  }
}

TEST(Startup, UntilTick512TheScreenIsBlackWithTheIntroAt312By184) {
  TempDir dir;
  WriteShow(dir, {});
  platform::HeadlessHost host(1234);
  Show show(host, dir);
  EXPECT_EQ(show.Run(511), 0);
  ASSERT_EQ(host.output().screenWidth(), 1024);
  ASSERT_EQ(host.output().screenHeight(), 768);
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
  Show show(host, dir);
  std::int64_t litInIntro = 0;
  host.output().SetPresentObserver([&](std::int64_t) {
    if (show.window.tickCount > 511) return;
    litInIntro += std::count_if(host.output().screen().begin(), host.output().screen().end(), [](std::uint8_t b) { return b != 0; });
  });
  EXPECT_EQ(show.Run(2000), 0);
  EXPECT_EQ(litInIntro, 0);
  // The 4 x 3 cells of 8 x 12 pixels sit in the top-left corner.
  std::int64_t lit = 0;
  for (std::int32_t y = 0; y < 36; ++y) {
    for (std::int32_t x = 0; x < 32; ++x) lit += ScreenPixel(host, x, y) != 0;
  }
  EXPECT_GT(lit, 100);
  EXPECT_EQ(ScreenPixel(host, 40, 40), 0u);
}

// The intro and a complete picture's hold are slept through: one wake-up
// each, and no frame in between.
TEST(Running, TheIntroAndAHeldPictureAreSleptThrough) {
  // One picture of one cell: every effect shows it within 50 ticks of the
  // intro's end and holds it for 400 more.
  TempDir dir;
  WriteShow(dir, {false, true, true});
  testing::WriteShowPicture(dir.File("dot.asc"), 1, 1);
  platform::HeadlessHost host(4321);
  Show show(host, dir);
  struct Presented {
    std::int64_t tick;
    std::int64_t changedPixels;
    std::int64_t wakeCount;
  };
  std::vector<Presented> presented;
  host.output().SetPresentObserver([&](std::int64_t) {
    std::int64_t pixels = 0;
    for (const PixelRect& changed : host.output().lastChanged()) {
      pixels += std::int64_t{std::max(changed.width, 0)} * std::max(changed.height, 0);
    }
    presented.push_back({show.window.tickCount, pixels, host.wakeCount()});
  });
  EXPECT_EQ(show.Run(911), 0);
  ASSERT_GE(presented.size(), 3u);
  EXPECT_LE(presented[0].tick, 1);
  EXPECT_EQ(presented[0].changedPixels, 1024 * 768) << "the first frame is new throughout";
  EXPECT_EQ(presented[1].tick, 512) << "nothing is presented during the intro";
  EXPECT_LE(presented[1].wakeCount - presented[0].wakeCount, 1) << "the intro is one sleep";
  std::int64_t revealed = 0;
  std::size_t held = 0;
  for (std::size_t i = 1; i < presented.size(); ++i) {
    if (presented[i].tick <= 561) revealed += presented[i].changedPixels;
    if (presented[i].tick > 561 && held == 0) held = i;
  }
  EXPECT_EQ(revealed, 8 * 12) << "the one cell, drawn once";
  ASSERT_GT(held, 0u);
  EXPECT_EQ(presented[held].tick, 911) << "nothing is presented during the hold";
  EXPECT_EQ(presented[held].changedPixels, 0);
  EXPECT_LE(presented[held].wakeCount - presented[held - 1].wakeCount, 1) << "the hold is one sleep";
}

// Waking only for changes and presenting at the display's pace shows, at
// every wake-up, exactly the frame that presenting after every tick shows
// after the same tick: over a whole cycle of the twelve effects, on
// pictures of several shapes. The ticks keep 200 a second meanwhile, and
// the wake-ups stay within the display's 60 a second.
TEST(Running, EveryWakeUpShowsTheFrameOfThePerTickLoopAfterTheSameTick) {
  TempDir dir;
  WriteShow(dir, {false, true, true});
  testing::WriteShowPicture(dir.File("wide.asc"), 40, 20);
  testing::WriteShowPicture(dir.File("tall.asc"), 16, 40);
  testing::WriteShowPicture(dir.File("square.asc"), 30, 30);
  testing::WriteShowPicture(dir.File("small.asc"), 7, 5);
  constexpr std::uint32_t kStart = 777;
  constexpr std::int64_t kTicks = 7000;

  // Presents as the program does; remembers each frame by the tick it
  // follows, up to the end of the first cycle of effects (the shuffle after
  // it is seeded from the clock, which the two ways read at other moments).
  platform::HeadlessHost host(kStart);
  Show show(host, dir);
  std::map<std::int64_t, std::size_t> frames;
  std::int32_t switches = 0;
  std::int32_t lastEffectIndex = 0;
  std::int64_t offPace = 0;
  host.output().SetPresentObserver([&](std::int64_t) {
    const std::int64_t tick = show.window.tickCount;
    const std::int64_t due = (host.Milliseconds() - kStart) / 5;
    // The last frame comes with the last tick, wherever the pump was.
    if (tick != kTicks && (tick < due - 1 || tick > due + 1)) ++offPace;
    if (show.window.schedule.effectIndex != lastEffectIndex) {
      lastEffectIndex = show.window.schedule.effectIndex;
      ++switches;
    }
    if (switches < 12) frames[tick] = ScreenHash(host);
  });
  ASSERT_EQ(show.Run(kTicks), 0);
  ASSERT_GE(switches, 12) << "a whole cycle of effects ran";
  EXPECT_EQ(offPace, 0) << "ticks kept 200 a second";
  const double seconds = (host.Milliseconds() - kStart) / 1000.0;
  EXPECT_LE(static_cast<double>(host.wakeCount()) / seconds, 60.0);
  EXPECT_LE(static_cast<double>(host.output().presentCount()) / seconds, 60.0);

  // The loop that presents after every tick: a display as fast as the ticks,
  // and a window that never says the screen stays as it is.
  struct EveryTick : OMainWindow {
    using OMainWindow::OMainWindow;
    std::int32_t TicksUntilChange() override { return 1; }
  };
  platform::HeadlessHost perTickHost(kStart);
  perTickHost.output().refreshRate = 1000;
  EveryTick perTick(perTickHost, dir.path(), ClipKey::Default());
  perTick.stopAfterTicks = frames.rbegin()->first;
  std::int64_t compared = 0;
  std::int64_t presentsOffTick = 0;
  perTickHost.output().SetPresentObserver([&](std::int64_t count) {
    const std::int64_t tick = perTick.tickCount;
    if (count != tick + 1 && tick != perTick.stopAfterTicks) ++presentsOffTick;
    // A tick that changed the screen is shown within a refresh (17 ms).
    if (!perTickHost.output().lastChanged().empty() && tick > 0) {
      const auto shown = frames.lower_bound(tick);
      EXPECT_TRUE(shown != frames.end() && shown->first <= tick + 4) << "the change of tick " << tick;
    }
    const auto frame = frames.find(tick);
    if (frame == frames.end()) return;
    EXPECT_EQ(ScreenHash(perTickHost), frame->second) << "the frame after tick " << tick;
    ++compared;
  });
  ASSERT_EQ(RunMainWindow(perTick, perTickHost, 1), 0);
  EXPECT_EQ(presentsOffTick, 0) << "the reference presents after every tick";
  EXPECT_EQ(compared, static_cast<std::int64_t>(frames.size()));
  EXPECT_GE(compared, 2 * 12) << "at least a frame of each reveal and of each hold's end";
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
    host.output().presentWholeFrames = wholeFrames;
    std::vector<std::size_t> hashes;
    host.output().SetPresentObserver([&](std::int64_t) { hashes.push_back(ScreenHash(host)); });
    Show show(host, dir);
    EXPECT_EQ(show.Run(4000), 0);
    return hashes;
  };
  const std::vector<std::size_t> whole = screens(true);
  ASSERT_GT(whole.size(), 40u);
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
      {MessageKind::OtherButtonDown}, {MessageKind::DisplayChange},
      {MessageKind::KeyDown, 'A'}, {MessageKind::Char, 'a'}, {MessageKind::KeyUp, 'A'},
      {MessageKind::KeyDown, 13}, {MessageKind::SysKeyDown, platform::kKeyAlt},
      {MessageKind::KeyUp, platform::kKeyEscape},
  };
  std::uint32_t time = 100;
  for (const auto& message : harmless) host.ScheduleMessage(time += 50, message);
  host.ScheduleMessage(3000, {MessageKind::KeyDown, platform::kKeyEscape});
  Show show(host, dir);
  EXPECT_EQ(show.Run(0), 0);
  EXPECT_TRUE(Texts(host).empty());
  EXPECT_FALSE(host.windowExists());
  // Escape ends the show when it comes, without the ticks a sleep left due.
  EXPECT_EQ(host.Milliseconds(), 3000u);
  EXPECT_GE(show.window.tickCount, 512) << "the run lasted past the intro";
  EXPECT_LE(show.window.tickCount, 600);
}

// Runs the full-screen program's show on `host` with `input` from 1050 ms on, 50 ms apart, and checks
// that it ends on the last of it (`ends`) or runs its 1000 ticks. A show that the input should have
// ended stops after 20000 ticks, long after it.
void ExpectEndOnInput(platform::HeadlessHost& host, const std::vector<platform::Message>& input, bool ends) {
  TempDir dir;
  WriteShow(dir, {});
  std::uint32_t time = 1000;
  for (const auto& message : input) host.ScheduleMessage(time += 50, message);
  Show show(host, dir);
  show.window.endOnAnyInput = true;
  EXPECT_EQ(show.Run(ends ? 20000 : 1000), 0);
  EXPECT_FALSE(host.windowExists());
  if (ends) {
    EXPECT_EQ(host.Milliseconds(), time) << "the show ends on the input";
  } else {
    EXPECT_EQ(show.window.tickCount, 1000) << "the show runs to its end";
  }
}

// The full-screen programs end on any key or click, and on a mouse move past the slack from where the
// pointer was first seen (after the window took its size or the display its mode); a jitter, a release
// or a character does not.
TEST(Running, AnyInputEndsTheFullScreenProgram) {
  using platform::MessageKind;
  using platform::PositionWord;
  constexpr std::int32_t kSlack = OMainWindow::kMouseSlack;
  struct Case {
    const char* name;
    std::vector<platform::Message> input;
    bool ends;
  };
  const std::vector<Case> cases = {
      {"a letter", {{MessageKind::KeyDown, 'A'}}, true},
      {"Enter", {{MessageKind::KeyDown, 13}}, true},
      {"Alt", {{MessageKind::SysKeyDown, platform::kKeyAlt}}, true},
      {"a left click", {{MessageKind::LButtonDown, 0, PositionWord(10, 10)}}, true},
      {"a right click", {{MessageKind::RButtonDown, 0, PositionWord(10, 10)}}, true},
      {"a middle or side click", {{MessageKind::OtherButtonDown, 0, PositionWord(10, 10)}}, true},
      {"a move past the slack",
       {{MessageKind::MouseMove, 0, PositionWord(500, 300)},
        {MessageKind::MouseMove, 0, PositionWord(500 + kSlack + 1, 300)}},
       true},
      {"a move up past the slack",
       {{MessageKind::MouseMove, 0, PositionWord(500, 300)},
        {MessageKind::MouseMove, 0, PositionWord(500, 300 - kSlack - 1)}},
       true},
      {"jitter within the slack",
       {{MessageKind::MouseMove, 0, PositionWord(500, 300)},
        {MessageKind::MouseMove, 0, PositionWord(500 + kSlack, 300 - kSlack)},
        {MessageKind::MouseMove, 0, PositionWord(500 - kSlack, 300 + kSlack)}},
       false},
      {"small steps, which count from where the pointer was first seen",
       {{MessageKind::MouseMove, 0, PositionWord(500, 300)},
        {MessageKind::MouseMove, 0, PositionWord(500 + kSlack / 2, 300)},
        {MessageKind::MouseMove, 0, PositionWord(500 + kSlack, 300)},
        {MessageKind::MouseMove, 0, PositionWord(500 + kSlack + kSlack / 2, 300)}},
       true},
      {"the first position, however far from the window's corner",
       {{MessageKind::MouseMove, 0, PositionWord(900, 700)}}, false},
      {"a move that comes with a new size",
       {{MessageKind::MouseMove, 0, PositionWord(10, 10)}, {MessageKind::Size},
        {MessageKind::MouseMove, 0, PositionWord(600, 400)}},
       false},
      {"a move that comes with a new display mode, and a jitter after it",
       {{MessageKind::MouseMove, 0, PositionWord(960, 540)}, {MessageKind::DisplayChange},
        {MessageKind::MouseMove, 0, PositionWord(512, 384)}, {MessageKind::MouseMove, 0, PositionWord(513, 384)}},
       false},
      {"a real move after a new display mode",
       {{MessageKind::MouseMove, 0, PositionWord(960, 540)}, {MessageKind::DisplayChange},
        {MessageKind::MouseMove, 0, PositionWord(512, 384)},
        {MessageKind::MouseMove, 0, PositionWord(512 + kSlack + 1, 384)}},
       true},
      {"releases and characters",
       {{MessageKind::KeyUp, 'A'}, {MessageKind::Char, 'a'}, {MessageKind::LButtonUp, 0, PositionWord(1, 1)}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::HeadlessHost host(0);
    ExpectEndOnInput(host, c.input, c.ends);
  }
}

// A host that knows where the pointer is on the screen: each mouse move it gives out comes with the next
// of `screenPointer`.
class ScreenPointerHost : public platform::HeadlessHost {
 public:
  struct Point {
    std::int32_t x;
    std::int32_t y;
  };
  std::deque<Point> screenPointer;

  bool PointerOnScreen(std::int32_t* x, std::int32_t* y) override {
    *x = now_.x;
    *y = now_.y;
    return true;
  }

 protected:
  bool NextNativeMessage(platform::Message* message) override {
    if (!HeadlessHost::NextNativeMessage(message)) return false;
    if (message->kind == platform::MessageKind::MouseMove && !screenPointer.empty()) {
      now_ = screenPointer.front();
      screenPointer.pop_front();
    }
    return true;
  }

 private:
  Point now_{};
};

// Where the host can tell the pointer's place on the screen, that decides: a window placed or moved under
// a still pointer moves it in the window, and its leaving and entering the window send moves.
TEST(Running, AMoveCountsOnTheScreenWhereTheHostCanTell) {
  constexpr std::int32_t kSlack = OMainWindow::kMouseSlack;
  struct Move {
    std::int32_t windowX, windowY, screenX, screenY;
  };
  struct Case {
    const char* name;
    std::vector<Move> moves;
    bool ends;
  };
  const std::vector<Case> cases = {
      {"the window moved by (100, 60) under a still pointer, then away from under it and back",
       {{500, 300, 500, 300}, {400, 240, 500, 300}, {-88, 300, 500, 300}, {500, 300, 500, 300}}, false},
      {"a jitter after the window moved",
       {{500, 300, 500, 300}, {400, 240, 500, 300}, {400 + kSlack, 240 - kSlack, 500 + kSlack, 300 - kSlack}},
       false},
      {"a real move after the window moved",
       {{500, 300, 500, 300}, {400, 240, 500, 300}, {400 + kSlack + 1, 240, 500 + kSlack + 1, 300}}, true},
      {"a real move with the window moving along under it",
       {{500, 300, 500, 300}, {500, 300, 500, 300 + kSlack + 1}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenPointerHost host;
    std::vector<platform::Message> input;
    for (const Move& move : c.moves) {
      input.push_back({platform::MessageKind::MouseMove, 0, platform::PositionWord(move.windowX, move.windowY)});
      host.screenPointer.push_back({move.screenX, move.screenY});
    }
    ExpectEndOnInput(host, input, c.ends);
  }
}

TEST(Running, APictureThatFailsToLoadLaterEndsTheRun) {
  TempDir dir;
  WriteShow(dir, {});
  platform::HeadlessHost host(7);
  Show show(host, dir);
  host.output().SetPresentObserver([&](std::int64_t) {
    if (show.window.tickCount >= 10) std::filesystem::remove(dir.File("only.asc"));
  });
  EXPECT_EQ(show.Run(100000), 0);
  EXPECT_EQ(Texts(host), std::vector<std::string>{"Image loading error"});
  EXPECT_FALSE(host.windowExists());
  EXPECT_GT(show.window.tickCount, 911) << "the first picture was revealed and held";
  EXPECT_LT(show.window.tickCount, 100000);
}

}  // namespace
}  // namespace charveil
