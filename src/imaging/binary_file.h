// Little-endian numbers from bytes and from binary files, and the owner that
// closes a C file: what every reader of the system's file formats shares.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

namespace charveil {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

inline OwnedFile OpenForReading(const char* path) { return OwnedFile(std::fopen(path, "rb")); }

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
