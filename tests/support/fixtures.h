// Small helpers the tests share for making fixture files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace charveil::testing {

// A fresh, empty directory for one test, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFile(const std::string& path);

// Appends little-endian integers to a byte buffer.
void PutU8(std::vector<std::uint8_t>& out, std::uint8_t value);
void PutI16(std::vector<std::uint8_t>& out, std::int16_t value);
void PutI32(std::vector<std::uint8_t>& out, std::int32_t value);

// The JPEG stream with its baseline frame header rewritten to declare
// width x height; the scan data is left alone. Adds a test failure when the
// stream has no baseline frame header.
std::vector<std::uint8_t> WithJpegFrameSize(std::vector<std::uint8_t> stream, std::uint16_t width,
                                            std::uint16_t height);

}  // namespace charveil::testing
