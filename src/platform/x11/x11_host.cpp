// X11 backend: the Host of platform/platform.h for a saver that draws into a window it is given.
//
// Implements the window as the given window (or the root window), watched for DestroyNotify,
// ConfigureNotify and Expose; the display as that window at its own size, the screen fitted into it by
// FittedScreen (no mode change); presentation of the frame's changed parts through WindowImage
// (XShmPutImage, or XPutImage without MIT-SHM); the wait for input as a poll() on the display
// connection and the StopSignals pipe, to the nanosecond; the display's refresh rate from XRandR. It has
// no keyboard, cursor or message boxes. SIGTERM, SIGINT, SIGHUP, the window's destruction and an X
// error become the system close command, the same way out as Escape.
#include "platform/x11/x11_host.h"

#include <X11/extensions/Xrandr.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/monotonic_clock.h"
#include "platform/x11/x_errors.h"

namespace charveil::platform {

X11Host::X11Host(unsigned long window, bool integerScale) : requestedWindow_(window), integerScale_(integerScale) {}

X11Host::~X11Host() {
  image_.Destroy();
  if (gc_ != nullptr) XFreeGC(display_, gc_);
  if (display_ != nullptr) XCloseDisplay(display_);
}

bool X11Host::RegisterWindowClass(const WindowClass&) {
  if (display_ != nullptr) return true;
  if (!signals_.ok()) std::fputs("charveil: stop signals cannot be caught; they end the program at once\n", stderr);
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
  if (display_ == nullptr || window_ != 0) return false;
  const Window window = requestedWindow_ != 0 ? requestedWindow_ : DefaultRootWindow(display_);
  XWindowAttributes attributes{};
  const std::uint64_t errors = XErrorCount();
  const bool found = XGetWindowAttributes(display_, window, &attributes) != 0;
  if (found) XSelectInput(display_, window, StructureNotifyMask | ExposureMask);
  XSync(display_, False);
  if (!found || XErrorCount() != errors) {
    std::fprintf(stderr, "charveil: there is no window 0x%lx to draw into\n", window);
    errorsSeen_ = XErrorCount();
    return false;
  }
  errorsSeen_ = XErrorCount();
  window_ = window;
  windowAlive_ = true;
  attached_ = true;
  visual_ = attributes.visual;
  depth_ = attributes.depth;
  width_ = attributes.width;
  height_ = attributes.height;
  XGCValues values{};
  values.foreground = 0;  // black in a TrueColor visual
  values.graphics_exposures = False;
  gc_ = XCreateGC(display_, window_, GCForeground | GCGraphicsExposures, &values);
  return true;
}

void X11Host::ClientSize(std::int32_t* width, std::int32_t* height) {
  *width = width_;
  *height = height_;
}

void X11Host::ShowNativeWindow(std::int32_t) {
  if (attached_ && hasMode_) ShowAll();
}

bool X11Host::SetDisplayMode(const DisplayMode& mode) {
  if (!attached_) return false;
  mode_ = mode;
  hasMode_ = true;
  Layout();
  return true;
}

bool X11Host::ClearDisplay() {
  if (!attached_) return false;
  if (image_.pixels() != nullptr) std::memset(image_.pixels(), 0, static_cast<std::size_t>(image_.rowStep()) * height_);
  ShowAll();
  cleared_ = true;
  return true;
}

void X11Host::Layout() {
  image_.Create(display_, visual_, depth_, width_, height_);
  // Probing for shared memory may have drawn errors that concern only the image.
  errorsSeen_ = XErrorCount();
  if (image_.pixels() != nullptr && screen_.Configure(mode_.width, mode_.height, width_, height_, integerScale_)) {
    screen_.Redraw(image_.pixels(), image_.rowStep());
  }
}

void X11Host::ShowAll() {
  if (!windowAlive_) return;
  if (image_.pixels() != nullptr) {
    image_.Put(window_, gc_, {0, 0, width_, height_});
  } else {
    XFillRectangle(display_, window_, gc_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    XSync(display_, False);
  }
}

bool X11Host::DrawFrame(const Frame& frame) {
  if (!attached_ || !windowAlive_ || image_.pixels() == nullptr) return false;
  // The kept copy takes every change; only the rectangles rewritten go to the server, nothing when none
  // changed, and the whole image once it was cleared.
  RewrittenParts rewritten;
  for (const PixelRect& part : frame.changed) {
    rewritten.Add(screen_.Present(frame, part, image_.pixels(), image_.rowStep()));
  }
  if (cleared_) {
    cleared_ = false;
    screen_.Redraw(image_.pixels(), image_.rowStep());
    ShowAll();
    return true;
  }
  image_.Put(window_, gc_, rewritten.parts());
  return true;
}

std::int32_t X11Host::RefreshRate() {
  int eventBase = 0;
  int errorBase = 0;
  if (display_ == nullptr || window_ == 0 || !XRRQueryExtension(display_, &eventBase, &errorBase)) return 0;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display_, window_, &attributes) == 0) return 0;
  XRRScreenConfiguration* configuration = XRRGetScreenInfo(display_, attributes.root);
  if (configuration == nullptr) return 0;
  const short rate = XRRConfigCurrentRate(configuration);
  XRRFreeScreenConfigInfo(configuration);
  return rate;
}

