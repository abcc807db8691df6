// OWindow: the window shell. One native window whose messages are routed to
// virtual event operations, a paced message pump that drives the frame ticks
// and presents what they drew at the display's pace, and the full-screen
// display with its presentation (display.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/screen_layout.h"
#include "imaging/bitmap.h"
#include "platform/platform.h"

namespace charveil {

// A child control: what a command message names by its identifier.
class OControl {
 public:
  explicit OControl(std::uint16_t id) : commandId(id) {}
  virtual ~OControl() = default;

  std::uint16_t commandId;
};

// Bits of the modifier mask handed to the key events.
inline constexpr std::int32_t kModifierShift = 1;
inline constexpr std::int32_t kModifierControl = 2;
inline constexpr std::int32_t kModifierAlt = 4;

class OWindow : private platform::MessageTarget {
 public:
  static constexpr std::int32_t kTitleCapacity = 1024;

  std::int32_t clientWidth = 0;
  std::int32_t clientHeight = 0;
  std::int32_t x = 0;  // where the window goes when it leaves full screen
  std::int32_t y = 0;
  char title[kTitleCapacity] = {};
  std::vector<std::unique_ptr<OControl>> controls;
  std::uint32_t backgroundColor = 0xFFFFFF;
  bool borderless = false;
  bool fixedSize = false;
  bool windowCreated = false;
  std::int32_t frameInterval = 100;
  std::int32_t showCommand = 0;
  std::uint32_t lastTickTime = 0;   // the clock when the last tick ran
  std::uint32_t runStartTime = 0;   // the clock when the pump started
  std::int64_t tickCount = 0;       // ticks run so far
  bool displayHeld = false;  // the display is taken (full screen or on the way)
  bool fullScreen = false;

  explicit OWindow(platform::Host& host);
  OWindow(const OWindow&) = delete;
  OWindow& operator=(const OWindow&) = delete;

  // Event operations, in slot order. Every default does nothing; OnCreate's
  // refuses the window, so a subclass must override it.
  virtual ~OWindow();
  virtual bool OnCreate() { return false; }
  virtual void OnDestroy() {}
  virtual void OnTick(std::uint32_t /*elapsedMs*/) {}
  virtual void OnPaint(void* /*unused*/) {}
  virtual void OnMouseMove(std::int32_t /*x*/, std::int32_t /*y*/) {}
  virtual void OnLButtonDown(std::int32_t /*x*/, std::int32_t /*y*/) {}
  virtual void OnRButtonDown(std::int32_t /*x*/, std::int32_t /*y*/) {}
  virtual void OnLButtonUp(std::int32_t /*x*/, std::int32_t /*y*/) {}
  virtual void OnRButtonUp(std::int32_t /*x*/, std::int32_t /*y*/) {}
  virtual void OnLButtonDblClk(std::int32_t /*x*/, std::int32_t /*y*/) {}
  virtual void OnOtherButtonDown(std::int32_t /*x*/, std::int32_t /*y*/) {}
  virtual void OnKeyDown(std::int32_t /*key*/, std::int32_t /*modifiers*/) {}
  virtual void OnKeyUp(std::int32_t /*key*/, std::int32_t /*modifiers*/) {}
  virtual void OnChar(std::int8_t /*character*/, std::int32_t /*modifiers*/) {}
  virtual void OnSize() {}
  virtual void OnDisplayChange() {}
  virtual void OnCommand(OControl* /*control*/) {}
  // After the ticks that came due together have run: shows what they drew.
  // It comes at most once per display refresh, and after every run of
  // ticks (later, when the display is not ready for another frame yet).
  virtual void OnPresent() {}
  // How many ticks from now until the next one that may change what is
  // shown (1: the very next). The pump sleeps through the ticks before it
  // and runs them, in order, when it wakes for that one.
  virtual std::int32_t TicksUntilChange() { return 1; }

  // Registers the class, creates the (hidden) window and calls OnCreate.
  // A width or height of 0 gives the platform's default size.
  bool Create(const char* windowTitle, const char* className, std::int32_t width, std::int32_t height,
              std::int32_t show);
  void Show();
  void SetFrameInterval(std::int32_t milliseconds) { frameInterval = milliseconds; }
  // Runs until the quit message; returns its code. Ticks come every
  // frameInterval on a fixed grid: a wake-up runs every tick that has come
  // due, and no tick is lost to a late wake-up, slow work or a stream of
  // messages (only time in which the program could not run at all).
  int Run();
  // Sends the close message and returns when it has been handled.
  void Close();
  // kModifierShift | kModifierControl | kModifierAlt, as held right now.
  std::int32_t ModifierState();

  // The display (display.cpp). EnterFullScreen takes it in `screenMode`.
  platform::DisplayMode screenMode = ScreenLayout{}.mode();
  bool EnterFullScreen();
  bool LeaveFullScreen();
  // Copies the bitmap, or its rectangle, to (x, y) of the window, telling
  // the host which part changed since the bitmap was last presented.
  void Present(const OBitmap* bitmap, std::int32_t destX, std::int32_t destY, const Rect* rect = nullptr);

 protected:
  platform::Host& host_;

 private:
  // The window procedure: routes one message to its event.
  void Deliver(const platform::Message& message) override;

  // The pump's parts (window.cpp).
  // Runs, in order, every tick due by `now`; false when none was.
  bool RunDueTicks(std::uint32_t now);
  // Drops time the program could not run at all, so that it is not caught
  // up tick by tick.
  void SkipStalledTime(std::uint32_t now);
  // When the pump has to be awake next: for the frame waiting to be
  // presented, else for the next tick that may change the screen (which
  // it notes in quietUntil_).
  std::uint32_t NextWake();

  // The changed parts of the frame being presented.
  PixelRect presentedChanges_[Damage::kMaxRects];

  std::uint32_t tickDue_ = 0;        // where the last tick lies on the tick grid
  std::uint32_t quietUntil_ = 0;     // the ticks due before this change nothing: slept through on purpose
  std::uint32_t presentOpens_ = 0;   // the earliest time of the next presentation
  std::uint32_t refreshPeriod_ = 1;  // milliseconds between two presentations
  bool framePending_ = false;        // ticks ran (or the window lost its content) since the last presentation
  bool ending_ = false;              // the window is destroyed; the quit message is on its way
};

}  // namespace charveil
