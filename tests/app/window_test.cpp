// The window shell on the headless platform: creation and its failures, the
// routing of every message kind, closing, and the paced pump.
#include "app/window.h"

#include <gtest/gtest.h>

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

// A window whose ticks take the given times, with mouse input arriving in
// between, must still see ticks at least the interval apart, each told the
// real time since the previous one.
TEST(WindowPump, TicksAreNeverCloserThanTheIntervalAndElapsedIsTheRealGap) {
  platform::HeadlessHost host(4294966000u);  // the clock wraps during the run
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
    platform::HeadlessHost& headless;
    std::vector<std::uint32_t> times;
    std::vector<std::uint32_t> elapsedValues;
    std::uint32_t periodDuringRun = 0;
  } window(host);
  ASSERT_TRUE(window.Create("Main", "OMainWindow", 1024, 768, 1));
  for (std::uint32_t t = 1; t < 1500; t += 3) host.ScheduleMessage(4294966000u + t, {MessageKind::MouseMove});
  window.SetFrameInterval(5);
  const std::uint32_t start = host.Milliseconds();
  EXPECT_EQ(window.Run(), 0);

  ASSERT_EQ(window.times.size(), 200u);
  std::uint32_t previous = start;
  for (std::size_t i = 0; i < window.times.size(); ++i) {
    const std::uint32_t gap = window.times[i] - previous;
    EXPECT_GE(gap, 5u) << "tick " << i;
    EXPECT_EQ(window.elapsedValues[i], gap) << "tick " << i;
    previous = window.times[i];
  }
  // The wait is only what is left of the interval, so a tick comes exactly
  // on time after a quick one and at once after a slow one.
  for (std::size_t i = 0; i < window.times.size(); ++i) {
    const std::uint32_t previousCost = i == 0 ? 0 : kTickCosts[i % 8];
    EXPECT_EQ(window.elapsedValues[i], std::max(5u, previousCost)) << "tick " << i;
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

  platform::HeadlessHost& headless;
  std::uint32_t moveCost = 0;
  std::uint32_t lastMoveDone = 0;
  std::size_t tickToChangeInterval = 0;
  std::int32_t newInterval = 0;
  std::size_t tickLimit = 0;
  std::vector<std::uint32_t> times;
  std::vector<std::uint32_t> elapsedValues;
};

// A tick is considered only in a pass with no message waiting: a burst of
// messages that takes 120 ms to handle holds the ticks back until it is
// over, and the tick after it learns the whole gap.
TEST(WindowPump, AStreamOfMessagesDelaysTicks) {
  platform::HeadlessHost host(2000);
  BusyWindow window(host);
  ASSERT_TRUE(window.Create("Main", "OMainWindow", 1024, 768, 1));
  window.moveCost = 3;
  window.tickLimit = 10;
  for (int i = 0; i < 40; ++i) host.ScheduleMessage(2012, {MessageKind::MouseMove});
  window.SetFrameInterval(5);
  EXPECT_EQ(window.Run(), 0);

  ASSERT_EQ(window.lastMoveDone, 2012u + 120u);
  const std::vector<std::uint32_t> expectedTimes = {2005, 2010, 2132, 2137, 2142, 2147, 2152, 2157, 2162, 2167};
  EXPECT_EQ(window.times, expectedTimes);
  EXPECT_EQ(window.elapsedValues[2], 122u);
}

// SetFrameInterval while the pump runs paces the ticks that follow.
TEST(WindowPump, ANewFrameIntervalTakesEffectWhileRunning) {
  platform::HeadlessHost host(0);
  BusyWindow window(host);
  ASSERT_TRUE(window.Create("Main", "OMainWindow", 1024, 768, 1));
  window.tickToChangeInterval = 3;
  window.newInterval = 20;
  window.tickLimit = 6;
  window.SetFrameInterval(5);
  EXPECT_EQ(window.Run(), 0);
  EXPECT_EQ(window.times, (std::vector<std::uint32_t>{5, 10, 15, 35, 55, 75}));
}

}  // namespace
}  // namespace charveil
