// FittedWindow: the show's fixed-size screen fitted into a window of another size (the preview, and the
// show when it keeps the desktop's mode).
#pragma once

#include <windows.h>

#include <cstdint>

#include "app/screen_layout.h"
#include "platform/fit/fitted_screen.h"
#include "platform/win32/frame_place.h"
#include "platform/platform.h"

namespace charveil::platform {

class Win32Host;

// Keeps the window's pixels in a 32-bit top-down DIB section that FittedScreen writes (black bands
// beside the fitted screen, as a new section is), and copies to the window only what a frame rewrote.
class FittedWindow {
 public:
  FittedWindow() = default;
  FittedWindow(const FittedWindow&) = delete;
  FittedWindow& operator=(const FittedWindow&) = delete;
  ~FittedWindow();

  // The size of the screen the frames come from.
  void SetScreen(const DisplayMode& screen) { screenMode_ = screen; }
  // The next frame shows the whole window (it was painted over, cleared or resized).
  void ShowAllNext() { blank_ = true; }
  // Presents the frame into the host's window, the screen fitted into its client area. A new client
  // size makes a new section (allocates; not on the tick path). False when nothing could be drawn.
  bool Present(const Frame& frame, Win32Host& host);
  // Where the screen lands in the window (empty before the first frame).
  const PixelRect& target() const { return screen_.target(); }

 private:
  bool PresentInto(const Frame& frame, std::int32_t width, std::int32_t height, HDC dc);
  bool Resize(std::int32_t width, std::int32_t height, HDC dc);

  DisplayMode screenMode_{kFixedScreenWidth, kFixedScreenHeight, 16};

  HBITMAP section_ = nullptr;
  std::uint8_t* pixels_ = nullptr;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  FittedScreen screen_;
  FramePlace place_;
  bool blank_ = true;
};

}  // namespace charveil::platform
