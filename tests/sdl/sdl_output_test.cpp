#include "platform/sdl/sdl_output.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace charveil::platform {
namespace {

// A top-down B,G,R frame, black but for the pixels painted on it.
struct Picture {
  std::int32_t width, height;
  std::vector<std::uint8_t> bytes;
  Picture(std::int32_t w, std::int32_t h) : width(w), height(h), bytes(std::size_t(w) * h * 3, 0) {}
  void Paint(std::int32_t x, std::int32_t y, std::uint32_t rgb) {
    std::uint8_t* pixel = &bytes[(std::size_t(y) * width + x) * 3];
    pixel[0] = rgb & 0xFF;
    pixel[1] = (rgb >> 8) & 0xFF;
    pixel[2] = (rgb >> 16) & 0xFF;
  }
  Frame At(std::int32_t x, std::int32_t y, std::span<const PixelRect> changed = {}) const {
    return {bytes.data(), std::ptrdiff_t{width} * 3, width, height, x, y, changed, {}};
  }
};

// Surface pixels that are not black, as (x, y, 0xRRGGBB), row by row.
using LitPixels = std::vector<std::array<std::uint32_t, 3>>;

// An output on a hidden window of SDL's dummy video driver, whose surface holds 32-bit pixels
// (0x00RRGGBB) and whose one display mode is 1024 x 768.
class SdlOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  void TearDown() override {
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  // A new window and output, in place of the last.
  SdlOutput& Open(std::int32_t width, std::int32_t height, bool integerScale = false) {
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    EXPECT_NE(window_, nullptr) << SDL_GetError();
    output_.emplace(integerScale);
    output_->UseWindow(window_);
    return *output_;
  }

  std::uint32_t Pixel(std::int32_t x, std::int32_t y) const {
    const SDL_Surface* surface = SDL_GetWindowSurface(window_);
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, static_cast<const std::uint8_t*>(surface->pixels) + std::ptrdiff_t{y} * surface->pitch + x * 4,
                sizeof pixel);
    return pixel & 0xFFFFFF;
  }

  LitPixels Lit() const {
    const SDL_Surface* surface = SDL_GetWindowSurface(window_);
    LitPixels lit;
    for (std::int32_t y = 0; y < surface->h; ++y) {
      for (std::int32_t x = 0; x < surface->w; ++x) {
        if (const std::uint32_t pixel = Pixel(x, y); pixel != 0) {
          lit.push_back({static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), pixel});
        }
      }
    }
    return lit;
  }

  SDL_Window* window_ = nullptr;
  std::optional<SdlOutput> output_;
};

// In a window the frame lands at its place, pixel for pixel, clipped to the surface.
TEST_F(SdlOutputTest, FramesInAWindowLandAtTheirPlaceClipped) {
  SdlOutput& output = Open(40, 30);
  Picture picture(4, 3);
  picture.Paint(0, 0, 0xFF0000);
  picture.Paint(3, 2, 0x00FF00);
  ASSERT_TRUE(output.Present(picture.At(10, 20)));
  EXPECT_EQ(Lit(), (LitPixels{{10, 20, 0xFF0000}, {13, 22, 0x00FF00}}));
  EXPECT_EQ(output.FramePosition(13, 22), PositionWord(13, 22));

  // Hanging over the top-left corner: only the green pixel is left on the surface. Drawn after a
  // clear, as a frame moved elsewhere would be.
  ASSERT_TRUE(output.Clear());
  ASSERT_TRUE(output.Present(picture.At(-3, -2)));
  EXPECT_EQ(Lit(), (LitPixels{{0, 0, 0x00FF00}}));
  EXPECT_EQ(output.presentCount(), 2);
}

