// A stand-in for the screensaver settings dialog: a window with a client
// area of 152 x 112 that a preview (/p HWND) can draw into. It prints
// "window HWND WIDTH HEIGHT PID" (its window handle in decimal, the client
// size and its process), then answers commands read from stdin, one a
// line:
//   children  every child window: "child HWND PID LEFT TOP WIDTH HEIGHT" (the
//             owning process and the rectangle in client coordinates), "end"
//   mode      the display mode: "mode WIDTH HEIGHT BITS"
//   close     destroys the window and ends
// With the argument "mode" it prints the display mode and ends at once.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kClientWidth = 152;
constexpr int kClientHeight = 112;

void PrintMode() {
  DEVMODEA mode;
  std::memset(&mode, 0, sizeof mode);
  mode.dmSize = sizeof mode;
  if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode)) {
    std::printf("mode %lu %lu %lu\n", mode.dmPelsWidth, mode.dmPelsHeight, mode.dmBitsPerPel);
  } else {
    std::printf("mode unknown\n");
  }
  std::fflush(stdout);
}

BOOL CALLBACK PrintChild(HWND child, LPARAM parentValue) {
  const auto parent = reinterpret_cast<HWND>(parentValue);
  DWORD process = 0;
  GetWindowThreadProcessId(child, &process);
  RECT rect{};
  GetWindowRect(child, &rect);
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
  std::printf("child %llu %lu %ld %ld %ld %ld\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(child)),
              process, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  return TRUE;
}

// Reads the commands on its own thread, so that the window's thread keeps
// pumping messages.
DWORD WINAPI ReadCommands(void* windowValue) {
  const auto window = static_cast<HWND>(windowValue);
  char line[256];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    const std::string command(line, std::strcspn(line, "\r\n"));
    if (command == "children") {
      EnumChildWindows(window, PrintChild, reinterpret_cast<LPARAM>(window));
      std::printf("end\n");
      std::fflush(stdout);
    } else if (command == "mode") {
      PrintMode();
    } else if (command == "close") {
      break;
    }
  }
  PostMessageA(window, WM_CLOSE, 0, 0);
  return 0;
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "mode") == 0) {
    PrintMode();
    return 0;
  }
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = instance;
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = "PreviewParent";
  if (RegisterClassA(&windowClass) == 0) return 1;
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  RECT frame{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRect(&frame, style, FALSE);
  const HWND window = CreateWindowExA(0, "PreviewParent", "Preview parent", style, 40, 40, frame.right - frame.left,
                                      frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, SW_SHOW);
  RECT client{};
  GetClientRect(window, &client);
  std::printf("window %llu %ld %ld %lu\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)),
              client.right, client.bottom, GetCurrentProcessId());
  std::fflush(stdout);
  const HANDLE reader = CreateThread(nullptr, 0, ReadCommands, window, 0, nullptr);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  if (reader != nullptr) CloseHandle(reader);
  return 0;
}
