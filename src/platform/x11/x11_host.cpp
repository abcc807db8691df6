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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/monotonic_clock.h"
#include "platform/posix/stop_signals.h"
#include "platform/posix/timed_wait.h"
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
  if (image_.pixels() != nullptr) {
    std::memset(image_.pixels(), 0, static_cast<std::size_t>(image_.rowStep()) * image_.height());
  }
  ShowAll();
  cleared_ = true;
  return true;
}

void X11Host::Layout() {
  layoutDue_ = false;
  const PixelRect area = ShownArea();
  image_.Create(display_, visual_, depth_, area.width, area.height);
  image_.SetOrigin(area.x, area.y);
  // Probing for shared memory may have drawn errors that concern only the image.
  errorsSeen_ = XErrorCount();
  if (image_.pixels() != nullptr &&
      screen_.Configure(mode_.width, mode_.height, area.width, area.height, integerScale_)) {
    screen_.Redraw(image_.pixels(), image_.rowStep());
  }
}

PixelRect X11Host::ShownArea() {
  Screen* screen = DefaultScreenOfDisplay(display_);
  const std::int32_t screenWidth = WidthOfScreen(screen);
  const std::int32_t screenHeight = HeightOfScreen(screen);
  if (width_ <= screenWidth && height_ <= screenHeight) return {0, 0, width_, height_};
  // A window larger than the screen is never all visible: an image of its size would only take memory
  // (a 16000 x 16000 window would take 1 GB). The show goes into the part on the screen, or the top left
  // screen-sized part when none of it is.
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(display_, window_, RootWindowOfScreen(screen), 0, 0, &x, &y, &child);
  PixelRect area{std::clamp(-x, 0, std::max(width_ - screenWidth, 0)), std::clamp(-y, 0, std::max(height_ - screenHeight, 0)),
               std::min(width_, screenWidth), std::min(height_, screenHeight)};
  if (!boundReported_) {
    std::fprintf(stderr, "charveil: the window (%dx%d) is larger than the screen (%dx%d); drawing into %dx%d of it\n",
                 width_, height_, screenWidth, screenHeight, area.width, area.height);
    boundReported_ = true;
  }
  return area;
}

void X11Host::ShowAll() {
  if (!windowAlive_) return;
  if (image_.pixels() != nullptr) {
    image_.Put(window_, gc_, {0, 0, image_.width(), image_.height()});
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
  if (!layoutDue_) return false;
  layoutDue_ = false;
  // A show without its mode yet has drawn nothing; one that stopped keeps the window black.
  if (!attached_ || hasMode_) {
    if (attached_) Layout();
    ShowAll();
  }
  if (message != nullptr) *message = {MessageKind::Size, 0, 0};
  return true;
}

X11Host::WindowEvent X11Host::HandleEvent(const XEvent& event) {
  switch (event.type) {
    case DestroyNotify:
      if (event.xdestroywindow.window != window_) break;
      windowAlive_ = false;
      Stop({});
      return WindowEvent::Destroyed;
    case ConfigureNotify:
      if (event.xconfigure.window != window_ ||
          (event.xconfigure.width == width_ && event.xconfigure.height == height_)) {
        break;
      }
      // A burst of resizes is laid out once, at the last size, when the queue is drained.
      width_ = event.xconfigure.width;
      height_ = event.xconfigure.height;
      layoutDue_ = true;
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
