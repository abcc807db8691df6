/*
 * Exercises the bitmap handle and the pixel store behind it: memory layout, allocation, colour
 * key, sharing and damage. A handle carries its own key, offsets and fill colour, while pixels,
 * alpha plane, size and damage live in the store that copies share. Copying a handle raises the
 * store's share count and deleting one lowers it, and the pixels stay readable through the handles
 * that remain. Most layout checks rest on rows being stored bottom-up, three bytes per pixel, in
 * blue, green, red order.
 */
#include "imaging/bitmap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace charveil {
namespace {

TEST(Bitmap, DefaultHandleIsEmptyWithDefaults) {
  OBitmap b;
  EXPECT_EQ(b.fillColor, 0xFFFFFFu);
  EXPECT_EQ(b.colorKey, -1);
  EXPECT_EQ(b.offsetX, 0);
  EXPECT_EQ(b.offsetY, 0);
  EXPECT_EQ(b.frameAction, 0);
  EXPECT_EQ(b.frameActionArg1, 0);
  EXPECT_EQ(b.frameActionArg2, 0);
  ASSERT_NE(b.store, nullptr);
  EXPECT_EQ(b.store->pixels, nullptr);
  EXPECT_EQ(b.store->dib, nullptr);
  EXPECT_EQ(b.store->alphaPlane, nullptr);
  EXPECT_EQ(b.store->width, 0);
  EXPECT_EQ(b.store->height, 0);
  // The count is of handles beyond the first, so a store with a single owner stands at 0.
  EXPECT_EQ(b.store->shareCount, 0);
  EXPECT_EQ(b.Pixels(), nullptr);
}

// A row of width 1 has 3 bytes and takes 4, width 5 has 15 and takes 16, while 1024 pixels make
// 3072 bytes, already a multiple of four.
TEST(Bitmap, StrideRoundsThreeBytesPerPixelUpToFour) {
  struct Case {
    std::int32_t width, stride;
  };
  for (const Case c : {Case{1, 4}, Case{2, 8}, Case{3, 12}, Case{4, 12}, Case{5, 16}, Case{1024, 3072}}) {
    EXPECT_EQ(StrideFor(c.width), c.stride) << "width " << c.width;
    OBitmap b;
    ASSERT_TRUE(b.Allocate(c.width, 2, -1));
    EXPECT_EQ(b.store->stride, c.stride);
  }
}

TEST(Bitmap, RowRuleInBothOrders) {
  std::uint8_t memory[64];
  // 3 x 2 surface, stride 12: bottom-up puts row 0 at memory row 1.
  EXPECT_EQ(RowAddress(memory, 12, 2, 0, true), memory + 12);
  // Bottom-up, image row y sits at memory row height - 1 - y, so the last image row is the first
  // in memory.
  EXPECT_EQ(RowAddress(memory, 12, 2, 1, true), memory);
  EXPECT_EQ(RowAddress(memory, 12, 2, 0, false), memory);
  EXPECT_EQ(RowAddress(memory, 12, 2, 1, false), memory + 12);
  // Moving down one image row moves back one stride in bottom-up memory, hence the negative step.
  EXPECT_EQ(RowStep(12, true), -12);
  EXPECT_EQ(RowStep(12, false), 12);
  // A plane uses the width as its row length.
  EXPECT_EQ(RowAddress(memory, 3, 2, 0, true), memory + 3);
}

// The colour -1 means the handle's current fill colour, white by default. Of each 12-byte row 9
// bytes are image and 3 padding, and the section holds one row more than the height, starting here
// at byte 2 * 12 = 24.
TEST(Bitmap, AllocateFillsImageRowsAndLeavesPaddingAndSpareRow) {
  OBitmap b;
  ASSERT_TRUE(b.Allocate(3, 2, -1));
  EXPECT_EQ(b.store->stride, 12);
  EXPECT_EQ(b.Row(0), b.store->pixels + 12);
  const std::uint8_t* p = b.store->pixels;
  for (int row = 0; row < 2; ++row) {
    for (int i = 0; i < 9; ++i) EXPECT_EQ(p[row * 12 + i], 0xFF);
    for (int i = 9; i < 12; ++i) EXPECT_EQ(p[row * 12 + i], 0) << "padding";
  }
  for (int i = 0; i < 12; ++i) EXPECT_EQ(p[24 + i], 0) << "spare row";
}

TEST(Bitmap, AllocateWithColourWritesBlueGreenRedAndRemembersIt) {
  OBitmap b;
  ASSERT_TRUE(b.Allocate(4, 1, 0x123456));
  EXPECT_EQ(b.fillColor, 0x123456u);
  const std::uint8_t* row = b.Row(0);
  EXPECT_EQ(row[0], 0x56);
  EXPECT_EQ(row[1], 0x34);
  EXPECT_EQ(row[2], 0x12);
  // With -1 the second allocation reuses the colour remembered from the first. Pixel 3 starts at
  // byte 9, so bytes 9 and 11 are its blue and red.
  ASSERT_TRUE(b.Allocate(4, 1, -1));
  EXPECT_EQ(b.Row(0)[9], 0x56);
  EXPECT_EQ(b.Row(0)[11], 0x12);
}

TEST(Bitmap, BackBufferSize) {
  OBitmap b;
  ASSERT_TRUE(b.Allocate(1024, 768, 0));
  EXPECT_EQ(b.store->stride, 3072);
  for (int y : {0, 383, 767}) {
    const std::uint8_t* row = b.Row(y);
    for (int i = 0; i < 3072; ++i) ASSERT_EQ(row[i], 0);
  }
}

TEST(Bitmap, SizedConstructionIsWhite) {
  OBitmap b(2, 2);
  ASSERT_NE(b.store->pixels, nullptr);
  EXPECT_EQ(b.Row(1)[5], 0xFF);
}

TEST(Bitmap, FailedAllocateLeavesAnEmptyHandle) {
  // 1431655766 pixels make a stride that wraps to 4 in 32 bits.
  for (auto [w, h] : {std::pair{0, 5}, std::pair{-1, 5}, std::pair{5, -1}, std::pair{1431655766, 1},
                      std::pair{INT32_MAX, 1}}) {
    // The handle starts out with valid pixels, so the checks also show that a failed Allocate
    // gives up the old surface instead of keeping it.
    OBitmap b(2, 2);
    EXPECT_FALSE(b.Allocate(w, h, -1));
    EXPECT_EQ(b.store->pixels, nullptr);
    EXPECT_EQ(b.store->dib, nullptr);
    EXPECT_EQ(b.width(), 0);
    EXPECT_EQ(b.height(), 0);
    // Both calls must cope with a store that has no pixels and no plane.
    b.Fill();
    b.FreeAlphaPlane();
    EXPECT_EQ(b.Pixels(), nullptr);
  }
}

TEST(Bitmap, ColorKeyFromTopLeftPixelOrAsGiven) {
  OBitmap b;
  ASSERT_TRUE(b.Allocate(2, 2, 0));
  std::uint8_t* topLeft = b.Row(0);
  topLeft[0] = 0x10;
  topLeft[1] = 0x20;
  topLeft[2] = 0x30;
  // The value -1 asks for the top-left pixel's colour; its bytes 10 20 30 in blue, green, red
  // order become the key 0x302010.
  b.SetColorKey(-1);
  EXPECT_EQ(b.colorKey, 0x30 << 16 | 0x20 << 8 | 0x10);
  // Under bottom-up rows the top-left pixel is the first of memory row 1.
  EXPECT_EQ(topLeft, b.store->pixels + b.store->stride);
  b.SetColorKey(0x7FFFFFFF);
  EXPECT_EQ(b.colorKey, 0x7FFFFFFF) << "stored without masking";
  // Other negative values are stored as they are; -1 alone triggers the sampling.
  b.SetColorKey(-5);
  EXPECT_EQ(b.colorKey, -5);

  OBitmap empty;
  // Without pixels there is nothing to sample, and the key stays at -1.
  empty.SetColorKey(-1);
  EXPECT_EQ(empty.colorKey, -1);
}

TEST(Bitmap, CopiesShareTheStoreAndTheLastOneFreesIt) {
  // The handles are on the heap so that each can be destroyed at a chosen point between the
  // checks.
  auto* original = new OBitmap;
  ASSERT_TRUE(original->Allocate(2, 2, 0x010203));
  // Room for the plane's 2 * 2 pixels, a spare row of 2 and one more byte: 7 in all.
  original->CreateAlphaPlane(2 * 2 + 2 + 1);
  // Kept apart from the handle, since the count is still read after the original is deleted; that
  // holds as long as another handle owns the store.
  PixelStore* store = original->store;
  auto* first = new OBitmap(original);
  auto* second = new OBitmap(*original);
  EXPECT_EQ(store->shareCount, 2);
  EXPECT_EQ(first->store, store);
  delete original;
  EXPECT_EQ(store->shareCount, 1);
  EXPECT_EQ(first->Row(1)[0], 0x03) << "pixels survive the first handle";
  delete first;
  EXPECT_EQ(store->shareCount, 0);
  EXPECT_EQ(second->Row(1)[2], 0x01);
  delete second;  // frees section and plane; the sanitizers check the rest
}

// Fill colour and frame action start from their defaults in the copy, although the source has
// other values; only the pixels' store is shared.
TEST(Bitmap, CopyConstructionTakesKeyAndOffsetsOnly) {
  OBitmap source;
  ASSERT_TRUE(source.Allocate(1, 1, 0));
  source.colorKey = 0x00FF00;
  source.offsetX = 7;
  source.offsetY = -3;
  source.fillColor = 0x123456;
  source.frameAction = 3;
  source.frameActionArg1 = 4;
  source.frameActionArg2 = 5;
  OBitmap copy(&source);
  EXPECT_EQ(copy.colorKey, 0x00FF00);
  EXPECT_EQ(copy.offsetX, 7);
  EXPECT_EQ(copy.offsetY, -3);
  EXPECT_EQ(copy.fillColor, 0xFFFFFFu);
  EXPECT_EQ(copy.frameAction, 0);
  EXPECT_EQ(copy.frameActionArg1, 0);
  EXPECT_EQ(copy.frameActionArg2, 0);

  OBitmap fromNull(static_cast<const OBitmap*>(nullptr));
  EXPECT_EQ(fromNull.store->pixels, nullptr);
  EXPECT_EQ(fromNull.store->shareCount, 0);
}

TEST(Bitmap, AllocateOnASharedHandleLeavesTheOthersTheOldStore) {
  OBitmap a;
  ASSERT_TRUE(a.Allocate(2, 2, 0x0000FF));
  OBitmap b(&a);
  OBitmap c(&a);
  PixelStore* old = a.store;
  ASSERT_TRUE(b.Allocate(3, 3, 0));
  EXPECT_NE(b.store, old);
  // Three handles gave a count of 2; b leaving for a store of its own takes it to 1, and a and c
  // still see the old pixels.
  EXPECT_EQ(old->shareCount, 1);
  EXPECT_EQ(a.store, old);
  EXPECT_EQ(c.Row(0)[0], 0xFF);
  EXPECT_EQ(b.store->shareCount, 0);
}

TEST(Bitmap, AllocateAndFillDamageTheWholeSurface) {
  const auto wholeSurface = [](const OBitmap& bitmap) {
    // Right and bottom are exclusive, so a rectangle over the whole surface ends at exactly its
    // width and height.
    const auto rects = bitmap.store->damage.rects();
    return rects.size() == 1 && rects[0].left == 0 && rects[0].top == 0 && rects[0].right == bitmap.width() &&
           rects[0].bottom == bitmap.height();
  };
  OBitmap bitmap;
  ASSERT_TRUE(bitmap.Allocate(5, 3, 0));
  EXPECT_TRUE(wholeSurface(bitmap));
  // Cleared first, so that the damage seen next can come from Fill alone.
  bitmap.store->damage.Clear();
  bitmap.Fill();
  EXPECT_TRUE(wholeSurface(bitmap));
  OBitmap empty;
  empty.Fill();
  EXPECT_TRUE(empty.store->damage.empty());
}

TEST(Bitmap, FreeAlphaPlaneReachesEveryHandleOfTheStore) {
  OBitmap a;
  ASSERT_TRUE(a.Allocate(2, 1, 0));
  ASSERT_NE(a.CreateAlphaPlane(5), nullptr);
  OBitmap b(&a);
  // The plane belongs to the store and not to the handle, so freeing it through b removes it for a
  // as well, while the shared pixels stay.
  b.FreeAlphaPlane();
  EXPECT_EQ(a.store->alphaPlane, nullptr);
  EXPECT_NE(a.store->pixels, nullptr);
}

}  // namespace
}  // namespace charveil
