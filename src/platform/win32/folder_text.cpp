// The photo folder's text as the settings dialog keeps it: trimmed and unquoted with the string calls,
// expanded with ExpandEnvironmentStringsW.
#include "platform/win32/folder_text.h"

#include <windows.h>

#include <vector>

namespace charveil::platform {
namespace {

constexpr std::wstring_view kBlanks = L" \t\r\n";

std::wstring_view Trimmed(std::wstring_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::wstring_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

std::wstring NormalizedFolderText(std::wstring_view typed) {
  std::wstring_view name = Trimmed(typed);
  if (name.size() >= 2 && name.front() == L'"' && name.back() == L'"') name = Trimmed(name.substr(1, name.size() - 2));
  const std::wstring unexpanded(name);
  const DWORD needed = ExpandEnvironmentStringsW(unexpanded.c_str(), nullptr, 0);
  if (needed == 0) return unexpanded;
  std::vector<wchar_t> expanded(needed, L'\0');
  if (ExpandEnvironmentStringsW(unexpanded.c_str(), expanded.data(), needed) == 0) return unexpanded;
  return expanded.data();
}

}  // namespace charveil::platform
