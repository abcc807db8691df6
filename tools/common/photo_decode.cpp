// What every photo decoder shares: the reduced size a conversion needs and
// the size checks.
#include "common/photo_decode.h"

#include <algorithm>

namespace charveil::tools {

double PhotoScaleNeeded(std::int32_t width, std::int32_t height, const PhotoRequest& request) {
  if (request.fitWidth <= 0 || request.fitHeight <= 0 || width <= 0 || height <= 0) return 1.0;
  const double boxWidth = request.fitWidth;
  const double boxHeight = request.fitHeight;
  // The orientation tag is read with the pixels, so the decode holds the
  // fit of the photo as stored and turned a quarter.
  const double asStored = std::min(boxWidth / width, boxHeight / height);
  const double turned = std::min(boxWidth / height, boxHeight / width);
  return std::min(1.0, std::max(asStored, turned));
}

bool CheckPhotoSize(std::int32_t width, std::int32_t height, std::int64_t decodedPixels, const PhotoRequest& request,
                    std::string* error) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
  if (width < 1 || height < 1) {
    *error = "the image is empty (" + size + ")";
    return false;
  }
  if (width < request.minSide || height < request.minSide) {
    *error = "smaller than " + std::to_string(request.minSide) + " pixels on a side (" + size + ")";
    return false;
  }
  if (decodedPixels > kPhotoMaxPixels) {
    *error = "over the size limit (" + size + "; at most " + std::to_string(kPhotoMaxPixels >> 20) +
             " megapixels are decoded)";
    return false;
  }
  return true;
}

}  // namespace charveil::tools
