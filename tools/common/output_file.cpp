// Output files through C stdio, so a full disk shows up at fclose.
#include "common/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "imaging/binary_file.h"

namespace charveil::tools {

bool WriteOutputFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
  std::FILE* file = OpenFile(path, "wb");
  if (file == nullptr) {
    *error = std::string("cannot create the file: ") + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    *error = "cannot write the file";
    return false;
  }
  return true;
}

}  // namespace charveil::tools
