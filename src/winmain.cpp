// charveil.scr: the screensaver on Windows. The system starts it with /s to
// run the show, /p HWND to draw a preview inside a window of the settings
// dialog, /c[:HWND] or no argument for the settings dialog (the photo folder,
// whether the show changes the screen mode, whether photos fill the screen
// and how long a picture stays, kept in the registry), and /a for a password
// (nothing to do). Photos of the chosen folder are converted by
// charveil-tool.exe beside the program or in the installed folder, in the
// background.
// The data files are read from the current directory when it holds the font,
// else from the folder of the program (the system does not start a
// screensaver in its own folder), else from the folder the setup program
// installed them into (the program itself goes where the system lists
// screensavers). The clip key comes from CHARVEIL_CLIP_KEY;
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
#include "app/schedule.h"
#include "clip/clip_key.h"
#include "platform/win32/photo_setup.h"
#include "platform/win32/saver_settings.h"
#include "platform/win32/settings_dialog.h"
#include "platform/win32/win32_preview_host.h"
#include "platform/win32/win32_screen_host.h"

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

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  const charveil::SaverCommand command = charveil::ParseSaverCommand(commandLine != nullptr ? commandLine : "");
  if (command.mode == charveil::SaverMode::Nothing) return 0;

  std::error_code error;
  charveil::ProgramSettings settings;
  const std::filesystem::path programFolder = ProgramFolder();
  const std::filesystem::path installed = charveil::platform::InstalledDataFolder();
  settings.directory = charveil::DataDirectory(
      std::filesystem::current_path(error),
      installed.empty() ? programFolder : charveil::DataDirectory(programFolder, installed));
  settings.clipKey = charveil::ClipKeyFromEnvironment();
  settings.showCommand = showCommand;
  const auto window = reinterpret_cast<HWND>(command.window);

  if (command.mode == charveil::SaverMode::Settings) {
    charveil::platform::RunSettingsDialog(instance, window != nullptr && IsWindow(window) ? window : nullptr);
    return 0;
  }
  const charveil::platform::SaverSettings saved = charveil::platform::LoadSaverSettings();
  settings.holdTicks =
      static_cast<std::int32_t>(charveil::platform::HoldSeconds(saved)) * charveil::PictureSchedule::kTicksPerSecond;
  settings.photos.fill = saved.photoFill;
  // Photos from the folder the settings name, converted by charveil-tool.exe beside the program.
  const charveil::platform::PhotoSetup photos(saved.photos, programFolder, CHARVEIL_VERSION, &settings, {}, installed);
  if (command.mode == charveil::SaverMode::Preview) {
    if (!IsWindow(window)) return 0;
    charveil::platform::Win32PreviewHost host(instance, window);
    charveil::RunScreensaver(host, settings);
    return 0;
  }

  // The show, as a screensaver, ends on any input (the preview above takes none).
  settings.endOnAnyInput = true;
  charveil::platform::Win32ScreenHost host(instance, saved.changeResolution);
  return charveil::RunScreensaver(host, settings);
}
