// Which input ends the show: keys and clicks at once, the pointer only once it really moved from where
// it was first seen, and a display mode change starting that over.
#include "platform/win32/input_dismissal.h"

#include <gtest/gtest.h>

namespace charveil::platform {
namespace {

TEST(InputDismissal, KeysAndClicksEndTheShow) {
  for (const UINT message : {WM_KEYDOWN, WM_SYSKEYDOWN, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN,
                             WM_XBUTTONDOWN}) {
    InputDismissal dismissal;
    EXPECT_TRUE(dismissal.Ends(message, {0, 0})) << message;
  }
  InputDismissal dismissal;
  for (const UINT message : {WM_KEYUP, WM_CHAR, WM_LBUTTONUP, WM_PAINT, WM_TIMER}) {
    EXPECT_FALSE(dismissal.Ends(message, {0, 0})) << message;
  }
}

TEST(InputDismissal, OnlyAMovementBeyondTheSlackEndsTheShow) {
  struct Case {
    POINT to;
    bool ends;
  };
  const POINT start{500, 300};
  const LONG k = InputDismissal::kSlack;
  for (const Case& c : {Case{{501, 300}, false}, Case{{500, 299}, false}, Case{{500 + k, 300 - k}, false},
                        Case{{500 + k + 1, 300}, true}, Case{{500, 300 - k - 1}, true}, Case{{520, 300}, true},
                        Case{{0, 0}, true}}) {
    InputDismissal dismissal;
    // The first movement, wherever it is, only says where the pointer is.
    EXPECT_FALSE(dismissal.Ends(WM_MOUSEMOVE, start));
    EXPECT_EQ(dismissal.Ends(WM_MOUSEMOVE, c.to), c.ends) << c.to.x << "," << c.to.y;
  }
  // Small steps count from the start, not from the last place.
  InputDismissal dismissal;
  dismissal.Ends(WM_MOUSEMOVE, start);
  bool ended = false;
  for (LONG x = start.x; x <= start.x + 2 * k && !ended; ++x) ended = dismissal.Ends(WM_MOUSEMOVE, {x, start.y});
  EXPECT_TRUE(ended);
}

TEST(InputDismissal, AModeChangeMakesTheNextMovementTheFirst) {
  InputDismissal dismissal;
  EXPECT_FALSE(dismissal.Ends(WM_MOUSEMOVE, {960, 540}));
  EXPECT_FALSE(dismissal.Ends(WM_DISPLAYCHANGE, {0, 0}));
  EXPECT_FALSE(dismissal.Ends(WM_MOUSEMOVE, {512, 384}));
  EXPECT_FALSE(dismissal.Ends(WM_MOUSEMOVE, {513, 384}));
  EXPECT_TRUE(dismissal.Ends(WM_MOUSEMOVE, {532, 384}));
}

}  // namespace
}  // namespace charveil::platform
