// DataDirectory: where the show reads its data files when no folder is named.
#pragma once

#include <filesystem>

namespace charveil {

// `current` when it holds the font file "f001.fnt", else `fallback`.
std::filesystem::path DataDirectory(const std::filesystem::path& current, const std::filesystem::path& fallback);

}  // namespace charveil
