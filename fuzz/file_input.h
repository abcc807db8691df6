// A fuzz input as a file, for the loaders that read from a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace charveil::fuzzing {

// Holds the input in an anonymous in-memory file and names it by a
// /proc/self/fd path; the file goes when the object does.
class FileInput {
 public:
  FileInput(const std::uint8_t* data, std::size_t size);
  ~FileInput();
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;
  const char* path() const { return path_.c_str(); }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace charveil::fuzzing
