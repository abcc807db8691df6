// The names a photo folder search leaves out.
#pragma once

#include <string_view>

namespace charveil {

// Files and folders alike: hidden names, and the thumbnail and recycle
// folders network storage keeps beside photos.
bool ScanSkipsName(std::string_view name);

}  // namespace charveil
