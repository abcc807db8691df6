// X11 backend: the show's screen in a window of any size (see x11_output.h).
//
// FittedScreen fits the screen into the window; presentation sends only the frame's changed parts through
// WindowImage (XShmPutImage, or XPutImage without MIT-SHM); the refresh rate comes from XRandR.
#include "platform/x11/x11_output.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/x11/x_errors.h"

namespace charveil::platform {

void X11Output::Attach(Display* display, Window window, const XWindowAttributes& attributes) {
  display_ = display;
  window_ = window;
  alive_ = true;
  attached_ = true;
  visual_ = attributes.visual;
  depth_ = attributes.depth;
  width_ = attributes.width;
  height_ = attributes.height;
  XGCValues values{};
  values.foreground = 0;  // black in a TrueColor visual
  values.graphics_exposures = False;
  gc_ = XCreateGC(display_, window_, GCForeground | GCGraphicsExposures, &values);
}

bool X11Output::Detach() {
  if (!attached_) return false;
  attached_ = false;
  image_.Destroy();
  return true;
}

void X11Output::Blacken() {
  image_.Destroy();
  ShowAll();
}

void X11Output::Free() {
  image_.Destroy();
  if (gc_ != nullptr) XFreeGC(display_, gc_);
  gc_ = nullptr;
}

bool X11Output::SetMode(const DisplayMode& mode) {
  if (!attached_) return false;
  mode_ = mode;
  hasMode_ = true;
  Layout();
  return true;
}

bool X11Output::Clear() {
  if (!attached_) return false;
  if (image_.pixels() != nullptr) {
    std::memset(image_.pixels(), 0, static_cast<std::size_t>(image_.rowStep()) * image_.height());
  }
  ShowAll();
  cleared_ = true;
  return true;
}

void X11Output::FitToWindow() {
  layoutDue_ = false;
  if (attached_ && !hasMode_) return;
  // The show answers the new size with the next frame, often in a new mode: the image is made then, once.
  if (attached_) {
    imageStale_ = true;
    return;
  }
  ShowAll();
}

bool X11Output::DisplaySize(std::int32_t* width, std::int32_t* height) {
  if (!attached_ || width_ <= 0 || height_ <= 0) return false;
  const PixelRect area = ShownArea();
  *width = area.width;
  *height = area.height;
  return true;
}

void X11Output::Layout() {
  layoutDue_ = false;
  imageStale_ = false;
  const PixelRect area = ShownArea();
  image_.Create(display_, visual_, depth_, area.width, area.height);
  image_.SetOrigin(area.x, area.y);
  // Probing for shared memory may have drawn errors that concern only the image.
  SettleXErrors();
  if (image_.pixels() != nullptr &&
      screen_.Configure(mode_.width, mode_.height, area.width, area.height, integerScale_ || mode_.scale > 0)) {
    screen_.Redraw(image_.pixels(), image_.rowStep());
  }
}

PixelRect X11Output::ShownArea() {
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

void X11Output::ShowAll() {
  if (!alive_) return;
  if (image_.pixels() != nullptr) {
    image_.Put(window_, gc_, {0, 0, image_.width(), image_.height()});
  } else {
    XFillRectangle(display_, window_, gc_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    XSync(display_, False);
  }
}

std::int32_t X11Output::RefreshRate() {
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

bool X11Output::Draw(const Frame& frame) {
  if (attached_ && hasMode_ && imageStale_) {
    Layout();
    cleared_ = true;
  }
  if (!attached_ || !alive_ || image_.pixels() == nullptr) return false;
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

}  // namespace charveil::platform
