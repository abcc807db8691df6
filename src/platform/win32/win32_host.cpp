// Windows backend: the Host of platform/platform.h on the Windows API.
//
// Implements the window with RegisterClassA / CreateWindowExA and a window
// procedure that finds the host in the window's user data and routes each
// message, translated, to the shell (default processing is DefWindowProcA on
// the same message); the pump's queue with PeekMessageA, the timed wait with
// MsgWaitForMultipleObjects, the clock with timeGetTime and the timer period
// with timeGetDevCaps / timeBeginPeriod / timeEndPeriod; the display with
// DirectDraw (exclusive full screen, the mode, a flip chain that is cleared
// and never flipped, so GDI drawing lands on the visible surface); frames
// with a BitBlt from the frame's DIB section. In a preview the screen is
// fitted (FittedScreen) into a 32-bit DIB section of the child window's size
// instead, and only the parts that changed are scaled and copied.
#include "platform/win32/win32_host.h"

#include <mmsystem.h>

#include <algorithm>
#include <cstring>

namespace charveil::platform {
namespace {

// An HBRUSH, HDC or HBITMAP selected into a memory context, put back on leaving.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~SelectedObject() {
    if (previous_ != nullptr) SelectObject(dc_, previous_);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;
  bool ok() const { return previous_ != nullptr; }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace

Win32Host::Win32Host(HINSTANCE instance, HWND previewParent) : instance_(instance), previewParent_(previewParent) {}

Win32Host::~Win32Host() {
  if (window_ != nullptr) {
    SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (previewSection_ != nullptr) DeleteObject(previewSection_);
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
  // The program carries no icons: both come back empty, and the system's
  // default icon is used.
  native.hIcon = LoadIconA(instance_, MAKEINTRESOURCEA(101));
  native.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  native.hbrBackground = backgroundBrush_;
  native.lpszClassName = windowClass.name;
  return RegisterClassA(&native) != 0;
}

bool Win32Host::CreateNativeWindow(const WindowOptions& options) {
  if (window_ != nullptr) return false;
  if (preview()) {
    RECT parent;
    if (!GetClientRect(previewParent_, &parent)) return false;
    window_ = CreateWindowExA(0, options.className, options.title, WS_CHILD | WS_VISIBLE, 0, 0,
                              parent.right - parent.left, parent.bottom - parent.top, previewParent_, nullptr,
                              instance_, nullptr);
  } else {
    DWORD style = WS_POPUP | WS_OVERLAPPEDWINDOW;
    if (!options.caption) style &= ~static_cast<DWORD>(WS_CAPTION);
    if (!options.sizingFrame) style &= ~static_cast<DWORD>(WS_THICKFRAME);
    style |= WS_SYSMENU;
    const bool defaultSize = options.width == 0 || options.height == 0;
    window_ = CreateWindowExA(0, options.className, options.title, style, CW_USEDEFAULT, CW_USEDEFAULT,
                              defaultSize ? CW_USEDEFAULT : options.width, defaultSize ? CW_USEDEFAULT : options.height,
                              nullptr, nullptr, instance_, nullptr);
  }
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

void Win32Host::PlaceWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  if (window_ == nullptr || preview()) return;
  SetWindowPos(window_, HWND_NOTOPMOST, x, y, width, height, SWP_SHOWWINDOW);
}

void Win32Host::HideCursor() {
  if (!preview()) ShowCursor(FALSE);
}

bool Win32Host::IsKeyDown(std::uint32_t key) {
  return (static_cast<std::uint16_t>(GetAsyncKeyState(static_cast<int>(key))) & 0x8000u) != 0;
}

void Win32Host::ShowMessageBox(const char* text, const char* caption) {
  // A preview has nobody to answer a box: it stays black instead.
  if (!preview()) MessageBoxA(nullptr, text, caption, MB_OK | MB_TASKMODAL);
}

bool Win32Host::AcquireDisplay() {
  if (window_ == nullptr) return false;
  if (preview()) return true;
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

bool Win32Host::SetDisplayMode(const DisplayMode& mode) {
  mode_ = mode;
  if (preview()) return true;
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
  return SUCCEEDED(primarySurface_->GetAttachedSurface(&capabilities, &backSurface_));
}

bool Win32Host::ClearSurface(IDirectDrawSurface4* surface) {
  DDSURFACEDESC2 description;
  std::memset(&description, 0, sizeof description);
  description.dwSize = sizeof description;
  if (FAILED(surface->Lock(nullptr, &description, DDLOCK_WAIT, nullptr))) return false;
  std::memset(description.lpSurface, 0, static_cast<std::size_t>(description.lPitch) * description.dwHeight);
  surface->Unlock(nullptr);
  return true;
}

bool Win32Host::ClearDisplay() {
  if (preview()) {
    HDC dc = BeginDrawing();
    if (dc == nullptr) return false;
    RECT client{};
    GetClientRect(window_, &client);
    const bool filled = FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))) != 0;
    EndDrawing(dc);
    return filled;
  }
  if (primarySurface_ == nullptr || backSurface_ == nullptr) return false;
  const bool primaryCleared = ClearSurface(primarySurface_);
  const bool backCleared = ClearSurface(backSurface_);
  return primaryCleared && backCleared;
}

void Win32Host::ReleaseDisplay() {
  if (directDraw_ == nullptr) return;
  // The back buffer belongs to the flip chain and goes with the primary surface.
  if (primarySurface_ != nullptr) primarySurface_->Release();
  primarySurface_ = nullptr;
  backSurface_ = nullptr;
  directDraw_->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
  directDraw_->Release();
  directDraw_ = nullptr;
}

HDC Win32Host::BeginDrawing() {
  if (paintDc_ != nullptr) return paintDc_;
  return window_ != nullptr ? GetDC(window_) : nullptr;
}

void Win32Host::EndDrawing(HDC dc) {
  if (dc != paintDc_) ReleaseDC(window_, dc);
}

bool Win32Host::DrawFrame(const Frame& frame) {
  if (frame.section.handle == nullptr || frame.width <= 0 || frame.rows <= 0) return false;
  HDC dc = BeginDrawing();
  if (dc == nullptr) return false;
  bool drawn = false;
  if (preview()) {
    drawn = PresentScaled(frame, dc);
  } else if (HDC memory = CreateCompatibleDC(dc); memory != nullptr) {
    {
      const SelectedObject selected(memory, static_cast<HBITMAP>(frame.section.handle));
      drawn = selected.ok() && BitBlt(dc, frame.x, frame.y, frame.width, frame.rows, memory, frame.section.left,
                                      frame.section.top, SRCCOPY) != 0;
    }
    DeleteDC(memory);
  }
  EndDrawing(dc);
  return drawn;
}

bool Win32Host::PresentScaled(const Frame& frame, HDC dc) {
  if (frame.firstRow == nullptr) return false;
  std::int32_t width = 0;
  std::int32_t height = 0;
  ClientSize(&width, &height);
  if (width <= 0 || height <= 0 || mode_.width <= 0 || mode_.height <= 0) return false;
  if (previewSection_ == nullptr || width != previewWidth_ || height != previewHeight_) {
    if (previewSection_ != nullptr) DeleteObject(previewSection_);
    previewSection_ = nullptr;
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down, as the scaler writes
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    previewSection_ = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (previewSection_ == nullptr) return false;
    previewPixels_ = static_cast<std::uint8_t*>(pixels);
    previewWidth_ = width;
    previewHeight_ = height;
    if (!screen_.Configure(mode_.width, mode_.height, width, height, false)) return false;
    previewBlank_ = true;
  }
  const std::ptrdiff_t step = std::ptrdiff_t{previewWidth_} * 4;
  // A new window shows the whole frame (the bands stay black, as the new
  // section is); after that, only what changed.
  RewrittenParts rewritten;
  if (previewBlank_) {
    screen_.Present(frame, {0, 0, frame.width, frame.rows}, previewPixels_, step);
    rewritten.Add({0, 0, previewWidth_, previewHeight_});
  } else {
    for (const PixelRect& part : frame.changed) rewritten.Add(screen_.Present(frame, part, previewPixels_, step));
  }
  HDC memory = CreateCompatibleDC(dc);
  if (memory == nullptr) return false;
  bool drawn = true;
  {
    const SelectedObject selected(memory, previewSection_);
    drawn = selected.ok();
    for (const PixelRect& part : rewritten.parts()) {
      drawn = drawn && BitBlt(dc, part.x, part.y, part.width, part.height, memory, part.x, part.y, SRCCOPY) != 0;
    }
  }
  DeleteDC(memory);
  if (drawn) previewBlank_ = false;
  return drawn;
}

std::uint32_t Win32Host::Milliseconds() { return timeGetTime(); }

void Win32Host::WaitForInput(std::uint32_t milliseconds) {
  MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT);
}

std::uint32_t Win32Host::FinestTimerPeriod() {
  TIMECAPS capabilities;
  if (timeGetDevCaps(&capabilities, sizeof capabilities) != TIMERR_NOERROR) return 0;
  return capabilities.wPeriodMin;
}

bool Win32Host::BeginTimerPeriod(std::uint32_t milliseconds) { return timeBeginPeriod(milliseconds) == TIMERR_NOERROR; }

void Win32Host::EndTimerPeriod(std::uint32_t milliseconds) { timeEndPeriod(milliseconds); }

bool Win32Host::NextNativeMessage(Message* message) {
  // A preview ends when the window it was drawn into is gone; its own child
  // window normally goes with it, this covers a parent that vanished first.
  if (preview() && window_ != nullptr && !IsWindow(previewParent_)) DestroyWindow(window_);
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
  if (message == WM_PAINT) {
    // What the preview's window showed may be gone: the next frame shows it all.
    if (preview()) previewBlank_ = true;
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
    default: break;
  }
  // A preview takes no keys: they go to default processing.
  if (preview()) return {MessageKind::Other, message, 0};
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
