// The window shell on the headless platform: creation and its failures, the
// routing of every message kind, closing, and the paced pump: the tick grid,
// presentation at the display's pace, sleeping while nothing changes.
#include "app/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/headless/headless_host.h"

namespace charveil {
namespace {

using platform::Message;
using platform::MessageKind;

// Remembers which messages went on to default processing.
class RecordingHost : public platform::HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;
  void DefaultProcessing(const Message& message) override {
    defaulted.push_back(message.kind);
    HeadlessHost::DefaultProcessing(message);
  }
  std::vector<MessageKind> defaulted;
};

// Logs every event it receives as one line of text.
class LoggingWindow : public OWindow {
 public:
  using OWindow::OWindow;
  bool acceptCreate = true;
  std::vector<std::string> log;

  bool OnCreate() override { return acceptCreate; }
  void OnDestroy() override { log.push_back("Destroy"); }
  void OnPaint(void* argument) override { log.push_back(argument == nullptr ? "Paint" : "Paint?"); }
  void OnMouseMove(std::int32_t px, std::int32_t py) override { Log("MouseMove", px, py); }
  void OnLButtonDown(std::int32_t px, std::int32_t py) override { Log("LButtonDown", px, py); }
  void OnRButtonDown(std::int32_t px, std::int32_t py) override { Log("RButtonDown", px, py); }
  void OnLButtonUp(std::int32_t px, std::int32_t py) override { Log("LButtonUp", px, py); }
  void OnRButtonUp(std::int32_t px, std::int32_t py) override { Log("RButtonUp", px, py); }
  void OnLButtonDblClk(std::int32_t px, std::int32_t py) override { Log("LButtonDblClk", px, py); }
  void OnOtherButtonDown(std::int32_t px, std::int32_t py) override { Log("OtherButtonDown", px, py); }
  void OnDisplayChange() override { log.push_back("DisplayChange"); }
  void OnKeyDown(std::int32_t key, std::int32_t mask) override { Log("KeyDown", key, mask); }
  void OnKeyUp(std::int32_t key, std::int32_t mask) override { Log("KeyUp", key, mask); }
  void OnChar(std::int8_t character, std::int32_t mask) override { Log("Char", character, mask); }
  void OnSize() override { Log("Size", clientWidth, clientHeight); }
  void OnCommand(OControl* control) override { Log("Command", control->commandId, index(control)); }

 private:
  void Log(const char* name, std::int32_t a, std::int32_t b) {
    log.push_back(std::string(name) + " " + std::to_string(a) + " " + std::to_string(b));
  }
  std::int32_t index(OControl* control) {
    for (std::size_t i = 0; i < controls.size(); ++i) {
      if (controls[i].get() == control) return static_cast<std::int32_t>(i);
    }
    return -1;
  }
};

// Overrides everything but OnCreate.
class NoCreateWindow : public OWindow {
 public:
  using OWindow::OWindow;
  int destroyed = 0;
  void OnDestroy() override { ++destroyed; }
};

TEST(WindowCreate, WithoutOnCreateNoWindowComesUpAndOnDestroyRuns) {
  platform::HeadlessHost host;
  NoCreateWindow window(host);
  EXPECT_FALSE(window.Create("Main", "OMainWindow", 1024, 768, 1));
  EXPECT_EQ(window.destroyed, 1);
  EXPECT_FALSE(host.windowShown());
  EXPECT_TRUE(host.messageBoxes().empty());
}

TEST(WindowCreate, PlatformFailuresShowTheirMessageCaptionedError) {
  struct Case {
    bool refuseClass;
    bool refuseWindow;
    const char* text;
  };
  for (const Case& c : {Case{true, false, "Can't register window class"}, Case{false, true, "Can't create window"}}) {
    SCOPED_TRACE(c.text);
    platform::HeadlessHost host;
    host.refuseClass = c.refuseClass;
    host.refuseWindow = c.refuseWindow;
    LoggingWindow window(host);
    EXPECT_FALSE(window.Create("Main", "OMainWindow", 1024, 768, 1));
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text, c.text);
    EXPECT_EQ(host.messageBoxes()[0].caption, "Error");
    EXPECT_TRUE(window.log.empty()) << "neither OnCreate nor OnDestroy may run";
  }
}

