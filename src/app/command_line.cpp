// The charveil command line, on CLI11.
#include "app/command_line.h"

#include <CLI/CLI.hpp>

#include <array>
#include <charconv>
#include <string>
#include <vector>

namespace charveil {
namespace {

// Long options a daemon may write with one dash; CLI11 would read "-root" as the short options r, o, o, t.
constexpr std::array<std::string_view, 19> kLongOptions = {
    "help", "version", "window", "root", "window-id", "dir", "integer-scale", "photos", "hold", "cache-size",
    "screen", "photo-fill", "mono", "install", "noinstall", "visual", "fps", "no-fps", "pair",
};

// Adds the second dash only when the whole name before any "=" is in the table: "-root" becomes
// "--root" and "-hold=5" becomes "--hold=5". Arguments under three characters, those with two
// dashes already and unknown names come back unchanged.
std::string WithTwoDashes(std::string_view argument) {
  if (argument.size() < 3 || argument[0] != '-' || argument[1] == '-') return std::string(argument);
  // Without an "=" find returns npos, and npos - 1 still exceeds the length, so substr takes the
  // rest. In "-hold=5" the "=" is at 5, which leaves the 4 characters of "hold".
  const std::string_view name = argument.substr(1, argument.find('=') - 1);
  for (const std::string_view option : kLongOptions) {
    if (name == option) return "-" + std::string(argument);
  }
  return std::string(argument);
}

}  // namespace

// Accepts a whole number from 1 to kLargestWindowId and nothing around it. "0x1f" gives 31; a bare
// "0x" is too short for the prefix branch, is read as decimal, stops at the x and is refused.
std::optional<unsigned long> ParseWindowId(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars stops quietly at the first foreign character, so the end check is what refuses
  // "12ab"; a value too large for the type comes back through error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0 ||
      value > kLargestWindowId) {
    return std::nullopt;
  }
  return value;
}

// The option wins over the environment. Zero can stand for the root window because ParseWindowId
// never yields it. A bad environment value is only reported, while a bad --window-id ends
// ParseCommandLine with 1.
unsigned long SaverWindow(const CommandLine& commandLine, const char* environmentWindow, std::ostream& err) {
  if (commandLine.windowId) return *commandLine.windowId;
  if (environmentWindow == nullptr) return 0;
  if (const auto window = ParseWindowId(environmentWindow)) return *window;
  err << "charveil: XSCREENSAVER_WINDOW \"" << environmentWindow
      << "\" is not a window id (0x... or decimal, at most 29 bits); drawing into the root window\n";
  return 0;
}

// Returns an exit status when the program should stop, 0 after help or version and 1 after an
// error, and nullopt when it should go on. CLI11 writes some fields of commandLine directly while
// parsing, so after an error they may already have changed.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, std::string_view version,
                                    CommandLine* commandLine, std::ostream& out, std::ostream& err) {
  CLI::App app{
      "charveil: pictures made of coloured text characters, revealed cell by cell.\n"
      "Without --root or --window-id it runs full screen and Escape ends it; as a saver it draws into the\n"
      "window it is given until SIGTERM or the window's end. The data folder is --dir, else the current\n"
      "folder when it holds f001.fnt, else the installed one.\n"
      "Photos: --photos DIR shows the photos of DIR and its subfolders, converted in the background and\n"
      "cached in ${XDG_CACHE_HOME:-~/.cache}/charveil. Without it, the imageDirectory of ~/.xscreensaver\n"
      "when chooseRandomImages is True. The bundled pictures play until the first photo is ready.",
      "charveil"};
  app.set_version_flag("--version", std::string(version));
  bool standalone = false;
  bool root = false;
  std::string windowId;
  std::string directory;
  auto* window = app.add_flag("--window", standalone, "Run as the standalone full-screen program (the default)");
  auto* rootFlag = app.add_flag("--root", root, "Draw into the window in XSCREENSAVER_WINDOW, else the root window");
  auto* windowIdOption =
      app.add_option("--window-id", windowId, "Draw into the window ID (hexadecimal 0x... or decimal)")->type_name("ID");
  // --root and --window-id do not exclude each other; given both, SaverWindow takes the id.
  window->excludes(rootFlag)->excludes(windowIdOption);
  app.add_option("--dir", directory, "Read the font, the intro and the pictures from DIR (or a file in it)")
      ->type_name("DIR");
  std::string photos;
  app.add_option("--photos", photos, "Show the photos of DIR and its subfolders (DIR may be a photo in it)")
      ->type_name("DIR");
  app.add_option("--hold", commandLine->holdSeconds, "Keep each finished picture SECONDS on screen (default 2)")
      ->type_name("SECONDS")
      ->check(CLI::Range(1, 3600));
  app.add_option("--cache-size", commandLine->cacheMiB,
                 "Keep at most MiB of converted photos, the least recently shown going first (default 256)")
      ->type_name("MiB")
      ->check(CLI::Range(1, 1 << 20));
  app.add_flag("--integer-scale", commandLine->integerScale,
               "Enlarge the 1024x768 screen only by whole-number factors: crisp characters, wider black bands");
  std::string screen;
  app.add_option("--screen", screen,
                 "1024x768: draw the 1024x768 screen (full screen in that mode where the display has it) instead "
                 "of filling the display at its own size")
      ->type_name("WxH")
      ->check(CLI::IsMember({"1024x768"}));
  app.add_flag("--photo-fill", commandLine->photoFill,
               "Let each photo cover the screen, cut evenly at two sides, when at most a quarter of it is cut "
               "(else it is fitted inside, as without it)");
  // Options every stock saver takes; accepted and ignored.
  std::string ignored;
  // The empty group keeps these out of the help text. --visual is added apart from them because it
  // takes a value, which must be consumed with it.
  for (const char* flag : {"--mono", "--install", "--noinstall", "--fps", "--no-fps", "--pair"}) {
    app.add_flag(flag)->group("");
  }
  app.add_option("--visual", ignored)->group("");

  std::vector<std::string> arguments;
  // CLI11's parse of a vector expects the arguments in reverse order, hence the walk from the last
  // down to argv[1].
  for (int i = argc - 1; i >= 1; --i) arguments.push_back(WithTwoDashes(argv[i]));
  try {
    // Help and version requests arrive as exceptions derived from ParseError, so their handlers
    // must stand before the general one, or both would be reported as errors with status 1.
    app.parse(arguments);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::CallForVersion&) {
    out << "charveil " << version << "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    err << "charveil: " << e.what() << "\n\n" << app.help();
    return 1;
  }
  if (!windowId.empty()) {
    commandLine->windowId = ParseWindowId(windowId);
    if (!commandLine->windowId) {
      err << "charveil: --window-id: \"" << windowId
          << "\" is not a window id (0x... or decimal, from 1 to 0x1fffffff)\n\n" << app.help();
      return 1;
    }
  }
  commandLine->hack = root || commandLine->windowId.has_value();
  // IsMember lets a single value through, so any text here means the fixed screen.
  commandLine->fixedScreen = !screen.empty();
  if (!directory.empty()) commandLine->directory = directory;
  if (!photos.empty()) commandLine->photos = photos;
  return std::nullopt;
}

}  // namespace charveil
