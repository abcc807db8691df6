// SaverCommand: what the system asks of a screensaver through its command
// line (/s run, /p HWND preview, /c[:HWND] or nothing for settings, /a).
#pragma once

#include <cstdint>
#include <string_view>

namespace charveil {

enum class SaverMode : std::uint8_t {
  Show,      // /s, and every argument not listed here
  Preview,   // /p HWND: draw inside that window
  Settings,  // /c, /c:HWND, or no argument at all
  Nothing,   // /a (an old password request), or /p without a window
};

struct SaverCommand {
  SaverMode mode = SaverMode::Show;
  std::uintptr_t window = 0;  // the window of /p or /c, 0 when none was given
};

// Reads the first argument as "/x", "-x", "/x:N" or "/x N" in any letter
// case, N a decimal window handle.
SaverCommand ParseSaverCommand(std::string_view arguments);

}  // namespace charveil
