// Windows backend, the full-screen show: the display with DirectDraw (exclusive full screen, the mode,
// a flip chain that is cleared and never flipped, so GDI drawing lands on the visible surface), or,
// when the mode is to stay, the window over the primary monitor with FittedWindow; frames with BitBlt
// from the frame's DIB section, only the parts that changed since the last one; the other monitors
// under MonitorCovers.
#include "platform/win32/win32_screen_host.h"

#include <cstring>

#include "platform/win32/selected_object.h"

namespace charveil::platform {

bool Win32ScreenHost::CreateNativeWindow(const WindowOptions& options) {
  DWORD style = WS_POPUP | WS_OVERLAPPEDWINDOW;
  if (!options.caption) style &= ~static_cast<DWORD>(WS_CAPTION);
  if (!options.sizingFrame) style &= ~static_cast<DWORD>(WS_THICKFRAME);
  style |= WS_SYSMENU;
  const bool defaultSize = options.width == 0 || options.height == 0;
  return MakeWindow(options, style,
                    {CW_USEDEFAULT, CW_USEDEFAULT, defaultSize ? CW_USEDEFAULT : options.width,
                     defaultSize ? CW_USEDEFAULT : options.height},
                    nullptr);
}

void Win32ScreenHost::PlaceWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  if (window_ != nullptr) SetWindowPos(window_, HWND_NOTOPMOST, x, y, width, height, SWP_SHOWWINDOW);
}

void Win32ScreenHost::HideCursor() { ShowCursor(FALSE); }

bool Win32ScreenHost::IsKeyDown(std::uint32_t key) {
  return (static_cast<std::uint16_t>(GetAsyncKeyState(static_cast<int>(key))) & 0x8000u) != 0;
}

void Win32ScreenHost::ShowMessageBox(const char* text, const char* caption) {
  MessageBoxA(nullptr, text, caption, MB_OK | MB_TASKMODAL);
}

bool Win32ScreenHost::AcquireDisplay() {
  if (window_ == nullptr) return false;
  if (changeResolution_) return TakeExclusiveDisplay();
  MONITORINFO primary;
  std::memset(&primary, 0, sizeof primary);
  primary.cbSize = sizeof primary;
  if (!GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &primary)) return false;
  const RECT& area = primary.rcMonitor;
  if (!SetWindowPos(window_, HWND_TOPMOST, area.left, area.top, area.right - area.left, area.bottom - area.top,
                    SWP_NOACTIVATE)) {
    return false;
  }
  fitting_ = true;
  return true;
}

bool Win32ScreenHost::TakeExclusiveDisplay() {
  OSVERSIONINFOA version;
  std::memset(&version, 0, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  if (version.dwMajorVersion <= 4 && version.dwMinorVersion < 10) return false;

  std::int32_t width = 0;
  std::int32_t height = 0;
  ClientSize(&width, &height);
  SetWindowRgn(window_, CreateRectRgn(0, 0, width, height), TRUE);

  IDirectDraw* first = nullptr;
  if (FAILED(DirectDrawCreate(nullptr, &first, nullptr))) return false;
  void* fourth = nullptr;
  first->QueryInterface(IID_IDirectDraw4, &fourth);
  first->Release();
  directDraw_ = static_cast<IDirectDraw4*>(fourth);
  if (directDraw_ == nullptr) return false;
  return SUCCEEDED(directDraw_->SetCooperativeLevel(window_, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN));
}

bool Win32ScreenHost::SetDisplayMode(const DisplayMode& mode) {
  mode_ = mode;
  ShowAllNext();
  if (!fitting_) {
    if (directDraw_ == nullptr) return false;
    if (FAILED(directDraw_->SetDisplayMode(static_cast<DWORD>(mode.width), static_cast<DWORD>(mode.height),
                                           static_cast<DWORD>(mode.bitsPerPixel), 0, 0))) {
      return false;
    }
    // The flip chain: a primary surface with one back buffer. It is never
    // flipped; it only holds the display in the mode.
    DDSURFACEDESC2 description;
    std::memset(&description, 0, sizeof description);
    description.dwSize = sizeof description;
    description.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    description.dwBackBufferCount = 1;
    if (FAILED(directDraw_->CreateSurface(&description, &primarySurface_, nullptr))) return false;
    DDSCAPS2 capabilities;
    std::memset(&capabilities, 0, sizeof capabilities);
    capabilities.dwCaps = DDSCAPS_BACKBUFFER;
    if (FAILED(primarySurface_->GetAttachedSurface(&capabilities, &backSurface_))) return false;
  }
  // The monitors are where they are in the new mode only now.
  RECT shown{};
  GetWindowRect(window_, &shown);
  const std::vector<PixelRect> monitors = ListMonitors();
  covers_.Cover(instance_, window_,
                MonitorsToCover(monitors, {shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top}));
  return true;
}

bool Win32ScreenHost::ClearSurface(IDirectDrawSurface4* surface) {
  DDSURFACEDESC2 description;
  std::memset(&description, 0, sizeof description);
  description.dwSize = sizeof description;
  if (FAILED(surface->Lock(nullptr, &description, DDLOCK_WAIT, nullptr))) return false;
  std::memset(description.lpSurface, 0, static_cast<std::size_t>(description.lPitch) * description.dwHeight);
  surface->Unlock(nullptr);
  return true;
}

bool Win32ScreenHost::ClearDisplay() {
  ShowAllNext();
  if (fitting_) return FillBlack();
  if (primarySurface_ == nullptr || backSurface_ == nullptr) return false;
  const bool primaryCleared = ClearSurface(primarySurface_);
  const bool backCleared = ClearSurface(backSurface_);
  return primaryCleared && backCleared;
}

void Win32ScreenHost::ReleaseDisplay() {
  covers_.Remove();
  fitting_ = false;
  if (directDraw_ == nullptr) return;
  // The back buffer belongs to the flip chain and goes with the primary surface.
  if (primarySurface_ != nullptr) primarySurface_->Release();
  primarySurface_ = nullptr;
  backSurface_ = nullptr;
  directDraw_->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
  directDraw_->Release();
  directDraw_ = nullptr;
}

void Win32ScreenHost::ShowAllNext() {
  wholeNext_ = true;
  fitted_.ShowAllNext();
}

bool Win32ScreenHost::DrawFrame(const Frame& frame) {
  if (frame.section.handle == nullptr || frame.width <= 0 || frame.rows <= 0) return false;
  HDC dc = BeginDrawing();
  if (dc == nullptr) return false;
  bool drawn = false;
  if (fitting_) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    ClientSize(&width, &height);
    drawn = fitted_.Present(frame, mode_, width, height, dc);
  } else {
    // Only the parts that changed, unless the window lost what it showed or the frame lies elsewhere.
    if (place_.Moved(frame)) wholeNext_ = true;
    const PixelRect whole[] = {{0, 0, frame.width, frame.rows}};
    const std::span<const PixelRect> parts = wholeNext_ ? std::span<const PixelRect>(whole) : frame.changed;
    drawn = CopyParts(dc, static_cast<HBITMAP>(frame.section.handle), parts,
                      POINT{frame.section.left, frame.section.top}, POINT{frame.x, frame.y});
    if (drawn) wholeNext_ = false;
  }
  EndDrawing(dc);
  return drawn;
}

}  // namespace charveil::platform
