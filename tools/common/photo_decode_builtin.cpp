// Photos decoded with the tools' own PNG and JPEG readers, on the platforms
// without GdkPixbuf. The size is checked once the image is read.
#include "common/photo_decode.h"

#include "common/image.h"

namespace charveil::tools {

bool DecodePhoto(const std::string& path, const PhotoRequest& request, RgbaImage* image, std::string* error) {
  if (!ReadImage(path, image, error)) return false;
  return CheckPhotoSize(image->width, image->height, std::int64_t{image->width} * image->height, request, error);
}

}  // namespace charveil::tools
