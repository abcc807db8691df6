// OWindow: the window shell. One native window whose messages are routed to
// virtual event operations, a paced message pump that also drives the frame
// tick, and the full-screen display with its presentation (display.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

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
  std::uint32_t lastTickTime = 0;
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
  virtual void OnKeyDown(std::int32_t /*key*/, std::int32_t /*modifiers*/) {}
  virtual void OnKeyUp(std::int32_t /*key*/, std::int32_t /*modifiers*/) {}
  virtual void OnChar(std::int8_t /*character*/, std::int32_t /*modifiers*/) {}
  virtual void OnSize() {}
  virtual void OnCommand(OControl* /*control*/) {}

  // Registers the class, creates the (hidden) window and calls OnCreate.
  // A width or height of 0 gives the platform's default size.
  bool Create(const char* windowTitle, const char* className, std::int32_t width, std::int32_t height,
              std::int32_t show);
  void Show();
  void SetFrameInterval(std::int32_t milliseconds) { frameInterval = milliseconds; }
  // Runs until the quit message; returns its code.
  int Run();
  // Sends the close message and returns when it has been handled.
  void Close();
  // kModifierShift | kModifierControl | kModifierAlt, as held right now.
  std::int32_t ModifierState();

  // The display (display.cpp).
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

  // The changed parts of the frame being presented.
  PixelRect presentedChanges_[Damage::kMaxRects];
};

}  // namespace charveil
