// X11Host: the platform for a saver drawing into a window someone else made (Xlib, MIT-SHM).
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/x11/x11_output.h"

namespace charveil::platform {

class X11Host : public Host {
 public:
  // Draws into `window`, or into the root window when it is 0. With `integerScale` the screen is
  // enlarged only by whole-number factors.
  X11Host(unsigned long window, bool integerScale) : requestedWindow_(window), output_(integerScale) {}
  ~X11Host() override;

  // Until the show is asked to stop (a signal, the window destroyed, an X error on it): keeps the
  // window black. For a show that ended on its own, which a saver's daemon does not expect; returns at
  // once when there is no window to keep.
  void WaitUntilStopped();
  // Opens the display, once (the window class is registered on it); false, with the reason on stderr,
  // when there is none.
  bool OpenDisplay();
  // What stopped the show when that was unusual (an X error), for the last line on stderr; empty after a
  // normal stop (a stop signal, the window destroyed) and while nothing has stopped it.
  const std::string& stopReason() const { return stopReason_; }

  bool RegisterWindowClass(const WindowClass& windowClass) override;
  bool CreateNativeWindow(const WindowOptions& options) override;
  void ClientSize(std::int32_t* width, std::int32_t* height) override;
  void ShowNativeWindow(std::int32_t showCommand) override;
  X11Output& output() override { return output_; }
  // One poll of the X connection and the stop-signal pipe, unless Xlib holds events already.
  void WaitForInput(std::uint32_t milliseconds) override;

 protected:
  bool NextNativeMessage(Message* message) override;
  bool DestroyNativeWindow() override;

 private:
  enum class WindowEvent { Other, Resized, Exposed, Destroyed };
  // Acts on one event for our window (a new size is laid out and shown, an uncovering shown again, a
  // destruction stops the show) and says which it was; Other for other windows and other events.
  WindowEvent HandleEvent(const XEvent& event);
  // After the queue is drained: lays out a resize that came in it, and makes that the Size message
  // (when `message` is given).
  bool LayOutAfterResize(Message* message);
  // Notes signals and X errors that arrived; true once the show is to stop.
  bool CheckStop();
  // The first stop counts: `reason` is empty for a normal one.
  void Stop(std::string reason);

  unsigned long requestedWindow_;
  Display* display_ = nullptr;
  X11Output output_;
  bool closeSent_ = false;
  bool stopped_ = false;
  std::string stopReason_;
};

}  // namespace charveil::platform
