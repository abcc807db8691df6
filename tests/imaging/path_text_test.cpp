// PrintablePath: what a terminal would obey is written out, the rest of the
// name is kept as it is.
#include "imaging/path_text.h"

#include <gtest/gtest.h>

namespace charveil {
namespace {

TEST(PrintablePath, EscapesControlsAndBrokenUtf8Only) {
  struct Case {
    std::string name;
    std::string printed;
    bool brokenUtf8 = false;  // a name only a byte-string file system holds: a Windows path cannot
  };
  const Case cases[] = {
      {"/photos/holiday 2024.jpg", "/photos/holiday 2024.jpg"},
      {"/photos/\xC3\xA9t\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8C\x85.jpg",
       "/photos/\xC3\xA9t\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8C\x85.jpg"},
      {"a\x1B]0;owned\x07" "b", "a\\x1B]0;owned\\x07b"},
      {"line\nbreak\r\ttab", "line\\x0Abreak\\x0D\\x09tab"},
      {"del\x7F", "del\\x7F"},
      {"c1 \xC2\x9B" "31m", "c1 \\xC2\\x9B31m"},      // U+009B, the one-character CSI
      {"nbsp \xC2\xA0", "nbsp \xC2\xA0"},             // U+00A0 is printable
      {"stray \x9B" "31m", "stray \\x9B31m", true},  // CSI as a lone byte
      {"overlong \xC0\x9B", "overlong \\xC0\\x9B", true},
      {"overlong3 \xE0\x82\x9B", "overlong3 \\xE0\\x82\\x9B", true},
      {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80", true},
      {"cut \xE6\x97", "cut \\xE6\\x97", true},
      {"", ""},
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    if (c.brokenUtf8) continue;
#endif
    EXPECT_EQ(PrintablePath(PathFromUtf8(c.name)), c.printed) << c.printed;
  }
}

}  // namespace
}  // namespace charveil
