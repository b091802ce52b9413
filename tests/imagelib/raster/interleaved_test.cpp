// Tests of the conversion between images and pixel-interleaved (pc) buffers.

#include <cstring>
#include <vector>

#include "imagelib/pixr.h"
#include "tests/imagelib/ipfixture.h"

namespace {

// Copies pixels out to packed buffers and back and compares single bytes, since the layout is the
// point: rows run bottom up, are padded to 4 bytes, and hold blue, green, red unless another order
// is asked for. The pixel values encode row, column and channel, so a wrong byte shows where it
// came from. Row ranges are a first image row, counted from the top, and a count, with 0 for the
// whole image. The last part checks which row function the selector picks.
TEST_F(IpTest, OneChannelRowsBottomUpAsByteStreams) {
  pixr* g = make(4, 3, 8);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 4; ++x) setPixelAt(g, x, y, uint32_t(1 + x + 10 * y));
  }
  uint8_t pc[12] = {};
  // The first row, 7, lies outside the image but is ignored when the count is 0.
  ASSERT_EQ(0u, w_pixrToPc(state, g, 0, 7, 0, pc));  // count 0: the whole image
  const uint8_t want[12] = {21, 22, 23, 24, 11, 12, 13, 14, 1, 2, 3, 4};
  EXPECT_EQ(0, memcmp(want, pc, 12));
  uint8_t two[8] = {};
  // Image rows 1 and 2, still bottom up: row 2 starts with 21, row 1 with 11.
  ASSERT_EQ(0u, w_pixrToPc(state, g, 0, 1, 2, two));
  EXPECT_EQ(21, two[0]);
  EXPECT_EQ(11, two[4]);

  // The range is checked against the image.
  EXPECT_EQ(kIpRangeError, w_pixrToPc(state, g, 0, 2, 2, two));
  EXPECT_EQ(kIpRangeError, w_pixrToPc(state, g, 0, -1, 1, two));
  EXPECT_EQ(kIpRangeError, w_pixrToPc(state, g, 0, 0, -1, two));
  EXPECT_EQ(kIpNullPointer, w_pixrToPc(state, g, 0, 0, 0, nullptr));

  // Bilevel width 33: 8-byte rows; inverted zeros read as 0xFF.
  pixr* b = make(33, 2, 1);
  uint8_t rows[16] = {};
  ASSERT_EQ(0u, w_pixrToPc(state, b, 1, 0, 0, rows));
  // 33 bits take two 32-bit words, and the padding bits come out inverted like the pixels.
  for (uint8_t v : rows) EXPECT_EQ(0xFF, v);

  // Back into the image, the frame cleared afterwards.
  uint8_t back[12] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};
  // The buffer's first row lands in image row 2, so 9 is at (0, 2) and the last byte, 2, at (3,
  // 0).
  ASSERT_EQ(0u, w_pcToPixr(state, back, 0, 0, 0, g));
  EXPECT_EQ(9u, pixelAt(g, 0, 2));
  EXPECT_EQ(2u, pixelAt(g, 3, 0));
  EXPECT_EQ(0u, pixelAt(g, -1, 0));

  pixr* rgb = make(4, 3, 8, kPixrFrame, 3);
  EXPECT_EQ(kIpPixrChannels, w_pixrToPc(state, rgb, 0, 0, 0, pc));
}

TEST_F(IpTest, ThreeChannelsPackInBothByteOrders) {
  pixr* rgb = make(5, 2, 8, kPixrFrame, 3);
  for (int c = 0; c < 3; ++c) {
    for (int32_t x = 0; x < 5; ++x) {
      setPixelAt(rgb->channels[c], x, 0, uint32_t(10 * (c + 1) + x));
      setPixelAt(rgb->channels[c], x, 1, uint32_t(100 + 10 * c + x));
    }
  }
  // 5 pixels of 3 bytes are 15, padded to 16 a row; the filler shows which bytes the conversion
  // leaves alone.
  std::vector<uint8_t> pc(2 * 16, 0xEE);
  ASSERT_EQ(0u, w_pixr3ToPc(state, rgb, 0, 0, pc.data()));
  // Row 1 first; blue, green, red for each pixel; one pad byte left as it was.
  EXPECT_EQ(120, pc[0]);
  EXPECT_EQ(110, pc[1]);
  EXPECT_EQ(100, pc[2]);
  EXPECT_EQ(124, pc[12]);
  EXPECT_EQ(0xEE, pc[15]);
  // The second buffer row is image row 0, whose blue starts at 10 * 3 + 0.
  EXPECT_EQ(30, pc[16]);

  std::vector<uint8_t> ordered(2 * 16, 0);
  ASSERT_EQ(0u, w_pixr3ToPcOrdered(state, rgb, 0, 0, kPcOrderRgb, ordered.data()));
  EXPECT_EQ(100, ordered[0]);  // red, green, blue
  EXPECT_EQ(110, ordered[1]);
  EXPECT_EQ(120, ordered[2]);
  EXPECT_EQ(kIpBadParam, w_pixr3ToPcOrdered(state, rgb, 0, 0, 2, ordered.data()));

  pixr* copy = make(5, 2, 8, kPixrFrame, 3);
  ASSERT_EQ(0u, w_pc24ToPixr3Ordered(state, ordered.data(), 0, 0, kPcOrderRgb, copy));
  for (int c = 0; c < 3; ++c) {
    for (int32_t x = 0; x < 5; ++x) {
      EXPECT_EQ(pixelAt(rgb->channels[c], x, 1), pixelAt(copy->channels[c], x, 1));
    }
  }
  // First row 1, count 1: the buffer's first row goes to image row 1, without any row 0 before it.
  ASSERT_EQ(0u, w_pc24ToPixr3(state, pc.data(), 1, 1, copy));
  EXPECT_EQ(pixelAt(rgb->channels[0], 4, 1), pixelAt(copy->channels[0], 4, 1));
  EXPECT_EQ(kIpRangeError, w_pixr3ToPc(state, rgb, 1, 2, pc.data()));

  pixr* grey = make(5, 2, 8);
  EXPECT_EQ(kIpPixrChannels, w_pixr3ToPc(state, grey, 0, 0, pc.data()));

  IpSwapRowFn one = nullptr;
  IpPlanesRowFn three = nullptr;
  // The calls pass an address only for the kind of row function they expect and null for the rest.
  ASSERT_EQ(0u, w_getPcRowConverter(state, 1, 0, 0, nullptr, &one, nullptr, nullptr));
  EXPECT_EQ(ip_swapInvRow0, one);
  ASSERT_EQ(0u, w_getPcRowConverter(state, 0, 0, 1, nullptr, nullptr, nullptr, &three));
  EXPECT_EQ(ip_packedToPlanesRow, three);
  EXPECT_EQ(kIpBadParam, w_getPcRowConverter(state, 0, 1, 0, nullptr, &one, nullptr, nullptr));
}

}  // namespace