// Once the window shows a frame only its changed parts go out; after the window lost what it showed
// (a clear, an uncovering, a resize) the whole of the next one does.
TEST_F(SdlOutputTest, OnlyChangedPartsGoOutUntilTheWindowLosesItsContent) {
  const struct {
    const char* name;
    void (*lose)(SdlOutput&);
  } cases[] = {
      {"cleared", [](SdlOutput& output) { ASSERT_TRUE(output.Clear()); }},
      {"lost its content", [](SdlOutput& output) { output.WindowLostContent(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SdlOutput& output = Open(16, 12);
    Picture picture(16, 12);
    ASSERT_TRUE(output.Present(picture.At(0, 0)));

    picture.Paint(1, 1, 0x0000FF);
    picture.Paint(5, 5, 0xFFFFFF);
    const PixelRect changed[] = {{5, 5, 1, 1}};
    ASSERT_TRUE(output.Present(picture.At(0, 0)));
    EXPECT_EQ(Lit(), LitPixels{});
    ASSERT_TRUE(output.Present(picture.At(0, 0, changed)));
    EXPECT_EQ(Lit(), (LitPixels{{5, 5, 0xFFFFFF}}));

    c.lose(output);
    ASSERT_TRUE(output.Present(picture.At(0, 0)));
    EXPECT_EQ(Lit(), (LitPixels{{1, 1, 0x0000FF}, {5, 5, 0xFFFFFF}}));
  }
}

// Full screen in a mode the display does not offer: the desktop's 1024 x 768 with the screen fitted,
// black around it; the mouse is mapped back to screen pixels, rounding down, so that a point left of
// or above the screen stays negative.
TEST_F(SdlOutputTest, AModeTheDisplayLacksIsFittedIntoTheDesktopsMode) {
  const struct {
    bool integerScale;
    PixelRect target;  // where the 320 x 240 screen lands
    std::int32_t windowX, windowY;
    std::int32_t screenX, screenY;
  } cases[] = {
      {true, {32, 24, 960, 720}, 32, 24, 0, 0},
      {true, {32, 24, 960, 720}, 31, 23, -1, -1},
      {true, {32, 24, 960, 720}, 0, 0, -11, -8},
      {true, {32, 24, 960, 720}, 991, 743, 319, 239},
      {false, {0, 0, 1024, 768}, 0, 0, 0, 0},
      {false, {0, 0, 1024, 768}, 1023, 767, 319, 239},
      {false, {0, 0, 1024, 768}, 512, 384, 160, 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "integer " << c.integerScale << " at " << c.windowX << "," << c.windowY);
    SdlOutput& output = Open(64, 48, c.integerScale);
    ASSERT_TRUE(output.SetMode({320, 240, 24}));
    Picture picture(320, 240);
    for (std::int32_t y = 0; y < 240; ++y) {
      for (std::int32_t x = 0; x < 320; ++x) picture.Paint(x, y, 0x808080);
    }
    // A fitted screen is drawn from its own copy, which only the changed parts reach.
    const PixelRect whole[] = {{0, 0, 320, 240}};
    ASSERT_TRUE(output.Present(picture.At(0, 0, whole)));
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    ASSERT_EQ(surface->w, 1024);
    ASSERT_EQ(surface->h, 768);
    // What covered the window left its traces everywhere; uncovered, the screen is shown again from what
    // was presented, and the border blackened.
    SDL_FillRect(surface, nullptr, 0xFFFFFF);
    output.WindowLostContent();
    ASSERT_TRUE(output.Present(picture.At(0, 0)));
    const PixelRect& t = c.target;
    EXPECT_EQ(Pixel(t.x, t.y), 0x808080u);
    EXPECT_EQ(Pixel(t.x + t.width - 1, t.y + t.height - 1), 0x808080u);
    if (t.x > 0) {
      EXPECT_EQ(Pixel(t.x - 1, t.y), 0u);
      EXPECT_EQ(Pixel(t.x + t.width, t.y + t.height - 1), 0u);
      EXPECT_EQ(Pixel(t.x, t.y - 1), 0u);
      EXPECT_EQ(Pixel(t.x, t.y + t.height), 0u);
    }
    EXPECT_EQ(output.FramePosition(c.windowX, c.windowY), PositionWord(c.screenX, c.screenY));
  }
}

// In the desktop's own mode the screen is enlarged by the mode's scale, centred: the surface is the literal
// enlargement (every screen pixel a scale x scale block, black around), after a whole frame and after
// changed parts alike.
TEST_F(SdlOutputTest, AtTheDesktopsOwnModeTheScreenIsEnlargedByItsScaleAndCentred) {
  SdlOutput& output = Open(64, 48);
  std::int32_t width = 0;
  std::int32_t height = 0;
  ASSERT_TRUE(output.DisplaySize(&width, &height));
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 768);
  constexpr std::int32_t kScale = 3;
  constexpr std::int32_t kLeft = (1024 - 336 * kScale) / 2;
  constexpr std::int32_t kTop = (768 - 240 * kScale) / 2;
  ASSERT_TRUE(output.SetMode({336, 240, 0, kScale}));
  Picture picture(336, 240);
  for (std::int32_t y = 0; y < 240; ++y) {
    for (std::int32_t x = 0; x < 336; ++x) picture.Paint(x, y, 0x010203u * static_cast<std::uint32_t>(x + 7 * y) + 1);
  }
  const auto matches = [&]() -> ::testing::AssertionResult {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface->w != 1024 || surface->h != 768) return ::testing::AssertionFailure() << "not the desktop's size";
    for (std::int32_t y = 0; y < 768; ++y) {
      for (std::int32_t x = 0; x < 1024; ++x) {
        const std::int32_t fx = (x - kLeft) / kScale;
        const std::int32_t fy = (y - kTop) / kScale;
        const bool inside = x >= kLeft && y >= kTop && fx < 336 && fy < 240;
        std::uint32_t want = 0;
        if (inside) {
          const std::uint8_t* p = &picture.bytes[(std::size_t(fy) * 336 + fx) * 3];
          want = std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
        }
        if (Pixel(x, y) != want) return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ")";
      }
    }
    return ::testing::AssertionSuccess();
  };
  ASSERT_TRUE(output.Present(picture.At(0, 0)));
  EXPECT_TRUE(matches());
  for (std::int32_t y = 100; y < 130; ++y) {
    for (std::int32_t x = 300; x < 336; ++x) picture.Paint(x, y, 0xFFEEDD);
  }
  const PixelRect changed[] = {{300, 100, 36, 30}};
  ASSERT_TRUE(output.Present(picture.At(0, 0, changed)));
  EXPECT_TRUE(matches());
  EXPECT_EQ(output.FramePosition(kLeft + 5 * kScale + 2, kTop + 9 * kScale), PositionWord(5, 9));
}

// Without a window (none yet, or it is gone) nothing is taken, cleared or drawn, and nothing counted.
TEST_F(SdlOutputTest, WithoutAWindowNothingIsDrawn) {
  SdlOutput& output = Open(16, 12);
  ASSERT_TRUE(output.Present(Picture(4, 4).At(0, 0)));
  output.UseWindow(nullptr);
  EXPECT_FALSE(output.SetMode({16, 12, 24}));
  EXPECT_FALSE(output.Clear());
  EXPECT_FALSE(output.Present(Picture(4, 4).At(0, 0)));
  EXPECT_EQ(output.presentCount(), 1);
}

}  // namespace
}  // namespace charveil::platform