TEST(WindowCreate, TakesSizeFromTheClientAreaAndCutsTheTitle) {
  platform::HeadlessHost host;
  LoggingWindow window(host);
  const std::string longTitle(2000, 't');
  ASSERT_TRUE(window.Create(longTitle.c_str(), "C", 0, 0, 1));
  EXPECT_EQ(std::string(window.title), longTitle.substr(0, 1023));
  EXPECT_EQ(window.clientWidth, 640) << "the platform's default size";
  EXPECT_EQ(window.clientHeight, 480);
  EXPECT_FALSE(host.windowShown()) << "Create leaves the window hidden";
}

TEST(WindowRouting, EachMessageReachesItsEventAndOnlySomeGoOnToDefault) {
  struct Case {
    Message message;
    std::vector<std::string> events;
    bool defaulted;
  };
  const std::uint32_t far = platform::PositionWord(-1, 700);  // left of the client area
  const Case cases[] = {
      {{MessageKind::Create}, {}, false},
      {{MessageKind::Size}, {"Size 1024 768"}, false},
      {{MessageKind::Paint}, {"Paint"}, false},
      {{MessageKind::ShowWindow, 1}, {"Paint"}, false},
      {{MessageKind::KeyDown, 27}, {"KeyDown 27 5"}, false},
      {{MessageKind::KeyUp, 65}, {"KeyUp 65 5"}, false},
      {{MessageKind::Char, 0xE9}, {"Char -23 5"}, false},
      {{MessageKind::SysKeyDown, 18}, {"KeyDown 18 5"}, true},
      {{MessageKind::SysKeyDown, 65}, {}, true},
      {{MessageKind::SysKeyUp, 18}, {"KeyUp 18 5"}, true},
      {{MessageKind::SysKeyUp, 65}, {}, true},
      {{MessageKind::SysCommand, platform::kSysCommandMove}, {}, false},
      {{MessageKind::SysCommand, platform::kSysCommandMaximize}, {}, false},
      {{MessageKind::SysCommand, platform::kSysCommandKeyMenu}, {}, false},
      {{MessageKind::SysCommand, platform::kSysCommandMove + 2}, {}, true},
      {{MessageKind::SysCommand, 0xF020}, {}, true},
      {{MessageKind::MouseMove, 0, far}, {"MouseMove 65535 700"}, true},
      {{MessageKind::LButtonDown, 0, platform::PositionWord(3, 4)}, {"LButtonDown 3 4"}, true},
      {{MessageKind::LButtonUp, 0, platform::PositionWord(5, 6)}, {"LButtonUp 5 6"}, true},
      {{MessageKind::LButtonDblClk, 0, platform::PositionWord(7, 8)}, {"LButtonDblClk 7 8"}, false},
      {{MessageKind::RButtonDown, 0, platform::PositionWord(9, 10)}, {"RButtonDown 9 10"}, false},
      {{MessageKind::RButtonUp, 0, platform::PositionWord(11, 12)}, {"RButtonUp 11 12"}, false},
      {{MessageKind::OtherButtonDown, 0, platform::PositionWord(13, 14)}, {"OtherButtonDown 13 14"}, true},
      {{MessageKind::DisplayChange}, {"DisplayChange"}, true},
      {{MessageKind::Command, 0x30007}, {"Command 7 0", "Command 7 2"}, false},
      {{MessageKind::Command, 9}, {}, false},
      {{MessageKind::Other}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.message.kind) << " param1 " << c.message.param1);
    RecordingHost host;
    host.SetKeyDown(platform::kKeyShift, true);
    host.SetKeyDown(platform::kKeyAlt, true);
    LoggingWindow window(host);
    window.controls.push_back(std::make_unique<OControl>(7));
    window.controls.push_back(std::make_unique<OControl>(8));
    window.controls.push_back(std::make_unique<OControl>(7));
    ASSERT_TRUE(window.Create("Main", "OMainWindow", 1024, 768, 1));
    host.DeliverMessage(c.message);
    EXPECT_EQ(window.log, c.events);
    EXPECT_EQ(host.defaulted.size(), c.defaulted ? 1u : 0u);
    EXPECT_TRUE(host.windowExists());
  }
}

