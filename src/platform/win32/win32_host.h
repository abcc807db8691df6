// Win32Host: what the show and its preview share on the Windows API (the
// window class and procedure, the message pump, the clock, the timer period,
// the device context the outputs draw into the window with).
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/platform.h"
#include "platform/win32/win32_output.h"

namespace charveil::platform {

class Win32Host : public Host {
 public:
  ~Win32Host() override;

  // The native window, null before it is created and after it is destroyed.
  HWND window() const { return window_; }
  HINSTANCE instance() const { return instance_; }

  // The window's device context for drawing: the paint context while a
  // paint message is handled, else a fetched one (given back by EndDrawing).
  HDC BeginDrawing();
  void EndDrawing(HDC dc);
  // Blackens the whole client area.
  bool FillBlack();

  // The show's or the preview's output; the window procedure tells it when
  // the window lost what it showed.
  Win32Output& output() override = 0;

  bool RegisterWindowClass(const WindowClass& windowClass) override;
  void ClientSize(std::int32_t* width, std::int32_t* height) override;
  void ShowNativeWindow(std::int32_t showCommand) override;
  std::uint32_t Milliseconds() override;
  void WaitForInput(std::uint32_t milliseconds) override;
  std::uint32_t FinestTimerPeriod() override;
  bool BeginTimerPeriod(std::uint32_t milliseconds) override;
  void EndTimerPeriod(std::uint32_t milliseconds) override;
  void DefaultProcessing(const Message& message) override;

 protected:
  explicit Win32Host(HINSTANCE instance) : instance_(instance) {}

  // Creates the window and routes its messages from then on; false when the
  // system refuses.
  bool MakeWindow(const WindowOptions& options, DWORD style, const RECT& place, HWND parent);
  bool NextNativeMessage(Message* message) override;
  bool DestroyNativeWindow() override;

  // Whether key messages reach the shell; otherwise they get default processing.
  virtual bool TakesKeys() const { return true; }

  HINSTANCE instance_;
  HWND window_ = nullptr;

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

  HBRUSH backgroundBrush_ = nullptr;
  NativeCall* native_ = nullptr;
  HDC paintDc_ = nullptr;
  bool displayChanged_ = false;  // a display change arrived since the queue was last drained
};

}  // namespace charveil::platform
