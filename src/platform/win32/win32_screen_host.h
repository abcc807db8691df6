// Win32ScreenHost: the show full screen on Windows (/s), in its own display mode or fitted into the
// desktop's.
#pragma once

#include <windows.h>

#include <ddraw.h>

#include <cstdint>
#include <span>

#include "platform/win32/fitted_window.h"
#include "platform/win32/frame_place.h"
#include "platform/win32/monitor_covers.h"
#include "platform/win32/win32_host.h"

namespace charveil::platform {

class Win32ScreenHost : public Win32Host {
 public:
  // With `changeResolution` the display is taken exclusively (DirectDraw) and put in the show's mode;
  // without, the desktop keeps its mode and the window covers the primary monitor, the show's screen
  // fitted into it with black bands. Either way the other monitors are blacked out while the display
  // is held.
  explicit Win32ScreenHost(HINSTANCE instance, bool changeResolution = true)
      : Win32Host(instance), changeResolution_(changeResolution) {}

  bool CreateNativeWindow(const WindowOptions& options) override;
  void PlaceWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
  void HideCursor() override;
  bool IsKeyDown(std::uint32_t key) override;
  void ShowMessageBox(const char* text, const char* caption) override;
  // Takes the display exclusively (DirectDraw), or, when the desktop keeps its mode, puts the window
  // topmost over the primary monitor.
  bool AcquireDisplay() override;
  // The mode through DirectDraw (with the desktop's mode kept, only the size of the screen to fit); then
  // the covers over the other monitors, where they are in the new mode.
  bool SetDisplayMode(const DisplayMode& mode) override;
  bool ClearDisplay() override;
  // Gives the display and the desktop's mode back and removes the covers.
  void ReleaseDisplay() override;

  // The covers over the other monitors, while the display is held.
  std::span<const HWND> covers() const { return covers_.windows(); }

 protected:
  bool DrawFrame(const Frame& frame) override;
  void ShowAllNext() override;

 private:
  bool TakeExclusiveDisplay();
  bool ClearSurface(IDirectDrawSurface4* surface);

  bool changeResolution_;
  bool fitting_ = false;  // the display is held in the desktop's mode
  bool wholeNext_ = true;  // the next frame is copied whole
  FramePlace place_;
  FittedWindow fitted_;
  MonitorCovers covers_;

  // Released by ReleaseDisplay only; a show that ends holding the display leaves it to the end of the
  // process, which gives the desktop its mode back. (Released when the host goes, after the window, it
  // raced the renderer thread under Wine and crashed the exit now and then.)
  IDirectDraw4* directDraw_ = nullptr;
  IDirectDrawSurface4* primarySurface_ = nullptr;
  IDirectDrawSurface4* backSurface_ = nullptr;
};

}  // namespace charveil::platform
