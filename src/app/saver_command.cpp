// The screensaver command line.
#include "app/saver_command.h"

#include <cctype>
#include <charconv>

namespace charveil {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  return text;
}

// The decimal number at the start of `text` (after ':' or blanks), 0 when
// there is none or it does not fit.
std::uintptr_t WindowNumber(std::string_view text) {
  // At most one colon is dropped, then blanks, so ":12", " 12" and ": 12" all give 12.
  if (!text.empty() && text.front() == ':') text.remove_prefix(1);
  text = TrimLeft(text);
  std::uintptr_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must end at the end of the text or at a blank: "12 x" gives 12, but "12x" and
  // "0x1A" give 0. The end test comes first so that `*end` is never read past the text.
  if (error != std::errc() || (end != text.data() + text.size() && !IsSpace(*end))) return 0;
  return value;
}

}  // namespace

SaverCommand ParseSaverCommand(std::string_view arguments) {
  arguments = TrimLeft(arguments);
  if (arguments.empty()) return {SaverMode::Settings, 0};
  // The length test protects the read of arguments[1] below; a lone "/" runs the show.
  if (arguments.size() < 2 || (arguments[0] != '/' && arguments[0] != '-')) return {SaverMode::Show, 0};
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(arguments[1])));
  const std::string_view rest = arguments.substr(2);
  // The letter must stand alone, so "/preview" is not taken for /p and runs the show.
  if (!rest.empty() && rest.front() != ':' && !IsSpace(rest.front())) return {SaverMode::Show, 0};
  switch (letter) {
    case 's':
      return {SaverMode::Show, 0};
    case 'p': {
      const std::uintptr_t window = WindowNumber(rest);
      // Zero doubles as "no window", so "/p 0" and "/p abc" both end in Nothing.
      return window != 0 ? SaverCommand{SaverMode::Preview, window} : SaverCommand{SaverMode::Nothing, 0};
    }
    case 'c':
      return {SaverMode::Settings, WindowNumber(rest)};
    case 'a':
      return {SaverMode::Nothing, 0};
    default:
      return {SaverMode::Show, 0};
  }
}

}  // namespace charveil
