// Tests of single pixels, lines and rectangle outlines.

#include "imagelib/pixr.h"
#include "tests/imagelib/ipfixture.h"

namespace {

// Checks reading and writing of single pixels at several depths, the early exits of line drawing,
// and rectangle outlines. Most results are read back with the fixture's pixelAt and not with the
// function under test, so that an error in one cannot hide an error in the other. Coordinates
// outside the image are an error for single pixels, but shapes wholly outside succeed and draw
// nothing.
TEST_F(IpTest, GetAndSetPixels) {
  pixr* n = make(9, 2, 4);
  // Two 4-bit pixels share a byte; different values show whether its halves are taken in the right
  // order.
  setPixelAt(n, 0, 0, 0xA);
  setPixelAt(n, 1, 0, 0x5);
  uint32_t v = 0;
  ASSERT_EQ(0u, w_getPixel(state, n, 0, 0, &v));
  EXPECT_EQ(0xAu, v);
  ASSERT_EQ(0u, w_getPixel(state, n, 1, 0, &v));
  EXPECT_EQ(0x5u, v);
  EXPECT_EQ(kIpRangeError, w_getPixel(state, n, 9, 0, &v));
  EXPECT_EQ(kIpNullPointer, w_getPixel(state, n, 0, 0, nullptr));
  pixr* two = make(9, 2, 2);
  setPixelAt(two, 6, 1, 2);
  ASSERT_EQ(0u, w_getPixel(state, two, 6, 1, &v));
  EXPECT_EQ(2u, v);

  pixr* b = make(40, 2, 1);
  // Column 35 lies in the row's second 32-bit word, and 7 is more than one bit holds: 1 is stored.
  ASSERT_EQ(0u, w_setPixel(state, b, 35, 1, 7));
  EXPECT_EQ(1u, pixelAt(b, 35, 1));
  ASSERT_EQ(0u, w_getPixel(state, b, 35, 1, &v));
  EXPECT_EQ(1u, v);
  ASSERT_EQ(0u, w_setPixel(state, b, 35, 1, 0));
  EXPECT_EQ(0u, pixelAt(b, 35, 1));
  EXPECT_EQ(kIpRangeError, w_setPixel(state, b, 40, 0, 1));  // nothing written, and said so
  EXPECT_EQ(0u, pixelAt(b, 40, 0));
  // A 4-bit image can be read but not written.
  EXPECT_EQ(kIpPixrDepth, w_setPixel(state, n, 0, 0, 1));

  pixr* rgb = make(3, 3, 8, kPixrFrame, 3);
  // Only the low 8 bits, 0xFF, are kept, and they go to all three channels.
  ASSERT_EQ(0u, w_setPixel(state, rgb, 2, 2, 0x1FF));
  for (int c = 0; c < 3; ++c) EXPECT_EQ(0xFFu, pixelAt(rgb->channels[c], 2, 2));
}

TEST_F(IpTest, LinesReachTheMissingCore) {
  pixr* p = make(20, 20, 1);
  EXPECT_EQ(0u, w_rasterLine(state, p, -5, 3, -1, 8, 1));  // wholly left: nothing to draw
  // Rows 25 to 30 are below the last row, 19.
  EXPECT_EQ(0u, w_rasterLine(state, p, 3, 25, 8, 30, 1));
  EXPECT_EQ(kIpNotImplemented, w_rasterLine(state, p, -5, -5, 30, 30, 1));
  EXPECT_EQ(kIpNotImplemented, w_rasterLine(state, p, 2, 2, 2, 9, 1));
}

TEST_F(IpTest, RectangleOutlines) {
  pixr* p = make(30, 20, 8);
  IPRect r{nullptr, nullptr, 2, 3, 10, 8, 0};
  // The outline grows inwards: thickness 2 leaves columns 4 .. 9 and rows 5 .. 8 untouched. The
  // colour is cut to 0xC7.
  ASSERT_EQ(0u, w_drawRectOutline(state, p, &r, 2, 0x1C7));
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 30; ++x) {
      const bool in = x >= 2 && x < 12 && y >= 3 && y < 11;
      const bool inner = x >= 4 && x < 10 && y >= 5 && y < 9;
      ASSERT_EQ(in && !inner ? 0xC7u : 0u, pixelAt(p, x, y)) << x << "," << y;
    }
  }
  // Thicker than half the smaller side: the whole rectangle, clipped to the image.
  IPRect over{nullptr, nullptr, 25, 15, 10, 10, 0};
  // Clipping comes first and leaves 5 x 5, of which 3 is more than half. An outline of the
  // unclipped 10 x 10 would have left (29, 19) in its hole.
  ASSERT_EQ(0u, w_drawRectOutline(state, p, &over, 3, 5));
  EXPECT_EQ(5u, pixelAt(p, 27, 17));
  EXPECT_EQ(5u, pixelAt(p, 29, 19));
  EXPECT_EQ(kIpBadParam, w_drawRectOutline(state, p, &r, 0, 1));
  EXPECT_EQ(kIpNullPointer, w_drawRectOutline(state, p, nullptr, 1, 1));
  IPRect away{nullptr, nullptr, 100, 100, 3, 3, 0};
  EXPECT_EQ(0u, w_drawRectOutline(state, p, &away, 1, 1));
}

}  // namespace
