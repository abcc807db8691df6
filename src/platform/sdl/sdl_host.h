// SdlHost: the platform on SDL2 (Linux desktops, X11 first).
#pragma once

#include <cstdint>

#include "platform/fit/frame_fit.h"
#include "platform/fit/fitted_screen.h"
#include "platform/platform.h"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace charveil::platform {

class SdlHost : public Host {
 public:
  // With `integerScale` a display without the asked mode shows the screen enlarged only by whole
  // numbers.
  explicit SdlHost(bool integerScale = false) : integerScale_(integerScale) {}
  ~SdlHost() override;

  // Whether a display that shows something was found; without one there is no show to run.
  bool hasDisplay() const { return hasDisplay_; }

  bool RegisterWindowClass(const WindowClass& windowClass) override;
  bool CreateNativeWindow(const WindowOptions& options) override;
  void ClientSize(std::int32_t* width, std::int32_t* height) override;
  void ShowNativeWindow(std::int32_t showCommand) override;
  void PlaceWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
  void HideCursor() override;
  bool IsKeyDown(std::uint32_t key) override;
  void ShowMessageBox(const char* text, const char* caption) override;
  // Full screen in the display's own mode of that size where it offers one, else in the desktop's mode
  // with the screen scaled and centred.
  bool SetDisplayMode(const DisplayMode& mode) override;
  // Blackens the window surface; the next frame then goes out whole.
  bool ClearDisplay() override;
  // Leaves full screen, which gives the desktop its mode back.
  void ReleaseDisplay() override;
  std::int32_t RefreshRate() override;
  // One poll of the X connection and the stop-signal pipe, after SDL has pumped its events.
  void WaitForInput(std::uint32_t milliseconds) override;

 protected:
  bool DrawFrame(const Frame& frame) override;
  bool NextNativeMessage(Message* message) override;
  bool DestroyNativeWindow() override;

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
  // The file descriptor of the X11 display connection; -1 on other video
  // drivers.
  int DisplayConnection();
  bool Translate(const SDL_Event& event, Message* message);
  bool QueueText(const char* utf8, Message* first);
  std::uint32_t FramePosition(std::int32_t windowX, std::int32_t windowY) const;

  static constexpr int kUnknownConnection = -2;

  bool integerScale_ = false;
  bool initialised_ = false;
  bool hasDisplay_ = false;
  bool formatReported_ = false;  // the surface's pixels cannot be drawn, and that was said
  SDL_Window* window_ = nullptr;
  int displayConnection_ = kUnknownConnection;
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
