// Tests of expansion by replication and of subsampling: random images of every depth against
// the block and sampling rules under both word sizes, with the frame checked clear; the worked
// rows; the 1.5 filter against its formula; the 1-bit sample columns of 16 and 32; refused
// factors and depths; and outputs kept larger than wanted.

#include <cstring>
#include <random>

#include "imagelib/pixr.h"
#include "tests/imagelib/bandfixture.h"

namespace {

class ExpandSubsample : public WordSizeTest {};

TEST_P(ExpandSubsample, ExpansionReplicatesEveryPixelIntoABlock) {
  std::mt19937 rng(71);
  for (int32_t depth : {1, 2, 4, 8}) {
    for (int32_t factor : {2, 4, 8, 16, 32}) {
      for (int32_t channels : {1, 3}) {
        if (channels == 3 && depth != 8) continue;
        pixr* src = make(factor == 32 ? 3 : 7, 2, depth, kPixrFrame, channels);
        fillRandom(src, rng);
        pixr* out = nullptr;
        ASSERT_EQ(0u, w_expandBinary(state, src, factor, &out)) << depth << " x" << factor;
        owned.push_back(out);
        EXPECT_EQ(src->channelCount, out->channelCount);
        EXPECT_EQ(channelOf(src, 0)->xRes * uint32_t(factor), channelOf(out, 0)->xRes);
        for (int32_t c = 0; c < channels; ++c) {
          EXPECT_TRUE(pixelsAre(out, c,
                                [&](int32_t x, int32_t y) {
                                  return pixelAt(channelOf(src, c), x / factor, y / factor);
                                }))
              << depth << " bits x" << factor;
        }
        EXPECT_TRUE(frameIsClear(out)) << depth << " bits x" << factor;
      }
    }
  }
  // Black, white, black, black by 2: two rows starting 1 1 0 0 1 1 1 1.
  pixr* row = make(4, 1, 1);
  setPixelAt(row, 0, 0, 1);
  setPixelAt(row, 2, 0, 1);
  setPixelAt(row, 3, 0, 1);
  pixr* wide = nullptr;
  ASSERT_EQ(0u, w_expandBinary(state, row, 2, &wide));
  owned.push_back(wide);
  const uint32_t want[] = {1, 1, 0, 0, 1, 1, 1, 1};
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(want[x], pixelAt(wide, x, y));
  }
  pixr* out = nullptr;
  EXPECT_EQ(kIpBadParam, w_expandBinary(state, row, 3, &out));
  EXPECT_EQ(kIpBadDepth, w_expandBinary(state, make(3, 3, 16), 2, &out));
  EXPECT_EQ(nullptr, out);
}

TEST_P(ExpandSubsample, SubsamplingTakesOnePixelPerBlock) {
  std::mt19937 rng(72);
  for (int32_t depth : {1, 4, 8}) {
    for (int32_t factor : {2, 4, 8, 16, 32}) {
      if (depth == 1 && factor < 8) continue;
      for (int32_t width : {factor * 3, factor * 13 + 5}) {
        pixr* src = make(width, factor * 2 + 1, depth);
        fillRandom(src, rng);
        pixr* out = nullptr;
        ASSERT_EQ(0u, w_subsample(state, src, factor, &out)) << depth << " /" << factor;
        owned.push_back(out);
        ASSERT_EQ(width / factor, out->width);
        EXPECT_TRUE(pixelsAre(out, 0,
                              [&](int32_t i, int32_t j) {
                                const int32_t x =
                                    factor * i + (depth == 1 && factor > 8 ? i % 8 : 0);
                                return pixelAt(src, x, factor * j);
                              }))
            << depth << " bits /" << factor;
        EXPECT_TRUE(frameIsClear(out)) << depth << " bits /" << factor;
      }
    }
  }
  // 1 bit by 16: only black pixel 17 makes output pixel 1 black; pixel 16 alone makes nothing.
  for (const int32_t black : {17, 16}) {
    pixr* row = make(64, 16, 1);
    setPixelAt(row, black, 0, 1);
    pixr* out = nullptr;
    ASSERT_EQ(0u, w_subsample(state, row, 16, &out));
    owned.push_back(out);
    EXPECT_EQ(black == 17 ? 1u : 0u, pixelAt(out, 1, 0));
  }
  pixr* out = nullptr;
  EXPECT_EQ(kIpNotImplemented, w_subsample(state, make(16, 16, 1), 2, &out));
  EXPECT_EQ(kIpBadParam, w_subsample(state, make(16, 16, 1), 1, &out));
  EXPECT_EQ(kIpBadParam, w_subsample(state, make(16, 16, 8), 3, &out));
  EXPECT_EQ(nullptr, out);
}

