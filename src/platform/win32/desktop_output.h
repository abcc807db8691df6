// DesktopOutput: the show full screen in the desktop's mode, its screen fitted into a window over the
// primary monitor.
#pragma once

#include "platform/win32/fitted_window.h"
#include "platform/win32/monitor_covers.h"
#include "platform/win32/section_copy.h"
#include "platform/win32/win32_output.h"

namespace charveil::platform {

// The desktop keeps its mode: the window covers the primary monitor, topmost, the show's screen fitted
// into it with black bands; the other monitors are blacked out while the display is held. Until then
// (and after) frames are copied one to one into the window as it is.
class DesktopOutput : public Win32Output {
 public:
  explicit DesktopOutput(Win32Host& host) : Win32Output(host) {}

  // Puts the window topmost over the primary monitor.
  bool Acquire() override;
  // Only the size of the screen to fit; then the covers over the other monitors.
  bool SetMode(const DisplayMode& mode) override;
  bool Clear() override;
  // Removes the covers; the window goes back where the shell places it.
  void Release() override;
  void ShowAllNext() override;

 protected:
  bool Draw(const Frame& frame) override;

 private:
  bool held_ = false;  // the window is over the primary monitor
  FittedWindow fitted_;
  SectionCopy copy_;
  MonitorCovers covers_;
};

}  // namespace charveil::platform
