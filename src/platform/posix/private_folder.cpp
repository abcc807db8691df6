// PrivateFolder on mkdtemp; ProgramFolder from /proc/self/exe.
#include "platform/posix/private_folder.h"

#include <stdlib.h>

#include <string>
#include <system_error>

namespace charveil::platform {

// The constructor makes a uniquely named folder and keeps its path, which the destructor uses to
// delete the whole tree, ignoring errors; ProgramFolder separately resolves the link to the
// running executable.
PrivateFolder::PrivateFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base == '/' ? base : "/tmp") + "/charveil-XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` now holds the real name.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

PrivateFolder::~PrivateFolder() {
  if (path_.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

std::filesystem::path ProgramFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
}

}  // namespace charveil::platform
