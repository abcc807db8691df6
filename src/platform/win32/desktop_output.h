// DesktopOutput: the show full screen in the desktop's mode, its screen drawn over the primary monitor.
#pragma once

#include "platform/win32/fitted_window.h"
#include "platform/win32/monitor_covers.h"
#include "platform/win32/section_copy.h"
#include "platform/win32/win32_output.h"

namespace charveil::platform {

// The desktop keeps its mode: the window covers the primary monitor, topmost, and the other monitors
// are blacked out while the display is held. A screen laid out at the monitor's size (a mode with a
// scale) is copied pixel for pixel from its section, each pixel a scale x scale block, centred with
// black bands around; the fixed screen (a mode without one) is fitted into the window with black bands.
// Until the display is held (and after) frames are copied one to one into the window as it is.
class DesktopOutput : public Win32Output {
 public:
  explicit DesktopOutput(Win32Host& host) : Win32Output(host) {}

  // Puts the window topmost over the primary monitor.
  bool Acquire() override;
  // Only the screen's size and scale; then the covers over the other monitors.
  bool SetMode(const DisplayMode& mode) override;
  bool Clear() override;
  // Removes the covers; the window goes back where the shell places it.
  void Release() override;
  void ShowAllNext() override;
  // The window goes over the primary monitor as it now is (which sends the window a size message when
  // the monitor's size changed), and the covers over the others.
  void FollowDisplay() override;

 protected:
  bool Draw(const Frame& frame) override;

 private:
  bool CoverPrimaryMonitor();
  // Blackens the window around `screen` (window pixels).
  bool FillBands(const PixelRect& screen);

  bool held_ = false;  // the window is over the primary monitor
  DisplayMode mode_;
  bool bandsShown_ = false;  // the window around the copied screen is black
  FittedWindow fitted_;
  SectionCopy copy_;
  MonitorCovers covers_;
};

}  // namespace charveil::platform
