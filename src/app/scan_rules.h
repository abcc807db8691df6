// The names a photo folder search leaves out.
#pragma once

#include <cstddef>
#include <string_view>

namespace charveil {

// A search reads at most this many folder entries, files and folders alike,
// and says once that it stopped there.
inline constexpr std::size_t kScanMaxEntries = 200000;

// Files and folders alike: hidden names, and the thumbnail and recycle
// folders network storage keeps beside photos.
bool ScanSkipsName(std::string_view name);

}  // namespace charveil
