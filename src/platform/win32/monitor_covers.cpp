// MonitorCovers: EnumDisplayMonitors for the places (GetMonitorInfoW for the primary one), and borderless
// WS_EX_TOPMOST popups of a black class whose window procedure passes input on to the show's window.
#include "platform/win32/monitor_covers.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdint>

namespace charveil::platform {
namespace {

// Blacks out the monitors beside the show and turns input on them into input for the show. Monitor
// rectangles are listed, the one holding most of the show is dropped, and a topmost popup is
// created for each place left. Each popup carries the show's window handle in its user data, which
// the window procedure reads to forward messages. The created handles are kept until the next
// Cover or Remove destroys them.
constexpr wchar_t kCoverClass[] = L"charveil cover";

// The sums are 64-bit so that a far edge cannot overflow. Rectangles apart give a negative width
// or height; each is tested by itself, since two negatives would multiply to a positive area.
std::int64_t OverlapArea(const PixelRect& a, const PixelRect& b) {
  const std::int64_t width = std::min<std::int64_t>(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width) -
                             std::max(a.x, b.x);
  const std::int64_t height = std::min<std::int64_t>(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height) -
                              std::max(a.y, b.y);
  return width > 0 && height > 0 ? width * height : 0;
}

BOOL CALLBACK AddMonitor(HMONITOR, HDC, LPRECT rect, LPARAM listValue) {
  auto* list = reinterpret_cast<std::vector<PixelRect>*>(listValue);
  list->push_back({rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top});
  return TRUE;
}

bool IsPointerMessage(UINT message) { return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST; }
bool IsKeyMessage(UINT message) { return message >= WM_KEYFIRST && message <= WM_KEYLAST; }

LRESULT CALLBACK CoverProcedure(HWND cover, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto show = reinterpret_cast<HWND>(GetWindowLongPtrW(cover, GWLP_USERDATA));
  if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  // The handle is still null for messages sent during CreateWindowExW, so those take the default
  // path.
  if (show != nullptr && IsPointerMessage(message) && message != WM_MOUSEWHEEL) {
    // The coordinates are signed: with the show at x 0 and a cover at x -1920, a click at 100 on
    // the cover reaches the show as -1820.
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    MapWindowPoints(cover, show, &point, 1);
    PostMessageW(show, message, wParam, MAKELPARAM(point.x, point.y));
    return 0;
  }
  if (show != nullptr && IsKeyMessage(message)) {
    PostMessageW(show, message, wParam, lParam);
    return 0;
  }
  return DefWindowProcW(cover, message, wParam, lParam);
}

bool RegisterCoverClass(HINSTANCE instance) {
  WNDCLASSW native{};
  native.lpfnWndProc = CoverProcedure;
  native.hInstance = instance;
  native.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  native.lpszClassName = kCoverClass;
  // The class stays registered between calls, so finding it there already counts as success.
  return RegisterClassW(&native) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

std::vector<PixelRect> MonitorsToCover(std::span<const PixelRect> monitors, const PixelRect& shown) {
  std::vector<PixelRect> places;
  std::size_t showing = 0;
  std::int64_t most = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const std::int64_t area = OverlapArea(monitors[i], shown);
    // On a tie the earlier monitor stays: a 1920-wide show halfway across two 1920-wide monitors
    // overlaps both by 960 columns, and the first listed is left uncovered.
    if (area > most) {
      most = area;
      showing = i;
    }
  }
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const PixelRect& monitor = monitors[i];
    if (i == showing || monitor == monitors[showing] || monitor.width <= 0 || monitor.height <= 0) continue;
    if (std::find(places.begin(), places.end(), monitor) == places.end()) places.push_back(monitor);
  }
  return places;
}

std::vector<PixelRect> ListMonitors() {
  std::vector<PixelRect> monitors;
  // The enumeration calls back before it returns, so handing it the address of a local list is
  // sound.
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

PixelRect PrimaryMonitor() {
  MONITORINFO primary{};
  primary.cbSize = sizeof primary;
  if (!GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &primary)) return {};
  const RECT& area = primary.rcMonitor;
  return {area.left, area.top, area.right - area.left, area.bottom - area.top};
}

void MonitorCovers::Cover(HINSTANCE instance, HWND show, std::span<const PixelRect> places) {
  // Old covers go first, so an empty list of places just uncovers everything.
  Remove();
  if (places.empty() || !RegisterCoverClass(instance)) return;
  for (const PixelRect& place : places) {
    const HWND cover = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kCoverClass, L"", WS_POPUP, place.x, place.y,
                                       place.width, place.height, nullptr, nullptr, instance, nullptr);
    if (cover == nullptr) continue;
    SetWindowLongPtrW(cover, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(show));
    ShowWindow(cover, SW_SHOWNOACTIVATE);
    windows_.push_back(cover);
  }
}

void MonitorCovers::CoverOthers(HINSTANCE instance, HWND show) {
  RECT shown{};
  GetWindowRect(show, &shown);
  const std::vector<PixelRect> monitors = ListMonitors();
  Cover(instance, show,
        MonitorsToCover(monitors, {shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top}));
}

void MonitorCovers::Remove() {
  // DestroyWindow works only on the thread that created the window, so Remove and the destructor
  // belong on the thread that called Cover.
  for (const HWND cover : windows_) DestroyWindow(cover);
  windows_.clear();
}

}  // namespace charveil::platform
