// X11 backend: the Host of platform/platform.h for a saver that draws into a window it is given.
//
// Implements the window as the given window (or the root window), watched for DestroyNotify,
// ConfigureNotify and Expose, drawn into by an X11Output (x11_output.h); the wait for input as a poll()
// on the display connection and the StopSignals pipe, to the nanosecond. It has no keyboard, cursor or
// message boxes. SIGTERM, SIGINT, SIGHUP, the window's destruction and an X
// error become the system close command, the same way out as Escape.
#include "platform/x11/x11_host.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/monotonic_clock.h"
#include "platform/posix/stop_signals.h"
#include "platform/posix/timed_wait.h"
#include "platform/x11/x_errors.h"

namespace charveil::platform {

X11Host::~X11Host() {
  output_.Free();
  if (display_ != nullptr) XCloseDisplay(display_);
}

bool X11Host::RegisterWindowClass(const WindowClass&) { return OpenDisplay(); }

bool X11Host::OpenDisplay() {
  if (display_ != nullptr) return true;
  if (StopSignalFd() < 0) std::fputs("charveil: stop signals cannot be caught; they end the program at once\n", stderr);
  InstallXErrorHandlers();
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) {
    const char* name = std::getenv("DISPLAY");
    std::fprintf(stderr, "charveil: cannot open display \"%s\"\n", name != nullptr ? name : "");
    return false;
  }
  return true;
}

bool X11Host::CreateNativeWindow(const WindowOptions&) {
  if (display_ == nullptr || output_.window() != 0) return false;
  const Window window = requestedWindow_ != 0 ? requestedWindow_ : DefaultRootWindow(display_);
  XWindowAttributes attributes{};
  const std::uint64_t errors = XErrorCount();
  const bool found = XGetWindowAttributes(display_, window, &attributes) != 0;
  if (found) XSelectInput(display_, window, StructureNotifyMask | ExposureMask);
  XSync(display_, False);
  if (!found || XErrorCount() != errors) {
    std::fprintf(stderr, "charveil: there is no window 0x%lx to draw into\n", window);
    SettleXErrors();
    return false;
  }
  SettleXErrors();
  output_.Attach(display_, window, attributes);
  return true;
}

void X11Host::ClientSize(std::int32_t* width, std::int32_t* height) {
  *width = output_.width();
  *height = output_.height();
}

void X11Host::ShowNativeWindow(std::int32_t) {
  if (output_.showing()) output_.ShowAll();
}

void X11Host::WaitForInput(std::uint32_t milliseconds) {
  if (display_ == nullptr || XPending(display_) > 0) return;
  WaitForInputOrStop(ConnectionNumber(display_), WhenClockPasses(milliseconds));
}

void X11Host::Stop(std::string reason) {
  if (!stopped_) stopReason_ = std::move(reason);
  stopped_ = true;
}

bool X11Host::CheckStop() {
  if (TakeStopSignal() != 0) Stop({});
  if (display_ != nullptr && NewXError()) {
    SettleXErrors();
    const XErrorEvent& error = LastXError();
    char text[160];
    XGetErrorText(display_, error.error_code, text, sizeof text);
    char reason[256];
    std::snprintf(reason, sizeof reason, "stopped by an X error: %s (request %d, resource 0x%lx)", text,
                  error.request_code, error.resourceid);
    Stop(reason);
    output_.Lose();
  }
  return stopped_;
}

bool X11Host::NextNativeMessage(Message* message) {
  if (closeSent_ || display_ == nullptr) return false;
  if (CheckStop()) {
    closeSent_ = true;
    *message = {MessageKind::SysCommand, kSysCommandClose, 0};
    return true;
  }
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    switch (HandleEvent(event)) {
      case WindowEvent::Destroyed:
        closeSent_ = true;
        *message = {MessageKind::SysCommand, kSysCommandClose, 0};
        return true;
      case WindowEvent::Exposed:
        *message = {MessageKind::Paint, 0, 0};
        return true;
      case WindowEvent::Resized:  // laid out once the queue is drained
      case WindowEvent::Other:
        break;
    }
  }
  return LayOutAfterResize(message);
}

bool X11Host::LayOutAfterResize(Message* message) {
  if (!output_.layoutDue()) return false;
  output_.FitToWindow();
  if (message != nullptr) *message = {MessageKind::Size, 0, 0};
  return true;
}

X11Host::WindowEvent X11Host::HandleEvent(const XEvent& event) {
  switch (event.type) {
    case DestroyNotify:
      if (event.xdestroywindow.window != output_.window()) break;
      output_.Lose();
      Stop({});
      return WindowEvent::Destroyed;
    case ConfigureNotify:
      if (event.xconfigure.window != output_.window() ||
          (event.xconfigure.width == output_.width() && event.xconfigure.height == output_.height())) {
        break;
      }
      // A burst of resizes is laid out once, at the last size, when the queue is drained.
      output_.Resized(event.xconfigure.width, event.xconfigure.height);
      return WindowEvent::Resized;
    case Expose:
      if (event.xexpose.window != output_.window() || event.xexpose.count != 0) break;
      output_.ShowAll();
      return WindowEvent::Exposed;
    default:
      break;
  }
  return WindowEvent::Other;
}

bool X11Host::DestroyNativeWindow() {
  // The window is not ours to destroy: we only stop drawing into it.
  return output_.Detach();
}

void X11Host::WaitUntilStopped() {
  if (display_ == nullptr || output_.window() == 0 || !output_.alive() || CheckStop()) return;
  output_.Blacken();
  for (;;) {
    if (XPending(display_) == 0) WaitForInputOrStop(ConnectionNumber(display_), kWaitForever);
    if (CheckStop()) return;
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (HandleEvent(event) == WindowEvent::Destroyed) return;
    }
    LayOutAfterResize(nullptr);
  }
}

}  // namespace charveil::platform
