// FittedWindow: a DIB section of the window's size, written by FittedScreen and copied to the window
// part by part with BitBlt.
#include "platform/win32/fitted_window.h"

#include <cstring>

#include "platform/win32/selected_object.h"
#include "platform/win32/win32_host.h"

namespace charveil::platform {

FittedWindow::~FittedWindow() {
  if (section_ != nullptr) DeleteObject(section_);
}

bool FittedWindow::Resize(std::int32_t width, std::int32_t height, HDC dc) {
  if (section_ != nullptr) DeleteObject(section_);
  section_ = nullptr;
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down, as the scaler writes
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  section_ = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (section_ == nullptr) return false;
  pixels_ = static_cast<std::uint8_t*>(pixels);
  width_ = width;
  height_ = height;
  blank_ = true;
  // A screen laid out for a display's size keeps its whole-number scale.
  return screen_.Configure(screenMode_.width, screenMode_.height, width, height, screenMode_.scale > 0);
}

bool FittedWindow::Present(const Frame& frame, Win32Host& host) {
  HDC dc = host.BeginDrawing();
  if (dc == nullptr) return false;
  std::int32_t width = 0;
  std::int32_t height = 0;
  host.ClientSize(&width, &height);
  const bool drawn = PresentInto(frame, width, height, dc);
  host.EndDrawing(dc);
  return drawn;
}

bool FittedWindow::PresentInto(const Frame& frame, std::int32_t width, std::int32_t height, HDC dc) {
  if (frame.firstRow == nullptr || width <= 0 || height <= 0 || screenMode_.width <= 0 || screenMode_.height <= 0) {
    return false;
  }
  if ((section_ == nullptr || width != width_ || height != height_) && !Resize(width, height, dc)) return false;
  const std::ptrdiff_t step = std::ptrdiff_t{width_} * 4;
  // A window that lost its content gets all of it (the frame first, then the whole section); otherwise
  // only the rectangles the frame's changes rewrote.
  RewrittenParts rewritten;
  if (place_.Moved(frame)) blank_ = true;
  if (blank_) {
    screen_.Present(frame, {0, 0, frame.width, frame.rows}, pixels_, step);
    rewritten.Add({0, 0, width_, height_});
  } else {
    for (const PixelRect& part : frame.changed) rewritten.Add(screen_.Present(frame, part, pixels_, step));
  }
  const bool drawn = CopyParts(dc, section_, rewritten.parts(), POINT{0, 0}, POINT{0, 0});
  if (drawn) blank_ = false;
  return drawn;
}

}  // namespace charveil::platform
