// Win32ScreenHost: the show full screen on Windows (/s), in its own display mode or in the desktop's at
// the monitor's size.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "platform/win32/win32_host.h"

namespace charveil::platform {

class Win32ScreenHost : public Win32Host {
 public:
  // With `changeResolution`, on a display that lists the 1024 x 768 mode, the display is taken
  // exclusively (DirectDrawOutput) and put in that mode for the fixed screen. Otherwise (a display without
  // the mode says so on stderr) the desktop keeps its mode and the window covers the primary monitor,
  // the show's screen laid out at its size (DesktopOutput). Either way the other monitors are blacked
  // out while the display is held.
  explicit Win32ScreenHost(HINSTANCE instance, bool changeResolution = false);

  bool CreateNativeWindow(const WindowOptions& options) override;
  void PlaceWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
  void HideCursor() override;
  bool IsKeyDown(std::uint32_t key) override;
  void ShowMessageBox(const char* text, const char* caption) override;
  Win32Output& output() override { return *output_; }

 private:
  std::unique_ptr<Win32Output> output_;
};

}  // namespace charveil::platform
