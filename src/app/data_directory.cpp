// DataDirectory: the current folder when it holds a show, else the installed one.
#include "app/data_directory.h"

#include <system_error>

namespace charveil {

std::filesystem::path DataDirectory(const std::filesystem::path& current, const std::filesystem::path& fallback) {
  std::error_code error;
  return std::filesystem::is_regular_file(current / "f001.fnt", error) ? current : fallback;
}

}  // namespace charveil
