// DesktopOutput: the primary monitor from GetMonitorInfoW, the window put over it with SetWindowPos
// (HWND_TOPMOST), frames through SectionCopy (BitBlt, StretchBlt for a whole-number scale) with the bands
// blackened by FillRect, or through FittedWindow; the other monitors under MonitorCovers.
#include "platform/win32/desktop_output.h"

#include "platform/win32/win32_host.h"

namespace charveil::platform {

bool DesktopOutput::CoverPrimaryMonitor() {
  const HWND window = host_.window();
  const PixelRect area = PrimaryMonitor();
  // With no window or an empty monitor area, SetWindowPos is not called and the result is false.
  return window != nullptr && area.width > 0 && area.height > 0 &&
         SetWindowPos(window, HWND_TOPMOST, area.x, area.y, area.width, area.height, SWP_NOACTIVATE);
}

bool DesktopOutput::Acquire() {
  if (!CoverPrimaryMonitor()) return false;
  // Set only once the window is in place; Clear, FollowDisplay and Draw all branch on it.
  held_ = true;
  return true;
}

bool DesktopOutput::SetMode(const DisplayMode& mode) {
  // Mode and fitted screen are stored even when the display is not held and the call returns
  // false.
  mode_ = mode;
  fitted_.SetScreen(mode);
  ShowAllNext();
  if (!held_) return false;
  covers_.CoverOthers(host_.instance(), host_.window());
  return true;
}

bool DesktopOutput::Clear() {
  ShowAllNext();
  return held_ && host_.FillBlack();
}

void DesktopOutput::Release() {
  covers_.Remove();
  held_ = false;
}

// Draw picks one of two presenters by held_ and the mode's scale, so both are reset, and the bands
// with them.
void DesktopOutput::ShowAllNext() {
  copy_.ShowAllNext();
  fitted_.ShowAllNext();
  bandsShown_ = false;
}

void DesktopOutput::FollowDisplay() {
  if (!held_) return;
  CoverPrimaryMonitor();
  covers_.CoverOthers(host_.instance(), host_.window());
  ShowAllNext();
}

bool DesktopOutput::FillBands(const PixelRect& screen) {
  std::int32_t width = 0;
  std::int32_t height = 0;
  host_.ClientSize(&width, &height);
  const std::int32_t right = screen.x + screen.width;
  const std::int32_t bottom = screen.y + screen.height;
  // The top and bottom bands span the full width; the side bands fill only the rows between. In a
  // 1920x1080 client area with a 1600x900 screen at (160, 90), they cover rows 0-90 and 990-1080,
  // then columns 0-160 and 1760-1920.
  const RECT bands[] = {{0, 0, width, screen.y},
                        {0, bottom, width, height},
                        {0, screen.y, screen.x, bottom},
                        {right, screen.y, width, bottom}};
  HDC dc = host_.BeginDrawing();
  if (dc == nullptr) return false;
  const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  bool filled = true;
  for (const RECT& band : bands) {
    // Empty bands are skipped, as when the screen fills the window. FillRect comes before `&&
    // filled` so that one failure does not stop the remaining bands.
    if (band.right > band.left && band.bottom > band.top) filled = FillRect(dc, &band, black) != 0 && filled;
  }
  host_.EndDrawing(dc);
  return filled;
}

bool DesktopOutput::Draw(const Frame& frame) {
  if (frame.section.handle == nullptr || frame.width <= 0 || frame.rows <= 0) return false;
  if (!held_) return copy_.Present(frame, host_);
  if (mode_.scale < 1) return fitted_.Present(frame, host_);
  // The screen centred in the window, what is left split evenly.
  std::int32_t width = 0;
  std::int32_t height = 0;
  host_.ClientSize(&width, &height);
  const PixelRect screen{(width - mode_.width * mode_.scale) / 2, (height - mode_.height * mode_.scale) / 2,
                         mode_.width * mode_.scale, mode_.height * mode_.scale};
  // A failed fill leaves the flag false, so the next frame tries again; this frame is still
  // copied.
  if (!bandsShown_) bandsShown_ = FillBands(screen);
  return copy_.Present(frame, host_, POINT{screen.x, screen.y}, mode_.scale);
}

}  // namespace charveil::platform
