// WindowImage: the client-side image of a window's pixels, shared with the X server where it can be.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/fit/frame_fit.h"

namespace charveil::platform {

class WindowImage {
 public:
  WindowImage() = default;
  ~WindowImage() { Destroy(); }
  WindowImage(const WindowImage&) = delete;
  WindowImage& operator=(const WindowImage&) = delete;

  // A black width x height image for a window of `visual` and `depth`: in shared memory (MIT-SHM) when the
  // server offers it and can attach the segment, else in plain memory sent with XPutImage. False, with a
  // line on stderr, when the visual's pixels are not 32-bit B, G, R.
  bool Create(Display* display, Visual* visual, int depth, std::int32_t width, std::int32_t height);
  void Destroy();

  std::uint8_t* pixels() const { return image_ != nullptr ? reinterpret_cast<std::uint8_t*>(image_->data) : nullptr; }
  std::ptrdiff_t rowStep() const { return image_ != nullptr ? image_->bytes_per_line : 0; }
  bool shared() const { return shared_; }
  // Sends the parts of the image to the same places of the window, and waits until the server has them
  // (so that the next frame does not write into pixels still being read, and errors show at once);
  // without parts, sends nothing.
  void Put(Window window, GC gc, std::span<const PixelRect> parts);
  void Put(Window window, GC gc, const PixelRect& part) { Put(window, gc, std::span<const PixelRect>(&part, 1)); }

 private:
  bool CreateShared(Visual* visual, int depth, std::int32_t width, std::int32_t height);

  Display* display_ = nullptr;
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_{};
  bool shared_ = false;
};

}  // namespace charveil::platform
