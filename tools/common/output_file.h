// Writing a tool's output file in one piece.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace charveil::tools {

// Writes `bytes` to `path`, replacing it. On failure returns false with a
// one-line reason in *error.
bool WriteOutputFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, std::string* error);

}  // namespace charveil::tools
