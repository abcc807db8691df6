// Windows backend, the full-screen show: a popup window, the cursor, the keys with GetAsyncKeyState and
// task-modal message boxes; the display and the frames are DirectDrawOutput's when the show is to change
// the mode and the display lists it, else DesktopOutput's.
#include "platform/win32/win32_screen_host.h"

#include <cstdio>

#include "platform/win32/desktop_output.h"
#include "platform/win32/direct_draw_output.h"

namespace charveil::platform {

Win32ScreenHost::Win32ScreenHost(HINSTANCE instance, bool changeResolution) : Win32Host(instance) {
  if (changeResolution && DirectDrawOutput::DisplayHasMode()) {
    output_ = std::make_unique<DirectDrawOutput>(*this);
    return;
  }
  if (changeResolution) {
    std::fprintf(stderr, "charveil: the display has no %dx%d mode; the show keeps the desktop's\n",
                 DirectDrawOutput::kModeWidth, DirectDrawOutput::kModeHeight);
  }
  output_ = std::make_unique<DesktopOutput>(*this);
}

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

}  // namespace charveil::platform
