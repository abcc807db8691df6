// ~ and ~user, from HOME and the password database.
#include "platform/posix/home_path.h"

#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace charveil::platform {
namespace {

// The home folder of the user named (the running user when `name` is empty); empty when unknown.
std::string PasswordHome(const std::string& name) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  const int error = name.empty() ? getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)
                                 : getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
  if (error != 0 || found == nullptr || found->pw_dir == nullptr) return {};
  return found->pw_dir;
}

}  // namespace

std::filesystem::path ExpandHome(std::string_view text, const char* home) {
  if (!text.starts_with('~')) return std::filesystem::path(text);
  const std::size_t slash = text.find('/');
  const std::string name(text.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
  const std::string folder =
      name.empty() && home != nullptr && *home != '\0' ? std::string(home) : PasswordHome(name);
  if (folder.empty()) return std::filesystem::path(text);
  if (slash == std::string_view::npos || slash + 1 == text.size()) return folder;
  return std::filesystem::path(folder) / text.substr(slash + 1);
}

}  // namespace charveil::platform
