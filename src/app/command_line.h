// The command line of the charveil program: the standalone show, or a saver drawing into a window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string_view>

namespace charveil {

struct CommandLine {
  // False: the standalone full-screen show. True: a saver in a window it is given.
  bool hack = false;
  // The window named by --window-id, if any.
  std::optional<unsigned long> windowId;
  std::optional<std::filesystem::path> directory;  // --dir
  bool integerScale = false;
  bool fixedScreen = false;  // --screen 1024x768
  bool photoFill = false;    // --photo-fill
  std::optional<std::filesystem::path> photos;  // --photos
  std::int32_t holdSeconds = 2;                 // --hold
  std::int32_t cacheMiB = 256;                  // --cache-size
};

// Parses the arguments. Returns the exit status when the program is to end at once: 0 after --help or
// --version (written to `out`), 1 after a usage error (the problem and the usage written to `err`).
// Single-dash long options (-root, -window-id ID), as screensaver daemons write them, are accepted.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, std::string_view version,
                                    CommandLine* commandLine, std::ostream& out, std::ostream& err);

// X resource ids have 29 bits; a larger number would be cut to another window's id.
constexpr unsigned long kLargestWindowId = 0x1FFFFFFF;

// A window id in hexadecimal ("0x2A00007", any case) or decimal; empty when it is neither, is 0 or is
// larger than kLargestWindowId.
std::optional<unsigned long> ParseWindowId(std::string_view text);

// The window a saver draws into: --window-id, else the XSCREENSAVER_WINDOW value (`environmentWindow`,
// may be null) when it is a window id, else 0 for the root window. A value that is set but is no window
// id is named in a warning on `err`.
unsigned long SaverWindow(const CommandLine& commandLine, const char* environmentWindow, std::ostream& err);

}  // namespace charveil
