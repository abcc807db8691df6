// Paths as UTF-8 text and back: the one encoding the system's strings carry
// names in (command lines, messages), whatever the platform's own.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace charveil {

// On Windows a std::string given to std::filesystem::path is read in the
// ANSI code page, where most names cannot be written; UTF-8 holds them all.
inline std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The path as UTF-8 fit to print on a terminal: control characters (C0, DEL
// and C1, which a terminal would obey as escape sequences) and bytes that
// are no UTF-8 written as \xHH.
std::string PrintablePath(const std::filesystem::path& path);

}  // namespace charveil
