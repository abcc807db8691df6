// Drives the settings dialog of a running charveil.scr /c from outside, as a user would, and reads what
// it saved. One command per run; every text is UTF-8 on the command line and on stdout:
//   controls            the dialog's owner and every control: "owner HWND", then
//                       "control ID CLASS CHECKED TEXT" (CHECKED 1/0 for check boxes, - otherwise;
//                       TEXT of a trackbar is its position)
//   set ID TEXT         puts TEXT into the control
//   check ID 0|1        sets a check box
//   slide ID N          moves a trackbar to N, telling the dialog as a drag does
//   click ID            presses a button
//   box                 the dialog's message box: "box TEXT" (status 2 when none is shown)
//   answer ID           presses button ID (IDYES 6, IDNO 7) of that box
//   settings            the saved settings: "photos TEXT", "changeResolution N", "photoFill N" and
//                       "hold N" for the values present
//   mode                the display mode: "mode WIDTH HEIGHT BITS"
//   set-mode W H        changes the display's mode to W x H (the monitor changes under the show)
//   monitors            every monitor: "monitor LEFT TOP WIDTH HEIGHT"
//   windows             every visible top-level window: "window LEFT TOP WIDTH HEIGHT TOPMOST CLASS"
// Status 0 when done, 2 when there is no settings dialog shown (yet), 1 on a bad command.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/win32/saver_settings.h"

namespace {

std::string Utf8(const std::wstring& text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                        nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), bytes, nullptr, nullptr);
  return out;
}

// The control's text as its own process holds it: GetWindowText would give, for a window of another
// process, only the text it was created with.
std::wstring WindowText(HWND window) {
  const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  return text.data();
}

BOOL CALLBACK PrintControl(HWND control, LPARAM) {
  wchar_t name[64] = L"";
  GetClassNameW(control, name, 64);
  const LONG style = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
  const bool checkBox = std::wcscmp(name, L"Button") == 0 && (style == BS_AUTOCHECKBOX || style == BS_CHECKBOX);
  const char* checked = checkBox ? (SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? "1" : "0") : "-";
  const std::wstring text = std::wcscmp(name, TRACKBAR_CLASSW) == 0
                                ? std::to_wstring(SendMessageW(control, TBM_GETPOS, 0, 0))
                                : WindowText(control);
  std::printf("control %d %s %s %s\n", GetDlgCtrlID(control), Utf8(name).c_str(), checked, Utf8(text).c_str());
  return TRUE;
}

void PrintSettings() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, charveil::platform::kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return;
  }
  wchar_t photos[1024];
  DWORD bytes = sizeof photos;
  if (RegGetValueW(key, nullptr, L"Photos", RRF_RT_REG_SZ, nullptr, photos, &bytes) == ERROR_SUCCESS) {
    std::printf("photos %s\n", Utf8(photos).c_str());
  }
  const struct {
    const wchar_t* value;
    const char* label;
  } numbers[] = {{L"ChangeResolution", "changeResolution"}, {L"PhotoFill", "photoFill"}, {L"Hold", "hold"}};
  for (const auto& [value, label] : numbers) {
    DWORD number = 0;
    bytes = sizeof number;
    if (RegGetValueW(key, nullptr, value, RRF_RT_REG_DWORD, nullptr, &number, &bytes) == ERROR_SUCCESS) {
      std::printf("%s %lu\n", label, number);
    }
  }
  RegCloseKey(key);
}

BOOL CALLBACK PrintMonitor(HMONITOR, HDC, LPRECT rect, LPARAM) {
  std::printf("monitor %ld %ld %ld %ld\n", rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  return TRUE;
}

BOOL CALLBACK PrintTopWindow(HWND window, LPARAM) {
  if (!IsWindowVisible(window)) return TRUE;
  wchar_t name[64] = L"";
  GetClassNameW(window, name, 64);
  RECT rect{};
  GetWindowRect(window, &rect);
  const bool topmost = (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  std::printf("window %ld %ld %ld %ld %d %s\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
              topmost ? 1 : 0, Utf8(name).c_str());
  return TRUE;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count < 2) return 1;
  const std::wstring command = arguments[1];
  if (command == L"settings") {
    PrintSettings();
    return 0;
  }
  if (command == L"mode") {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return 1;
    std::printf("mode %lu %lu %lu\n", mode.dmPelsWidth, mode.dmPelsHeight, mode.dmBitsPerPel);
    return 0;
  }
  if (command == L"set-mode" && count == 4) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = static_cast<DWORD>(_wtoi(arguments[2]));
    mode.dmPelsHeight = static_cast<DWORD>(_wtoi(arguments[3]));
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    return ChangeDisplaySettingsW(&mode, 0) == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
  }
  if (command == L"monitors") {
    EnumDisplayMonitors(nullptr, nullptr, PrintMonitor, 0);
    return 0;
  }
  if (command == L"windows") {
    EnumWindows(PrintTopWindow, 0);
    return 0;
  }
  // A dialog is shown only once its controls are made and filled in; before that a busy machine lets the
  // driver see it half built.
  const HWND dialog = FindWindowW(L"#32770", L"charveil settings");
  if (dialog == nullptr || !IsWindowVisible(dialog)) return 2;
  // The dialog's question, a message box of the same process captioned "charveil".
  const HWND box = FindWindowW(L"#32770", L"charveil");
  const bool boxShown = box != nullptr && IsWindowVisible(box) && GetWindow(box, GW_OWNER) == dialog;
  if (command == L"box") {
    if (!boxShown) return 2;
    std::printf("box %s\n", Utf8(WindowText(GetDlgItem(box, 0xFFFF))).c_str());
    return 0;
  }
  if (command == L"controls") {
    std::printf("owner %llu\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(GetWindow(dialog, GW_OWNER))));
    EnumChildWindows(dialog, PrintControl, 0);
    return 0;
  }
  if (count < 3) return 1;
  const int id = _wtoi(arguments[2]);
  if (command == L"answer") {
    if (!boxShown) return 2;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    return 0;
  }
  const HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) return 1;
  if (command == L"set" && count == 4) return SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(arguments[3])) ? 0 : 1;
  if (command == L"check" && count == 4) {
    SendMessageW(control, BM_SETCHECK, _wtoi(arguments[3]) != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    return 0;
  }
  if (command == L"slide" && count == 4) {
    SendMessageW(control, TBM_SETPOS, TRUE, _wtoi(arguments[3]));
    SendMessageW(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, _wtoi(arguments[3])),
                 reinterpret_cast<LPARAM>(control));
    return 0;
  }
  if (command == L"click") {
    // Posted, as a real click's notification is: the dialog may close before a sent message returns.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
    return 0;
  }
  return 1;
}
