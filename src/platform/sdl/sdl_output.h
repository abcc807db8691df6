// SdlOutput: the display of an SDL window taken full screen, and the frames drawn on its surface.
#pragma once

#include <cstdint>

#include "platform/fit/fitted_screen.h"
#include "platform/platform.h"

struct SDL_Window;
struct SDL_Surface;

namespace charveil::platform {

class SdlOutput : public Output {
 public:
  // With `integerScale` a display without the asked mode shows the screen enlarged only by whole
  // numbers.
  explicit SdlOutput(bool integerScale) : integerScale_(integerScale) {}

  // The window whose surface frames go to; null when it is gone. A new window is laid out afresh.
  void UseWindow(SDL_Window* window);
  // The window no longer shows what was drawn on it (shown, uncovered, restored, resized): the next
  // frame goes out whole, border included.
  void WindowLostContent() { borderDirty_ = true; }
  // Window pixels back to frame pixels, as a position word.
  std::uint32_t FramePosition(std::int32_t windowX, std::int32_t windowY) const;

  // The desktop mode's size of the window's display.
  bool DisplaySize(std::int32_t* width, std::int32_t* height) override;
  // Full screen: with the mode's scale, in the desktop's mode, the screen enlarged by it and centred;
  // else in the display's own mode of that size where it offers one, else in the desktop's mode with the
  // screen scaled and centred.
  bool SetMode(const DisplayMode& mode) override;
  // Blackens the window surface; the next frame then goes out whole.
  bool Clear() override;
  // Leaves full screen, which gives the desktop its mode back.
  void Release() override;
  // The rate of the display mode of the window's display.
  std::int32_t RefreshRate() override;

 protected:
  bool Draw(const Frame& frame) override;

 private:
  // Where frames go on the window surface: the logical screen (the display
  // mode's size in full screen, else the surface's) scaled by a whole factor
  // and centred; or, in full screen on a surface of another size that holds
  // 32-bit B,G,R pixels, fitted by `fitted_` at any factor.
  struct Layout {
    SDL_Surface* surface = nullptr;
    std::int32_t surfaceWidth = 0;
    std::int32_t surfaceHeight = 0;
    std::int32_t logicalWidth = 0;
    std::int32_t logicalHeight = 0;
    std::int32_t scale = 1;
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    bool fitted = false;
    PixelRect frame;  // the logical screen's place on the surface
  };

  // The window surface, laid out afresh (and blacked out) when it changed; null when there is none or
  // its pixels are of a kind that cannot be drawn (said once on stderr).
  SDL_Surface* Surface();
  // Converts a part of the frame (frame pixels) into the surface, scaled by
  // the layout's whole factor; returns the surface rectangle rewritten.
  PixelRect ConvertPart(SDL_Surface* surface, const Frame& frame, const PixelRect& part);
  // Blackens the surface around the frame.
  void FillBorder(SDL_Surface* surface);

  bool integerScale_ = false;
  bool formatReported_ = false;  // the surface's pixels cannot be drawn, and that was said
  SDL_Window* window_ = nullptr;
  bool fullScreen_ = false;
  DisplayMode mode_;
  Layout layout_;
  FittedScreen fitted_;
  // The border around the frame needs blackening and the whole frame and
  // surface showing: after a new layout, a clear, or when the window was
  // uncovered.
  bool borderDirty_ = true;
};

}  // namespace charveil::platform