TEST_P(ExpandSubsample, ReductionByOneAndAHalf) {
  // The worked blocks.
  pixr* eight = make(3, 2, 8);
  const uint32_t top[] = {100, 50, 200}, side[] = {60, 77, 20};
  for (int32_t x = 0; x < 3; ++x) setPixelAt(eight, x, 0, top[x]), setPixelAt(eight, x, 1, side[x]);
  pixr* out = nullptr;
  ASSERT_EQ(0u, w_subsample(state, eight, 1, &out));
  owned.push_back(out);
  EXPECT_EQ(77u, pixelAt(out, 0, 0));
  EXPECT_EQ(117u, pixelAt(out, 1, 0));
  pixr* four = make(3, 2, 4);
  const uint32_t top4[] = {9, 3, 5}, side4[] = {2, 11, 6};
  for (int32_t x = 0; x < 3; ++x) setPixelAt(four, x, 0, top4[x]), setPixelAt(four, x, 1, side4[x]);
  pixr* out4 = nullptr;
  ASSERT_EQ(0u, w_subsample(state, four, 1, &out4));
  owned.push_back(out4);
  EXPECT_EQ(5u, pixelAt(out4, 0, 0));
  EXPECT_EQ(4u, pixelAt(out4, 1, 0));

  // Random images against the formula; 100 x 100 at 300 dpi gives 66 x 66 at 200 dpi.
  std::mt19937 rng(73);
  for (int32_t depth : {4, 8}) {
    pixr* src = make(100, 100, depth);
    fillRandom(src, rng);
    pixr* small = nullptr;
    ASSERT_EQ(0u, w_subsample(state, src, 1, &small));
    owned.push_back(small);
    EXPECT_EQ(66, small->width);
    EXPECT_EQ(200u << 16, small->xRes);
    EXPECT_TRUE(pixelsAre(small, 0, [&](int32_t i, int32_t j) {
      const int32_t a = 3 * (i / 2), mainRow = 3 * (j / 2) + (j % 2 == 0 ? 0 : 2);
      const int32_t sideRow = 3 * (j / 2) + 1;
      const int32_t corner = i % 2 == 0 ? a : a + 2;
      const uint32_t p = pixelAt(src, corner, mainRow), b = pixelAt(src, a + 1, mainRow),
                     d = pixelAt(src, corner, sideRow);
      return depth == 8 ? (p >> 1) + (b >> 2) + (d >> 2) : (2 * p + b + d) / 4;
    })) << depth;
    EXPECT_TRUE(frameIsClear(small));
  }
}

TEST_P(ExpandSubsample, KeptOutputsLargerThanWantedReadNothingPastTheSource) {
  std::mt19937 rng(74);
  pixr* src = make(64, 64, 8);
  fillRandom(src, rng);
  pixr* larger = make(32 + 30, 32 + 30, 8);
  larger->xRes = larger->yRes = 150u << 16;
  ASSERT_EQ(0u, w_subsample(state, src, 2, &larger));
  EXPECT_TRUE(pixelsAre(
      larger, 0, [&](int32_t i, int32_t j) { return pixelAt(src, 2 * i, 2 * j); }, 32, 32));
}

// An 8-bit output of 13 pixels: point sampling writes the last pixel alone and leaves the other
// three bytes of its word as they were; the 1.5 filter writes that word whole, one pixel and
// three zero bytes.
TEST_P(ExpandSubsample, TheLastWordOfAnEightBitRowByFactor) {
  struct Case {
    int32_t factor, sourceWidth;
    uint32_t dpi, last, past;  // output resolution, pixel 12, the bytes past it afterwards
  };
  // Source pixel x is 10 + x: by 2 pixel 12 samples column 24; by 1.5 it is 28 / 2 + 29 / 4 +
  // 28 / 4 (columns 18 and 19 of the main row, 18 of the side row).
  for (const Case& c : {Case{2, 26, 150, 34, 0xEE}, Case{1, 20, 200, 28, 0}}) {
    pixr* src = make(c.sourceWidth, 6, 8);
    for (int32_t x = 0; x < c.sourceWidth; ++x) {
      for (int32_t y = 0; y < 6; ++y) setPixelAt(src, x, y, 10 + x);
    }
    pixr* out = make(13, c.factor == 2 ? 3 : 4, 8);
    out->xRes = out->yRes = c.dpi << 16;
    std::memset(out->buffer, 0xEE, size_t(out->bytesPerLine) * (out->height + 64));
    ASSERT_EQ(0u, w_subsample(state, src, c.factor, &out)) << c.factor;
    EXPECT_EQ(c.last, pixelAt(out, 12, 0)) << c.factor;
    for (int32_t x = 13; x < 16; ++x) EXPECT_EQ(c.past, pixelAt(out, x, 0)) << c.factor << " " << x;
  }
}

INSTANTIATE_BOTH_WORD_SIZES(ExpandSubsample);

}  // namespace
