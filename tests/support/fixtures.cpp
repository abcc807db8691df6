/*
 * Makes the files and byte buffers that tests feed to the code under test. TempDir creates its
 * directory when constructed and deletes the whole tree when destroyed, so paths from it are good
 * only while the object lives. The file helpers move raw bytes, the Put functions extend a buffer
 * the caller owns, and the JPEG helper patches a copy of a finished stream.
 */
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "common/little_endian.h"

namespace charveil::testing {

TempDir::TempDir() {
  std::random_device seed;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "test";
  // Names of parameterized tests contain slashes, which would otherwise make nested directories.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  // The random number keeps two runs of the same test apart.
  path_ = std::filesystem::temp_directory_path() / ("charveil-" + name + "-" + std::to_string(seed()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // With an error code the removal does not throw on a file system error; an exception leaving a
  // destructor would end the program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PutU8(std::vector<std::uint8_t>& out, std::uint8_t value) { out.push_back(value); }

void PutI16(std::vector<std::uint8_t>& out, std::int16_t value) { tools::AppendLittle16(out, value); }

void PutI32(std::vector<std::uint8_t>& out, std::int32_t value) { tools::AppendLittle32(out, value); }

std::vector<std::uint8_t> WithJpegFrameSize(std::vector<std::uint8_t> stream, std::uint16_t width,
                                            std::uint16_t height) {
  // The bound keeps i + 8 inside the stream. Past the two marker bytes come a two-byte length and
  // one precision byte, so height starts at i + 5 and width at i + 7, high byte first: width 300
  // is stored as 1, 44.
  for (std::size_t i = 0; i + 9 < stream.size(); ++i) {
    if (stream[i] == 0xFF && stream[i + 1] == 0xC0) {
      stream[i + 5] = static_cast<std::uint8_t>(height >> 8);
      stream[i + 6] = static_cast<std::uint8_t>(height & 0xFF);
      stream[i + 7] = static_cast<std::uint8_t>(width >> 8);
      stream[i + 8] = static_cast<std::uint8_t>(width & 0xFF);
      return stream;
    }
  }
  ADD_FAILURE() << "no baseline frame header";
  return stream;
}

}  // namespace charveil::testing
