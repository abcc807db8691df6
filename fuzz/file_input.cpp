/*
 * Copies the input into an in-memory file, whose path is valid only while the descriptor is open.
 */
#include "file_input.h"

#include <sys/mman.h>
#include <unistd.h>

namespace charveil::fuzzing {

FileInput::FileInput(const std::uint8_t* data, std::size_t size) {
  fd_ = memfd_create("fuzz-input", 0);
  std::size_t done = 0;
  while (fd_ >= 0 && done < size) {
    // May write only part, so the loop goes on from done.
    const ssize_t n = write(fd_, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

FileInput::~FileInput() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace charveil::fuzzing
