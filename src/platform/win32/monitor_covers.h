// MonitorCovers: black, topmost windows over the monitors that do not show the show.
#pragma once

#include <windows.h>

#include <span>
#include <vector>

#include "imaging/pixel_rect.h"

namespace charveil::platform {

// The monitors to black out, given every monitor's rectangle (desktop pixels, as EnumDisplayMonitors
// lists them) and the show window's: every monitor but the one that holds most of the show, each place
// once (mirrored monitors report the same one), empty rectangles left out. With no monitor under the
// show, the first listed counts as its own.
std::vector<PixelRect> MonitorsToCover(std::span<const PixelRect> monitors, const PixelRect& shown);

// Every monitor's rectangle, in the order the system lists them.
std::vector<PixelRect> ListMonitors();
// The primary monitor's rectangle, where the show runs; empty when the system cannot tell.
PixelRect PrimaryMonitor();

class MonitorCovers {
 public:
  MonitorCovers() = default;
  MonitorCovers(const MonitorCovers&) = delete;
  MonitorCovers& operator=(const MonitorCovers&) = delete;
  ~MonitorCovers() { Remove(); }

  // Puts a cover over each of `places`. Covers never take the focus; mouse and key messages on them go
  // to `show` (positions in its client coordinates), so they act as they do on the show.
  void Cover(HINSTANCE instance, HWND show, std::span<const PixelRect> places);
  // Covers every monitor but the one that shows `show`, where the monitors are at this moment.
  void CoverOthers(HINSTANCE instance, HWND show);
  void Remove();
  std::span<const HWND> windows() const { return windows_; }

 private:
  std::vector<HWND> windows_;
};

}  // namespace charveil::platform
