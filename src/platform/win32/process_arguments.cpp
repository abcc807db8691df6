// Quoting as the Windows command-line parsers undo it: backslashes are
// literal except in a run that ends at a quote, where each pair stands for
// one backslash and an odd one escapes the quote.
#include "platform/win32/process_arguments.h"

#include "imaging/path_text.h"

namespace charveil::platform {
namespace {

void AppendQuoted(const std::wstring& argument, std::wstring* line) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    *line += argument;
    return;
  }
  *line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote the run is doubled and the quote escaped; elsewhere it stands as it is.
    line->append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    *line += c;
  }
  // The closing quote follows: the run before it is doubled.
  line->append(backslashes * 2, L'\\');
  *line += L'"';
}

}  // namespace

std::wstring CommandLineFromArguments(const std::vector<std::string>& arguments) {
  std::wstring line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += L' ';
    AppendQuoted(PathFromUtf8(argument).wstring(), &line);
  }
  return line;
}

}  // namespace charveil::platform
