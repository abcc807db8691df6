// The tool's picture writer: what it refuses to write.
#include "common/picture_file.h"

#include <gtest/gtest.h>

#include <string>

#include "support/picture_contents.h"

namespace charveil {
namespace {

TEST(PictureFile, WriterRefusesContentThatDoesNotFit) {
  for (const auto& [name, content] : testing::MisfitPictureContents()) {
    std::string error;
    EXPECT_TRUE(tools::BuildPictureFile(content, 90, &error).empty()) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
}

}  // namespace
}  // namespace charveil
