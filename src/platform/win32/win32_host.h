// Win32Host: the platform on the Windows API (windowing, GDI, DirectDraw,
// the multimedia timer), for the show and for its preview in another
// program's window.
#pragma once

#include <windows.h>

#include <ddraw.h>

#include <cstdint>
#include <vector>

#include "imaging/screen_size.h"
#include "platform/fit/fitted_screen.h"
#include "platform/platform.h"

namespace charveil::platform {

class Win32Host : public Host {
 public:
  // `previewParent` null: the show, full screen. Otherwise the show is drawn
  // into a child window covering that window's client area, scaled to fit,
  // with no display mode change, cursor change, key handling or message box;
  // it ends when the parent goes away.
  Win32Host(HINSTANCE instance, HWND previewParent);
  ~Win32Host() override;

  // The native window, null before it is created and after it is destroyed.
  HWND window() const { return window_; }

  bool RegisterWindowClass(const WindowClass& windowClass) override;
  bool CreateNativeWindow(const WindowOptions& options) override;
  void ClientSize(std::int32_t* width, std::int32_t* height) override;
  void ShowNativeWindow(std::int32_t showCommand) override;
  void PlaceWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
  void HideCursor() override;
  bool IsKeyDown(std::uint32_t key) override;
  void ShowMessageBox(const char* text, const char* caption) override;
  bool AcquireDisplay() override;
  bool SetDisplayMode(const DisplayMode& mode) override;
  bool ClearDisplay() override;
  void ReleaseDisplay() override;
  std::uint32_t Milliseconds() override;
  void WaitForInput(std::uint32_t milliseconds) override;
  std::uint32_t FinestTimerPeriod() override;
  bool BeginTimerPeriod(std::uint32_t milliseconds) override;
  void EndTimerPeriod(std::uint32_t milliseconds) override;
  void DefaultProcessing(const Message& message) override;

 protected:
  bool DrawFrame(const Frame& frame) override;
  bool NextNativeMessage(Message* message) override;
  bool DestroyNativeWindow() override;

 private:
  // The native message being routed, so that default processing of the
  // same message can hand it to DefWindowProc.
  struct NativeCall {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    Message translated;
    bool defaulted = false;
    LRESULT result = 0;
  };

  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Route(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  Message Translate(UINT message, WPARAM wParam, LPARAM lParam) const;
  bool preview() const { return previewParent_ != nullptr; }
  // The window's device context for drawing: the paint context while a
  // paint message is handled, else a fetched one (given back by EndDrawing).
  HDC BeginDrawing();
  void EndDrawing(HDC dc);
  bool PresentScaled(const Frame& frame, HDC dc);
  bool ClearSurface(IDirectDrawSurface4* surface);

  HINSTANCE instance_;
  HWND previewParent_;
  HWND window_ = nullptr;
  HBRUSH backgroundBrush_ = nullptr;
  NativeCall* native_ = nullptr;
  HDC paintDc_ = nullptr;

  IDirectDraw4* directDraw_ = nullptr;
  IDirectDrawSurface4* primarySurface_ = nullptr;
  IDirectDrawSurface4* backSurface_ = nullptr;
  DisplayMode mode_{kScreenWidth, kScreenHeight, 16};

  // The preview: the window's pixels in a 32-bit top-down DIB section that
  // the scaler writes.
  HBITMAP previewSection_ = nullptr;
  std::uint8_t* previewPixels_ = nullptr;
  std::int32_t previewWidth_ = 0;
  std::int32_t previewHeight_ = 0;
  FittedScreen screen_;
  bool previewBlank_ = true;  // the whole window still needs showing

};

}  // namespace charveil::platform
