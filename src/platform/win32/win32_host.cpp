// Windows backend, the part the show and its preview share: the Host of
// platform/platform.h on the Windows API.
//
// Implements the window with RegisterClassA / CreateWindowExA and a window
// procedure that finds the host in the window's user data and routes each
// message, translated, to the shell (default processing is DefWindowProcA on
// the same message); the pump's queue with PeekMessageA, the timed wait with
// MsgWaitForMultipleObjects, the clock with timeGetTime and the timer period
// with timeGetDevCaps / timeBeginPeriod / timeEndPeriod. The display and the
// frames are the outputs' (direct_draw_output.cpp and desktop_output.cpp for
// the show, preview_output.cpp for the preview); a paint message, a restore
// or the program's activation tells the host's output that the window lost
// what it showed, and a display change, once the queue is drained, that the
// monitors changed.
#include "platform/win32/win32_host.h"

#include <mmsystem.h>

#include <cstring>

namespace charveil::platform {

Win32Host::~Win32Host() {
  if (window_ != nullptr) {
    SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (backgroundBrush_ != nullptr) DeleteObject(backgroundBrush_);
}

bool Win32Host::RegisterWindowClass(const WindowClass& windowClass) {
  const std::uint32_t rgb = windowClass.backgroundColor;
  backgroundBrush_ = CreateSolidBrush(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
  WNDCLASSA native;
  std::memset(&native, 0, sizeof native);
  native.style = CS_DBLCLKS;
  native.lpfnWndProc = WindowProcedure;
  native.hInstance = instance_;
  // The program's icon, resource 101 (none in a program without it: the
  // system's default icon).
  native.hIcon = LoadIconA(instance_, MAKEINTRESOURCEA(101));
  native.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  native.hbrBackground = backgroundBrush_;
  native.lpszClassName = windowClass.name;
  return RegisterClassA(&native) != 0;
}

bool Win32Host::MakeWindow(const WindowOptions& options, DWORD style, const RECT& place, HWND parent) {
  if (window_ != nullptr) return false;
  window_ = CreateWindowExA(0, options.className, options.title, style, place.left, place.top, place.right,
                            place.bottom, parent, nullptr, instance_, nullptr);
  if (window_ == nullptr) return false;
  // From here on the window procedure routes the window's messages.
  SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return true;
}

void Win32Host::ClientSize(std::int32_t* width, std::int32_t* height) {
  RECT client{};
  if (window_ != nullptr) GetClientRect(window_, &client);
  *width = client.right - client.left;
  *height = client.bottom - client.top;
}

void Win32Host::ShowNativeWindow(std::int32_t showCommand) {
  if (window_ == nullptr) return;
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
}

HDC Win32Host::BeginDrawing() {
  if (paintDc_ != nullptr) return paintDc_;
  return window_ != nullptr ? GetDC(window_) : nullptr;
}

void Win32Host::EndDrawing(HDC dc) {
  if (dc != paintDc_) ReleaseDC(window_, dc);
}

bool Win32Host::FillBlack() {
  HDC dc = BeginDrawing();
  if (dc == nullptr) return false;
  RECT client{};
  GetClientRect(window_, &client);
  const bool filled = FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))) != 0;
  EndDrawing(dc);
  return filled;
}

std::uint32_t Win32Host::Milliseconds() { return timeGetTime(); }

