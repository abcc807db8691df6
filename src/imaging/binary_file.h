// Little-endian numbers from bytes and from binary files, the one way files
// are opened, and the owner that closes a C file: what every reader of the
// system's file formats (and every writer of the tools) shares.
#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace charveil {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens a file with an fopen mode of plain ASCII letters ("rb", "wb"). On
// Windows the name goes through the wide-character call: the narrow one
// takes the ANSI code page, in which many names cannot be written.
inline std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  wchar_t wideMode[8] = {};
  for (std::size_t i = 0; i + 1 < sizeof wideMode / sizeof wideMode[0] && mode[i] != '\0'; ++i) {
    wideMode[i] = static_cast<wchar_t>(mode[i]);
  }
  return _wfopen(path.c_str(), wideMode);
#else
  return std::fopen(path.c_str(), mode);
#endif
}

// Opens a regular file for reading. Anything else is refused without waiting: a FIFO would block the
// open until a writer came, a device or a folder is no data file. On failure `problem` (when given)
// receives why: the system's text for the error, or "not a regular file".
inline OwnedFile OpenForReading(const std::filesystem::path& path, std::string* problem = nullptr) {
#ifdef _WIN32
  OwnedFile file(OpenFile(path, "rb"));
  if (file == nullptr && problem != nullptr) *problem = std::strerror(errno);
  return file;
#else
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (problem != nullptr) *problem = std::strerror(errno);
    return nullptr;
  }
  struct stat info {};
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  std::FILE* file = regular && fcntl(fd, F_SETFL, O_RDONLY) == 0 ? fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    if (problem != nullptr) *problem = regular ? std::strerror(errno) : "not a regular file";
    close(fd);
  }
  return OwnedFile(file);
#endif
}

// The size of an open file in bytes (64-bit on every platform), leaving the
// position at the start; -1 when it cannot be found.
inline std::int64_t FileSize(std::FILE* file) {
#ifdef _WIN32
  if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
  const std::int64_t size = _ftelli64(file);
  if (_fseeki64(file, 0, SEEK_SET) != 0) return -1;
#else
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  const std::int64_t size = ftello(file);
  if (fseeko(file, 0, SEEK_SET) != 0) return -1;
#endif
  return size;
}

inline std::uint16_t LoadLittle16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t LoadLittle32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Reads one field of the file's width straight into *value; false on a short
// read, which leaves *value as it was.
inline bool ReadLittle(std::FILE* file, std::uint8_t* value) { return std::fread(value, 1, 1, file) == 1; }

inline bool ReadLittle(std::FILE* file, std::int16_t* value) {
  std::uint8_t bytes[2];
  if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return false;
  *value = static_cast<std::int16_t>(LoadLittle16(bytes));
  return true;
}

inline bool ReadLittle(std::FILE* file, std::int32_t* value) {
  std::uint8_t bytes[4];
  if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return false;
  *value = static_cast<std::int32_t>(LoadLittle32(bytes));
  return true;
}

}  // namespace charveil
