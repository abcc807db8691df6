// charveil.scr: the screensaver on Windows. The system starts it with /s to
// run the show, /p HWND to draw a preview inside a window of the settings
// dialog, /c[:HWND] or no argument for settings (there are none: a box says
// where the pictures are read from), and /a for a password (nothing to do).
// The data files are read from the current directory when it holds the font,
// else from the folder of the program: the system does not start a
// screensaver in its own folder. The clip key comes from CHARVEIL_CLIP_KEY;
// with CHARVEIL_REPORT_TICKS set the show prints on stderr, at exit, how many
// ticks it ran and how fast.
#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/data_directory.h"
#include "app/program.h"
#include "app/saver_command.h"
#include "clip/clip_key.h"
#include "platform/win32/photo_setup.h"
#include "platform/win32/saver_settings.h"
#include "platform/win32/win32_host.h"

namespace {

std::filesystem::path ProgramFolder() {
  std::vector<wchar_t> name(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    if (length < name.size()) return std::filesystem::path(std::wstring(name.data(), length)).parent_path();
    name.resize(name.size() * 2);
  }
}

void ShowSettings(HWND owner, const std::filesystem::path& directory) {
  const std::wstring text = L"charveil has no settings.\n\nIt shows the pictures (*.asc) of the folder\n" +
                            directory.wstring() + L"\nwith the font f001.fnt and the intro intro.clp of that folder.";
  MessageBoxW(owner, text.c_str(), L"charveil", MB_OK | MB_ICONINFORMATION);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  const charveil::SaverCommand command = charveil::ParseSaverCommand(commandLine != nullptr ? commandLine : "");
  if (command.mode == charveil::SaverMode::Nothing) return 0;

  std::error_code error;
  charveil::ProgramSettings settings;
  settings.directory = charveil::DataDirectory(std::filesystem::current_path(error), ProgramFolder());
  settings.clipKey = charveil::ClipKeyFromEnvironment();
  settings.showCommand = showCommand;
  const auto window = reinterpret_cast<HWND>(command.window);

  if (command.mode == charveil::SaverMode::Settings) {
    ShowSettings(window != nullptr && IsWindow(window) ? window : nullptr, settings.directory);
    return 0;
  }
  // Photos from the folder the settings name, converted by charveil-tool.exe beside the program.
  const charveil::platform::PhotoSetup photos(charveil::platform::LoadSaverSettings().photos, ProgramFolder(),
                                              CHARVEIL_VERSION, &settings);
  if (command.mode == charveil::SaverMode::Preview) {
    if (!IsWindow(window)) return 0;
    charveil::platform::Win32Host host(instance, window);
    charveil::RunScreensaver(host, settings);
    return 0;
  }

  charveil::platform::Win32Host host(instance, nullptr);
  return charveil::RunScreensaver(host, settings);
}