void Win32Host::WaitForInput(std::uint32_t milliseconds) {
  // A wait may last seconds: it also ends on input that is already queued
  // but was looked at before, not only on input that arrives.
  MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

std::uint32_t Win32Host::FinestTimerPeriod() {
  TIMECAPS capabilities;
  if (timeGetDevCaps(&capabilities, sizeof capabilities) != TIMERR_NOERROR) return 0;
  return capabilities.wPeriodMin;
}

bool Win32Host::BeginTimerPeriod(std::uint32_t milliseconds) { return timeBeginPeriod(milliseconds) == TIMERR_NOERROR; }

void Win32Host::EndTimerPeriod(std::uint32_t milliseconds) { timeEndPeriod(milliseconds); }

bool Win32Host::NextNativeMessage(Message* message) {
  // Every waiting message is dispatched here, through the window procedure
  // to the shell; what comes back is only the quit message, when it arrives.
  MSG native;
  while (::PeekMessageA(&native, nullptr, 0, 0, PM_REMOVE)) {
    if (native.message == WM_QUIT) {
      *message = {MessageKind::Quit, static_cast<std::uint32_t>(native.wParam), 0};
      return true;
    }
    TranslateMessage(&native);
    DispatchMessageA(&native);
  }
  // The queue is drained: a burst of display changes is followed once, as
  // the monitors are after the last of them.
  if (displayChanged_) {
    displayChanged_ = false;
    output().FollowDisplay();
  }
  return false;
}

bool Win32Host::DestroyNativeWindow() { return window_ != nullptr && DestroyWindow(window_) != 0; }

void Win32Host::DefaultProcessing(const Message& message) {
  if (native_ != nullptr && !native_->defaulted && native_->translated.kind == message.kind &&
      native_->translated.param1 == message.param1 && native_->translated.param2 == message.param2) {
    native_->result = DefWindowProcA(native_->window, native_->message, native_->wParam, native_->lParam);
    native_->defaulted = true;
    return;
  }
  // A message the program made itself (the shell's close): what the system
  // does with its native form.
  if (message.kind == MessageKind::Close && window_ != nullptr) ::SendMessageA(window_, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK Win32Host::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* host = reinterpret_cast<Win32Host*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (host == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  return host->Route(window, message, wParam, lParam);
}

LRESULT Win32Host::Route(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  NativeCall call{window, message, wParam, lParam, Translate(message, wParam, lParam)};
  NativeCall* const outer = native_;
  native_ = &call;
  if (message == WM_PAINT || (message == WM_SIZE && wParam == SIZE_RESTORED) ||
      (message == WM_ACTIVATEAPP && wParam != FALSE)) {
    output().ShowAllNext();
  }
  if (message == WM_DISPLAYCHANGE) displayChanged_ = true;
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    paintDc_ = BeginPaint(window, &paint);
    DeliverMessage(call.translated);
    EndPaint(window, &paint);
    paintDc_ = nullptr;
  } else {
    DeliverMessage(call.translated);
  }
  native_ = outer;
  if (message == WM_NCDESTROY) window_ = nullptr;
  return call.defaulted ? call.result : 0;
}

Message Win32Host::Translate(UINT message, WPARAM wParam, LPARAM lParam) const {
  const auto param1 = static_cast<std::uint32_t>(wParam);
  const auto position = static_cast<std::uint32_t>(lParam);
  // The Alt context bit of a key message is the same bit as ours.
  const std::uint32_t keyContext = position & kKeyContextAlt;
  switch (message) {
    case WM_CREATE: return {MessageKind::Create, 0, 0};
    case WM_DESTROY: return {MessageKind::Destroy, 0, 0};
    case WM_CLOSE: return {MessageKind::Close, 0, 0};
    case WM_SIZE: return {MessageKind::Size, param1, position};
    case WM_PAINT: return {MessageKind::Paint, 0, 0};
    case WM_SHOWWINDOW: return {MessageKind::ShowWindow, param1, 0};
    case WM_COMMAND: return {MessageKind::Command, param1, 0};
    case WM_SYSCOMMAND: return {MessageKind::SysCommand, param1, 0};
    case WM_MOUSEMOVE: return {MessageKind::MouseMove, 0, position};
    case WM_LBUTTONDOWN: return {MessageKind::LButtonDown, 0, position};
    case WM_LBUTTONUP: return {MessageKind::LButtonUp, 0, position};
    case WM_LBUTTONDBLCLK: return {MessageKind::LButtonDblClk, 0, position};
    case WM_RBUTTONDOWN: return {MessageKind::RButtonDown, 0, position};
    case WM_RBUTTONUP: return {MessageKind::RButtonUp, 0, position};
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN: return {MessageKind::OtherButtonDown, 0, position};
    case WM_DISPLAYCHANGE: return {MessageKind::DisplayChange, 0, 0};
    default: break;
  }
  if (!TakesKeys()) return {MessageKind::Other, message, 0};
  switch (message) {
    case WM_KEYDOWN: return {MessageKind::KeyDown, param1, keyContext};
    case WM_KEYUP: return {MessageKind::KeyUp, param1, keyContext};
    case WM_CHAR: return {MessageKind::Char, param1, keyContext};
    case WM_SYSKEYDOWN: return {MessageKind::SysKeyDown, param1, keyContext};
    case WM_SYSKEYUP: return {MessageKind::SysKeyUp, param1, keyContext};
    default: return {MessageKind::Other, message, 0};
  }
}

}  // namespace charveil::platform