std::uint32_t X11Host::Milliseconds() { return MonotonicMilliseconds(); }

void X11Host::WaitForInput(std::uint32_t milliseconds) {
  if (display_ == nullptr || XPending(display_) > 0) return;
  Wait(WhenClockPasses(milliseconds));
}

void X11Host::Wait(std::int64_t until) {
  pollfd waits[2] = {{ConnectionNumber(display_), POLLIN, 0}, {signals_.fd(), POLLIN, 0}};
  const std::int64_t left = std::max<std::int64_t>(until - MonotonicNanoseconds(), 0);
  const timespec timeout{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
  ppoll(waits, signals_.ok() ? 2 : 1, until < 0 ? nullptr : &timeout, nullptr);
}

void X11Host::Stop(std::string reason) {
  if (stopReason_.empty()) stopReason_ = std::move(reason);
}

bool X11Host::CheckStop() {
  if (const int signal = signals_.Take(); signal != 0) Stop(std::string("stopped by ") + SignalName(signal));
  if (display_ != nullptr && XErrorCount() != errorsSeen_) {
    errorsSeen_ = XErrorCount();
    const XErrorEvent& error = LastXError();
    char text[160];
    XGetErrorText(display_, error.error_code, text, sizeof text);
    char reason[256];
    std::snprintf(reason, sizeof reason, "stopped by an X error: %s (request %d, resource 0x%lx)", text,
                  error.request_code, error.resourceid);
    Stop(reason);
    windowAlive_ = false;
  }
  return !stopReason_.empty();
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
      case WindowEvent::Resized:
        *message = {MessageKind::Size, 0, 0};
        return true;
      case WindowEvent::Exposed:
        *message = {MessageKind::Paint, 0, 0};
        return true;
      case WindowEvent::Other:
        break;
    }
  }
  return false;
}

X11Host::WindowEvent X11Host::HandleEvent(const XEvent& event) {
  switch (event.type) {
    case DestroyNotify:
      if (event.xdestroywindow.window != window_) break;
      windowAlive_ = false;
      Stop("the window was destroyed");
      return WindowEvent::Destroyed;
    case ConfigureNotify:
      if (event.xconfigure.window != window_ ||
          (event.xconfigure.width == width_ && event.xconfigure.height == height_)) {
        break;
      }
      width_ = event.xconfigure.width;
      height_ = event.xconfigure.height;
      // A show without its mode yet has drawn nothing; one that stopped keeps the window black.
      if (attached_ && !hasMode_) return WindowEvent::Resized;
      if (attached_) Layout();
      ShowAll();
      return WindowEvent::Resized;
    case Expose:
      if (event.xexpose.window != window_ || event.xexpose.count != 0) break;
      ShowAll();
      return WindowEvent::Exposed;
    default:
      break;
  }
  return WindowEvent::Other;
}

bool X11Host::DestroyNativeWindow() {
  // The window is not ours to destroy: we only stop drawing into it.
  if (!attached_) return false;
  attached_ = false;
  image_.Destroy();
  return true;
}

void X11Host::WaitUntilStopped() {
  if (display_ == nullptr || window_ == 0 || !windowAlive_ || CheckStop()) return;
  image_.Destroy();
  ShowAll();
  for (;;) {
    if (XPending(display_) == 0) Wait(kForever);
    if (CheckStop()) return;
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (HandleEvent(event) == WindowEvent::Destroyed) return;
    }
  }
}

}  // namespace charveil::platform
