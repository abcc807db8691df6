// WindowImage: the client-side image of a window's pixels, shared with the X server where it can be.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/fit/frame_fit.h"

namespace charveil::platform {

// How 8-bit B, G, R channels pack into a 16-bit TrueColor pixel (5-6-5, 5-5-5 or any masks of at most
// 8 bits a channel): each channel's low bits dropped, the rest shifted into its mask.
struct PixelPacking16 {
  int shift[3] = {};  // red, green, blue
  int loss[3] = {};
  // False when the image's pixels are not 16 bits with such masks.
  bool Configure(const XImage& image);
  // `width` pixels of 32-bit B, G, R, x into 16-bit pixels.
  void PackRow(const std::uint8_t* bgrx, std::int32_t width, std::uint16_t* out) const;
};

class WindowImage {
 public:
  WindowImage() = default;
  ~WindowImage() { Destroy(); }
  WindowImage(const WindowImage&) = delete;
  WindowImage& operator=(const WindowImage&) = delete;

  // A black width x height image for a window of `visual` and `depth`: in shared memory (MIT-SHM) when the
  // server offers it and can attach the segment, else in plain memory sent with XPutImage. Its pixels are
  // 32-bit B, G, R; on a 15- or 16-bit TrueColor window they are packed into the window's format as they
  // are sent. False when the window's pixels are of another kind (said once on stderr, not on every new
  // image).
  bool Create(Display* display, Visual* visual, int depth, std::int32_t width, std::int32_t height);
  void Destroy();
  // Where the image's top left corner goes in the window (0, 0 unless set).
  void SetOrigin(std::int32_t x, std::int32_t y) {
    originX_ = x;
    originY_ = y;
  }

  std::uint8_t* pixels() const {
    if (image_ == nullptr) return nullptr;
    return packed_ ? reinterpret_cast<std::uint8_t*>(unpacked_.get()) : reinterpret_cast<std::uint8_t*>(image_->data);
  }
  std::ptrdiff_t rowStep() const {
    if (image_ == nullptr) return 0;
    return packed_ ? std::ptrdiff_t{image_->width} * 4 : image_->bytes_per_line;
  }
  std::int32_t width() const { return image_ != nullptr ? image_->width : 0; }
  std::int32_t height() const { return image_ != nullptr ? image_->height : 0; }
  bool shared() const { return shared_; }
  // Sends the parts of the image to the same places of the window, and waits until the server has them
  // (so that the next frame does not write into pixels still being read, and errors show at once);
  // without parts, sends nothing.
  void Put(Window window, GC gc, std::span<const PixelRect> parts);
  void Put(Window window, GC gc, const PixelRect& part) { Put(window, gc, std::span<const PixelRect>(&part, 1)); }

 private:
  bool CreateShared(Visual* visual, int depth, std::int32_t width, std::int32_t height);
  // Whether image_'s pixels can be drawn: 32-bit B, G, R as they are, or 16-bit packed.
  bool Accept(const Visual& visual, int depth);
  // The 32-bit pixels of a packed image.
  bool AllocateUnpacked(std::int32_t width, std::int32_t height);
  // Packs a part of the 32-bit pixels into image_.
  void Pack(const PixelRect& part);

  Display* display_ = nullptr;
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_{};
  bool shared_ = false;
  bool packed_ = false;
  PixelPacking16 packing_;
  std::unique_ptr<std::uint32_t[]> unpacked_;
  std::int32_t originX_ = 0;
  std::int32_t originY_ = 0;
  bool formatReported_ = false;
};

}  // namespace charveil::platform