TEST(WindowRouting, MessagesBeforeTheWindowIsAttachedGoToDefault) {
  RecordingHost host;
  host.DeliverMessage({MessageKind::KeyDown, 27});
  EXPECT_EQ(host.defaulted, std::vector<MessageKind>{MessageKind::KeyDown});
}

// Every way of closing destroys the window, posts the quit message and so
// ends the pump, after which OnDestroy runs and Run returns 0. Alt+F4 counts
// when Alt was down as F4 went down, even if Alt is up again by the time the
// F4 message is handled (quick typing: both releases read in one go).
TEST(WindowClose, CloseAltF4AndTheSystemCloseCommandEndTheRun) {
  struct Case {
    const char* name;
    bool altDown;             // while the message is scheduled
    bool altUpWhenHandled;
    Message message;  // none (Other): call Close() from a tick instead
  };
  const Case cases[] = {
      {"Close", false, false, {MessageKind::Other}},
      {"Alt+F4", true, false, {MessageKind::SysKeyDown, platform::kKeyF4}},
      {"Alt+F4, Alt released before F4 is handled", true, true, {MessageKind::SysKeyDown, platform::kKeyF4}},
      {"system close", false, false, {MessageKind::SysCommand, platform::kSysCommandClose}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::HeadlessHost host(1000);
    host.SetKeyDown(platform::kKeyAlt, c.altDown);
    struct Closer : LoggingWindow {
      using LoggingWindow::LoggingWindow;
      bool closeOnTick = false;
      int ticks = 0;
      void OnTick(std::uint32_t) override {
        log.push_back("Tick");
        // A run the message failed to end stops here.
        if (closeOnTick || ++ticks == 100) Close();
      }
    } window(host);
    window.closeOnTick = c.message.kind == MessageKind::Other;
    ASSERT_TRUE(window.Create("Main", "OMainWindow", 1024, 768, 1));
    if (!window.closeOnTick) host.ScheduleMessage(1012, c.message);
    if (c.altUpWhenHandled) host.SetKeyDown(platform::kKeyAlt, false);
    window.SetFrameInterval(5);
    EXPECT_EQ(window.Run(), 0);
    EXPECT_FALSE(host.windowExists());
    EXPECT_LT(window.ticks, 100) << "closed by the message, not by the time limit";
    ASSERT_FALSE(window.log.empty());
    EXPECT_EQ(window.log.back(), "Destroy");
    EXPECT_EQ(std::count(window.log.begin(), window.log.end(), "Destroy"), 1);
  }
}

TEST(WindowClose, AltAloneOrF4AloneDoNotClose) {
  RecordingHost host;
  LoggingWindow window(host);
  ASSERT_TRUE(window.Create("Main", "OMainWindow", 1024, 768, 1));
  host.DeliverMessage({MessageKind::SysKeyDown, platform::kKeyF4});
  host.SetKeyDown(platform::kKeyAlt, true);
  host.DeliverMessage({MessageKind::SysKeyDown, platform::kKeyAlt, platform::kKeyContextAlt});
  // Alt pressed only after F4 went down: the F4 message carries no Alt.
  host.DeliverMessage({MessageKind::SysKeyDown, platform::kKeyF4});
  EXPECT_TRUE(host.windowExists());
}

// How long the ticks of the pacing test take, in turn.
constexpr std::uint32_t kTickCosts[] = {0, 2, 7, 12, 0, 4, 5, 0};

// Ticks lie on a grid of the interval: none runs before its time, none is
// lost to slow ticks or to input in between, each is told the grid's step,
// and the pump presents at most once per display refresh.
TEST(WindowPump, TicksKeepToTheirGridAndSlowOnesAreCaughtUp) {
  constexpr std::uint32_t kStart = 4294966000u;  // the clock wraps during the run
  platform::HeadlessHost host(kStart);
  struct Ticker : OWindow {
    Ticker(platform::HeadlessHost& h) : OWindow(h), headless(h) {}
    bool OnCreate() override { return true; }
    void OnTick(std::uint32_t elapsed) override {
      times.push_back(headless.Milliseconds());
      elapsedValues.push_back(elapsed);
      periodDuringRun = headless.timerPeriod();
      headless.AdvanceClock(kTickCosts[times.size() % 8]);
      if (times.size() == 200) Close();
    }
    void OnPresent() override { presents.push_back(headless.Milliseconds()); }
    platform::HeadlessHost& headless;
    std::vector<std::uint32_t> times;
    std::vector<std::uint32_t> elapsedValues;
    std::vector<std::uint32_t> presents;
    std::uint32_t periodDuringRun = 0;
  } window(host);
  ASSERT_TRUE(window.Create("Main", "OMainWindow", 1024, 768, 1));
  for (std::uint32_t t = 1; t < 1500; t += 3) host.ScheduleMessage(kStart + t, {MessageKind::MouseMove});
  window.SetFrameInterval(5);
  EXPECT_EQ(window.Run(), 0);

  ASSERT_EQ(window.times.size(), 200u);
  for (std::size_t i = 0; i < window.times.size(); ++i) {
    const std::uint32_t due = kStart + 5 * static_cast<std::uint32_t>(i + 1);
    const auto late = static_cast<std::int32_t>(window.times[i] - due);
    EXPECT_GE(late, 0) << "tick " << i;
    // At most a refresh (17 ms at 60 Hz) and the slowest tick behind.
    EXPECT_LE(late, 17 + 12) << "tick " << i;
    EXPECT_EQ(window.elapsedValues[i], 5u) << "tick " << i;
  }
  ASSERT_FALSE(window.presents.empty());
  for (std::size_t i = 1; i < window.presents.size(); ++i) {
    EXPECT_GE(window.presents[i] - window.presents[i - 1], 17u) << "present " << i;
  }
  EXPECT_EQ(window.periodDuringRun, 1u);
  EXPECT_EQ(host.timerPeriod(), 0u) << "the timer period is given back";
}

// Records when its ticks come and lets each handled mouse move take time.
class BusyWindow : public OWindow {
 public:
  explicit BusyWindow(platform::HeadlessHost& h) : OWindow(h), headless(h) {}
  bool OnCreate() override { return true; }
  void OnMouseMove(std::int32_t, std::int32_t) override {
    headless.AdvanceClock(moveCost);
    lastMoveDone = headless.Milliseconds();
  }
  void OnTick(std::uint32_t elapsed) override {
    times.push_back(headless.Milliseconds());
    elapsedValues.push_back(elapsed);
    if (times.size() == tickToChangeInterval) SetFrameInterval(newInterval);
    if (times.size() == tickLimit) Close();
  }
  void OnPresent() override { presentTicks.push_back(tickCount); }
  std::int32_t TicksUntilChange() override { return quietTicks; }

  platform::HeadlessHost& headless;
  std::uint32_t moveCost = 0;
  std::uint32_t lastMoveDone = 0;
  std::size_t tickToChangeInterval = 0;
  std::int32_t newInterval = 0;
  std::size_t tickLimit = 0;
  std::int32_t quietTicks = 1;
  std::vector<std::uint32_t> times;
  std::vector<std::uint32_t> elapsedValues;
  std::vector<std::int64_t> presentTicks;
};

// A tick is considered only in a pass with no message waiting: a burst of
// messages that takes 120 ms to handle holds the ticks back until it is
// over, and then every tick that came due in it runs at once.
TEST(WindowPump, AStreamOfMessagesDelaysTicksButLosesNone) {
  platform::HeadlessHost host(2000);
  BusyWindow window(host);
  ASSERT_TRUE(window.Create("Main", "OMainWindow", 1024, 768, 1));
  window.moveCost = 3;
  window.tickLimit = 30;
  for (int i = 0; i < 40; ++i) host.ScheduleMessage(2012, {MessageKind::MouseMove});
  window.SetFrameInterval(5);
  EXPECT_EQ(window.Run(), 0);

  ASSERT_EQ(window.lastMoveDone, 2012u + 120u);
  ASSERT_EQ(window.times.size(), 30u);
  EXPECT_EQ(window.times[0], 2005u);
  // Ticks 2 to 26 (due 2010 to 2130) run as the burst ends.
  for (std::size_t i = 1; i < 26; ++i) EXPECT_EQ(window.times[i], 2132u) << "tick " << i + 1;
  EXPECT_GT(window.times[26], 2132u);
  for (const std::uint32_t elapsed : window.elapsedValues) EXPECT_EQ(elapsed, 5u);
}

// SetFrameInterval while the pump runs paces the ticks that follow; with a
// display as fast as the ticks, every tick is presented.
TEST(WindowPump, ANewFrameIntervalTakesEffectWhileRunning) {
  platform::HeadlessHost host(0);
  host.output().refreshRate = 1000;
  BusyWindow window(host);
  ASSERT_TRUE(window.Create("Main", "OMainWindow", 1024, 768, 1));
  window.tickToChangeInterval = 3;
  window.newInterval = 20;
  window.tickLimit = 6;
  window.SetFrameInterval(5);
  EXPECT_EQ(window.Run(), 0);
  EXPECT_EQ(window.times, (std::vector<std::uint32_t>{5, 10, 15, 35, 55, 75}));
  EXPECT_EQ(window.presentTicks, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
}

// A window that says nothing will change for a while is left asleep that
// long; its ticks still all run, in one go, when it wakes.
TEST(WindowPump, SleepsThroughTheTicksThatChangeNothing) {
  platform::HeadlessHost host(100);
  BusyWindow window(host);
  ASSERT_TRUE(window.Create("Main", "OMainWindow", 1024, 768, 1));
  window.quietTicks = 100;
  window.tickLimit = 1000;
  window.SetFrameInterval(5);
  EXPECT_EQ(window.Run(), 0);
  ASSERT_EQ(window.times.size(), 1000u);
  for (std::size_t i = 0; i < window.times.size(); ++i) {
    EXPECT_EQ(window.times[i], 100u + 500u * static_cast<std::uint32_t>(i / 100 + 1)) << "tick " << i + 1;
  }
  EXPECT_EQ(window.presentTicks, (std::vector<std::int64_t>{100, 200, 300, 400, 500, 600, 700, 800, 900}));
  EXPECT_EQ(host.wakeCount(), 10);
}

// Input and a stop still reach a sleeping pump at once; a stop ends the
// show without running the ticks that were slept through.
TEST(WindowPump, InputAndAStopWakeASleepingPump) {
  platform::HeadlessHost host(0);
  BusyWindow window(host);
  ASSERT_TRUE(window.Create("Main", "OMainWindow", 1024, 768, 1));
  window.quietTicks = 1000000;
  window.moveCost = 0;
  host.ScheduleMessage(700, {MessageKind::MouseMove});
  host.ScheduleMessage(1500, {MessageKind::SysCommand, platform::kSysCommandClose});
  window.SetFrameInterval(5);
  EXPECT_EQ(window.Run(), 0);
  EXPECT_EQ(window.lastMoveDone, 700u);
  EXPECT_EQ(host.Milliseconds(), 1500u);
  // Woken by the move, it ran the 140 ticks due by then and slept on.
  EXPECT_EQ(window.times.size(), 140u);
  EXPECT_EQ(host.wakeCount(), 2);
}

// Time in which the program could not run at all is not made up tick by
// tick: after a stall of an hour, at most a second of ticks is caught up.
TEST(WindowPump, AStallIsNotCaughtUp) {
  platform::HeadlessHost host(0);
  struct Staller : BusyWindow {
    using BusyWindow::BusyWindow;
    void OnTick(std::uint32_t elapsed) override {
      BusyWindow::OnTick(elapsed);
      if (times.size() == 3) headless.AdvanceClock(3600000);
    }
  } window(host);
  ASSERT_TRUE(window.Create("Main", "OMainWindow", 1024, 768, 1));
  window.tickLimit = 400;
  window.SetFrameInterval(5);
  EXPECT_EQ(window.Run(), 0);
  ASSERT_EQ(window.times.size(), 400u);
  // Tick 4 shared the stalled pass; the next wake-up runs a second's worth
  // of ticks (5 to 205) at once, and the rest keep to the grid, moved on
  // past the stall.
  EXPECT_EQ(window.times[4], window.times[204]);
  EXPECT_GT(window.times[205], window.times[204]);
  EXPECT_EQ(std::count(window.elapsedValues.begin(), window.elapsedValues.end(), 5u), 400);
  EXPECT_GE(host.Milliseconds(), window.times[204] + 5u * 195u);
  EXPECT_LE(host.Milliseconds(), window.times[204] + 5u * 195u + 17u);
}

}  // namespace
}  // namespace charveil
