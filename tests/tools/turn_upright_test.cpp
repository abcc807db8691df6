// TurnUpright, which turns a photo's pixels when a decoder's own turning
// fails: each EXIF orientation of a 3 x 2 photo, against the upright
// arrangement written out by hand.
#include <gtest/gtest.h>

#include <string>

#include "common/photo_decode.h"

namespace charveil::tools {
namespace {

// A photo whose pixels are the letters of `rows` (one string a row) in red.
RgbaImage Letters(const std::vector<std::string>& rows) {
  RgbaImage image;
  image.height = static_cast<std::int32_t>(rows.size());
  image.width = static_cast<std::int32_t>(rows.front().size());
  for (const std::string& row : rows) {
    for (const char letter : row) image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(letter), 0, 0, 255});
  }
  return image;
}

TEST(TurnUpright, EveryOrientationComesOutUpright) {
  // Stored as "abc" over "def"; what a viewer shows for each tag.
  const struct {
    int orientation;
    std::vector<std::string> upright;
  } cases[] = {
      {1, {"abc", "def"}},        {2, {"cba", "fed"}},        {3, {"fed", "cba"}},
      {4, {"def", "abc"}},        {5, {"ad", "be", "cf"}},    {6, {"da", "eb", "fc"}},
      {7, {"fc", "eb", "da"}},    {8, {"cf", "be", "ad"}},    {0, {"abc", "def"}},
      {9, {"abc", "def"}},
  };
  for (const auto& c : cases) {
    RgbaImage image = Letters({"abc", "def"});
    TurnUpright(c.orientation, &image);
    const RgbaImage wanted = Letters(c.upright);
    EXPECT_EQ(image.width, wanted.width) << "orientation " << c.orientation;
    EXPECT_EQ(image.height, wanted.height) << "orientation " << c.orientation;
    EXPECT_EQ(image.rgba, wanted.rgba) << "orientation " << c.orientation;
  }
}

}  // namespace
}  // namespace charveil::tools
