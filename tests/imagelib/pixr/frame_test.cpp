// Tests of whole-image operations: frames, inversion, cutting, filling, framed copies.

#include <cstring>

#include "imagelib/pixr.h"
#include "tests/imagelib/ipfixture.h"

namespace {

// True when every frame pixel of a one-channel framed record is 0.
bool frameIsClear(pixr* p) {
  // The scan starts 32 pixels outside the image, the frame width of these records. It reads pixel
  // by pixel, so frame bits sharing a word with image pixels are examined too.
  for (int32_t y = -32; y < p->height + 32; ++y) {
    for (int32_t x = -32; x < p->width + 32; ++x) {
      const bool image = x >= 0 && x < p->width && y >= 0 && y < p->height;
      if (!image && pixelAt(p, x, y) != 0) return false;
    }
  }
  return true;
}

TEST_F(IpTest, FillFrameSetsTheFrameOnly) {
  pixr* p = make(45, 7, 1);
  // Width 45 at depth 1 puts the right edge inside a word: columns 32 to 44 take its top 13 bits
  // and the frame begins at the next bit. The fill has to set the rest of that word and leave
  // those 13 image bits at 0.
  ASSERT_EQ(0u, w_fillFrame(state, p, 1));
  for (int32_t y = -32; y < 7 + 32; ++y) {
    for (int32_t x = -32; x < 45 + 32; ++x) {
      const bool image = x >= 0 && x < 45 && y >= 0 && y < 7;
      ASSERT_EQ(image ? 0u : 1u, pixelAt(p, x, y)) << x << "," << y;
    }
  }
  ASSERT_EQ(0u, w_fillFrame(state, p, 0));
  EXPECT_TRUE(frameIsClear(p));
  pixr* bare = make(4, 4, 8, 0);
  EXPECT_EQ(kIpPixrNeedsFrame, w_fillFrame(state, bare, 1));
}

TEST_F(IpTest, InvertInPlaceAndIntoNewOrReusedOutputs) {
  pixr* g = make(10, 3, 8);
  setPixelAt(g, 0, 0, 0);
  setPixelAt(g, 1, 0, 200);
  pixr* same = g;
  ASSERT_EQ(0u, w_invertPixr(state, g, &same));
  EXPECT_EQ(255u, pixelAt(g, 0, 0));
  EXPECT_EQ(55u, pixelAt(g, 1, 0));
  EXPECT_TRUE(frameIsClear(g));

  // Width 40 at depth 1: the first word and the top 8 bits of the second; pad bits kept.
  pixr* b = make(40, 2, 1);
  // data points at the top left of the frame, so the image starts 32 lines down and 4 bytes in, 32
  // one-bit pixels being 4 bytes.
  uint8_t* start = b->data + 32 * b->bytesPerLine + 4;
  const uint32_t pad = 0x00ABCDEFu;
  memcpy(start + 4, &pad, 4);
  pixr* self = b;
  ASSERT_EQ(0u, w_invertPixr(state, b, &self));
  uint32_t words[2];
  memcpy(words, start, 8);
  EXPECT_EQ(0xFFFFFFFFu, words[0]);
  // The top byte, columns 32 to 39, turns from 0 to 0xFF; the low 24 bits belong to frame columns
  // 40 to 63 and still read ABCDEF.
  EXPECT_EQ(0xFFABCDEFu, words[1]);

  pixr* out = nullptr;
  ASSERT_EQ(0u, w_invertPixr(state, g, &out));
  owned.push_back(out);
  EXPECT_EQ(0u, pixelAt(out, 0, 0));
  EXPECT_EQ(200u, pixelAt(out, 1, 0));

  // A reused output 5 columns and 2 rows short: what spills into its frame is cleared.
  pixr* small = make(5, 1, 8);
  // A second pointer is passed so that the check below can tell whether the call kept small or put
  // another record in its place.
  pixr* into = small;
  ASSERT_EQ(0u, w_invertPixr(state, g, &into));
  EXPECT_EQ(small, into);
  EXPECT_EQ(200u, pixelAt(small, 1, 0));
  EXPECT_TRUE(frameIsClear(small));

  pixr* rgb = make(6, 2, 8, kPixrFrame, 3);
  setPixelAt(rgb->channels[2], 5, 1, 7);
  pixr* inv = nullptr;
  ASSERT_EQ(0u, w_invertPixr(state, rgb, &inv));
  owned.push_back(inv);
  EXPECT_EQ(248u, pixelAt(inv->channels[2], 5, 1));
  EXPECT_EQ(255u, pixelAt(inv->channels[0], 5, 1));

  // Same size, but depth 4 against 8: a reused output may be smaller, as above, yet not of another
  // depth.
  pixr* wrong = make(10, 3, 4);
  EXPECT_EQ(kIpBadDimensions, w_invertPixr(state, g, &wrong));
}

TEST_F(IpTest, CutRectsClipsToTheImage) {
  pixr* src = make(100, 100, 8);
  for (int32_t y = 0; y < 100; ++y) {
    // Values step by 7 between columns and by 1 between rows, so a cut shifted by one column or
    // one row would not compare equal.
    for (int32_t x = 0; x < 100; ++x) setPixelAt(src, x, y, uint32_t((x * 7 + y) & 255));
  }
  // Columns and rows -10 to 9 clip to 0 to 9, hence the 10 by 10 result.
  IPRect corner{nullptr, nullptr, -10, -10, 20, 20, 0};
  pixr* cut = nullptr;
  ASSERT_EQ(0u, w_cutRects(state, src, &corner, &cut));
  owned.push_back(cut);
  ASSERT_EQ(10, cut->width);
  ASSERT_EQ(10, cut->height);
  for (int32_t y = 0; y < 10; ++y) {
    for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(pixelAt(src, x, y), pixelAt(cut, x, y));
  }
  EXPECT_TRUE(frameIsClear(cut));
  IPRect outside{nullptr, nullptr, 200, 200, 5, 5, 0};
  pixr* none = nullptr;
  ASSERT_EQ(0u, w_cutRects(state, src, &outside, &none));
  owned.push_back(none);
  EXPECT_EQ(0, none->width);
  EXPECT_EQ(0, none->height);
  IPRect inner{nullptr, nullptr, 30, 40, 17, 9, 0};
  pixr* part = nullptr;
  ASSERT_EQ(0u, w_cutRects(state, src, &inner, &part));
  owned.push_back(part);
  EXPECT_EQ(pixelAt(src, 46, 48), pixelAt(part, 16, 8));
  // part still holds the previous result. Unlike w_invertPixr, this call does not reuse an output
  // and demands a null pointer.
  EXPECT_EQ(kIpExpectedNull, w_cutRects(state, src, &inner, &part));
  pixr* whole = nullptr;
  ASSERT_EQ(0u, w_cutRects(state, src, nullptr, &whole));
  owned.push_back(whole);
  EXPECT_EQ(pixelAt(src, 99, 99), pixelAt(whole, 99, 99));
}

TEST_F(IpTest, FillRectPerChannelAndClipped) {
  pixr* rgb = make(20, 10, 8, kPixrFrame, 3);
  const uint8_t values[3] = {10, 20, 30};
  IPRect r{nullptr, nullptr, 5, 5, 4, 3, 0};
  ASSERT_EQ(0u, w_fillRect(state, rgb, &r, values));
  for (int c = 0; c < 3; ++c) {
    for (int32_t y = -32; y < 42; ++y) {
      for (int32_t x = -32; x < 52; ++x) {
        const bool in = x >= 5 && x < 9 && y >= 5 && y < 8;
        ASSERT_EQ(in ? uint32_t(values[c]) : 0u, pixelAt(rgb->channels[c], x, y));
      }
    }
  }
  // A rectangle reaching outside is clipped before anything is written, first row included.
  for (int32_t depth : {1, 2, 4, 8}) {
    // 37 columns end inside a word at each of these depths, for example 5 bits in at depth 1 and
    // 20 bits in at depth 4.
    pixr* p = make(37, 6, depth);
    const uint8_t v[1] = {0xFF};
    // Columns -40 to 59 and rows -3 to 1 clip to columns 0 to 36 and rows 0 to 1. Unclipped, the
    // left edge would lie 8 pixels beyond the frame.
    IPRect over{nullptr, nullptr, -40, -3, 100, 5, 0};
    ASSERT_EQ(0u, w_fillRect(state, p, &over, v));
    for (int32_t y = -32; y < 38; ++y) {
      for (int32_t x = -32; x < 69; ++x) {
        const bool in = x >= 0 && x < 37 && y >= 0 && y < 2;
        ASSERT_EQ(in ? (1u << depth) - 1 : 0u, pixelAt(p, x, y)) << depth << ":" << x << "," << y;
      }
    }
    IPRect empty{nullptr, nullptr, 3, 3, 0, 4, 0};
    EXPECT_EQ(0u, w_fillRect(state, p, &empty, v));
    ASSERT_EQ(0u, w_fillRect(state, p, nullptr, v));
    // The bottom right pixel lay outside the clipped fill, so its value shows that a null
    // rectangle means the whole image.
    EXPECT_EQ((1u << depth) - 1, pixelAt(p, 36, 5));
  }
  pixr* g = make(3, 3, 8);
  EXPECT_EQ(kIpNullPointer, w_fillRect(state, g, nullptr, nullptr));
}

TEST_F(IpTest, ClearAndFramedCopies) {
  pixr* bare = make(10, 10, 4, 0);
  for (int32_t y = 0; y < 10; ++y) {
    for (int32_t x = 0; x < 10; ++x) setPixelAt(bare, x, y, uint32_t((x + 3 * y) & 15));
  }
  pixr* framed = nullptr;
  ASSERT_EQ(0u, w_copyPixrFramed(state, bare, &framed));
  owned.push_back(framed);
  ASSERT_EQ(32, framed->frame);
  for (int32_t y = 0; y < 10; ++y) {
    for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(pixelAt(bare, x, y), pixelAt(framed, x, y));
  }
  EXPECT_TRUE(frameIsClear(framed));
  pixr* again = nullptr;
  ASSERT_EQ(0u, w_copyPixrFramed(state, framed, &again));
  owned.push_back(again);
  EXPECT_EQ(pixelAt(bare, 9, 9), pixelAt(again, 9, 9));
  // A reused output 3 columns short keeps its frame 0.
  pixr* shorter = make(7, 10, 4);
  // At depth 4 the 7 columns take 28 bits of a 32-bit word, so a copy by whole words would carry
  // source column 7 into the frame, and columns 8 and 9 into the word after it.
  pixr* into = shorter;
  ASSERT_EQ(0u, w_copyPixrFramed(state, framed, &into));
  EXPECT_TRUE(frameIsClear(shorter));
  EXPECT_EQ(pixelAt(bare, 6, 9), pixelAt(shorter, 6, 9));

  ASSERT_EQ(0u, w_clearPixr(state, framed));
  for (int32_t y = 0; y < 10; ++y) {
    for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(0u, pixelAt(framed, x, y));
  }
  EXPECT_EQ(kIpPixrNeedsFrame, w_clearPixr(state, bare));
}

TEST_F(IpTest, CopyFrameCentresAndFillFrameBytes) {
  pixr* small = make(4, 2, 8);
  pixr* big = make(10, 6, 8);
  for (int32_t x = 0; x < 4; ++x) setPixelAt(small, x, 0, 9);
  // The smaller image lands at ((10 - 4) / 2, (6 - 2) / 2) = (3, 2), so its top row covers columns
  // 3 to 6 of row 2 and column 7 stays 0.
  ASSERT_EQ(0u, w_copyFrame(state, small, big));
  EXPECT_EQ(9u, pixelAt(big, 3, 2));
  EXPECT_EQ(9u, pixelAt(big, 6, 2));
  EXPECT_EQ(0u, pixelAt(big, 7, 2));
  pixr* other = make(4, 4, 4);
  EXPECT_EQ(kIpBadParam, w_copyFrame(state, small, other));

  pixr* g = make(6, 3, 8);
  // This form takes the outer size, frame included: 6 + 64 = 70 bytes by 3 + 64 = 67 lines. A
  // stride below 70, such as the 64 further down, is refused.
  ASSERT_EQ(0u, w_fillFrameBytes(state, g->data, 70, 67, g->bytesPerLine, 32, 0x3C));
  for (int32_t y = -32; y < 35; ++y) {
    for (int32_t x = -32; x < 38; ++x) {
      const bool image = x >= 0 && x < 6 && y >= 0 && y < 3;
      ASSERT_EQ(image ? 0u : 0x3Cu, pixelAt(g, x, y)) << x << "," << y;
    }
  }
  EXPECT_EQ(kIpNullPointer, w_fillFrameBytes(state, nullptr, 70, 67, 72, 32, 1));
  EXPECT_EQ(kIpBadParam, w_fillFrameBytes(state, g->data, 70, 67, 64, 32, 1));
}

}  // namespace
