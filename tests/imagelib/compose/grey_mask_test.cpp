// Tests of the grey-and-mask operations and the paste through a mask: every depth and both ops
// against the rule under both word sizes, with the frame checked; masks and outputs within 32
// pixels; the painted band and its bounds; the label image; the paste leaving its source and
// mask as they were.

#include <random>

#include "imagelib/pixr.h"
#include "tests/imagelib/bandfixture.h"

namespace {

class GreyMask : public WordSizeTest {};

constexpr uint32_t kPaintBlack = 28, kKeepUnderMask = 16;

uint32_t greyMaskRule(uint32_t v, uint32_t m, int32_t depth, uint32_t op) {
  const uint32_t white = (1u << depth) - 1u;
  if (depth == 1) return op == kPaintBlack ? (v | m) : (v & m);
  if (op == kPaintBlack) return m != 0 ? 0u : v;
  return m != 0 ? v : white;
}

TEST_P(GreyMask, EveryDepthAndOpFollowsTheRule) {
  std::mt19937 rng(41);
  for (int32_t depth : {1, 2, 4, 8}) {
    for (uint32_t op : {kPaintBlack, kKeepUnderMask}) {
      for (int32_t width : {1, 9, 33, 70}) {
        pixr* image = make(width, 5, depth);
        pixr* mask = make(width, 5, 1);
        fillRandom(image, rng);
        fillRandom(mask, rng);
        pixr* out = nullptr;
        ASSERT_EQ(0u, w_grayBinaryOp(state, image, mask, op, &out));
        owned.push_back(out);
        EXPECT_TRUE(pixelsAre(out, 0,
                              [&](int32_t x, int32_t y) {
                                return greyMaskRule(pixelAt(image, x, y), pixelAt(mask, x, y),
                                                    depth, op);
                              }))
            << depth << " bits op " << op << " width " << width;
        EXPECT_TRUE(frameIsClear(out)) << depth << " bits op " << op << " width " << width;
        // In place gives the same.
        pixr* self = image;
        ASSERT_EQ(0u, w_grayBinaryOp(state, image, mask, op, &self));
        EXPECT_TRUE(pixelsAre(image, 0, [&](int32_t x, int32_t y) { return pixelAt(out, x, y); }));
      }
    }
  }
  // The worked case: 200 everywhere, one mask bit.
  pixr* grey = make(5, 3, 8);
  pixr* one = make(5, 3, 1);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 5; ++x) setPixelAt(grey, x, y, 200);
  }
  setPixelAt(one, 2, 1, 1);
  pixr* black = nullptr;
  pixr* kept = nullptr;
  ASSERT_EQ(0u, w_grayBinaryOp(state, grey, one, kPaintBlack, &black));
  ASSERT_EQ(0u, w_grayBinaryOp(state, grey, one, kKeepUnderMask, &kept));
  owned.push_back(black);
  owned.push_back(kept);
  EXPECT_EQ(0u, pixelAt(black, 2, 1));
  EXPECT_EQ(200u, pixelAt(black, 3, 1));
  EXPECT_EQ(200u, pixelAt(kept, 2, 1));
  EXPECT_EQ(255u, pixelAt(kept, 3, 1));
}

TEST_P(GreyMask, MasksAndOutputsWithin32Pixels) {
  std::mt19937 rng(4);
  for (int32_t depth : {1, 8}) {
    pixr* image = make(70, 40, depth);
    fillRandom(image, rng);
    pixr* out = nullptr;
    EXPECT_EQ(0u, w_grayBinaryOp(state, image, make(38, 40, 1), kPaintBlack, &out));
    owned.push_back(out);
    EXPECT_EQ(kIpDimensionsDiffer,
              w_grayBinaryOp(state, image, make(37, 40, 1), kPaintBlack, &out));
    EXPECT_EQ(kIpBadParam, w_grayBinaryOp(state, image, make(70, 40, 1), 12, &out));
    // An output 32 pixels smaller is kept; nothing is written past its rows.
    pixr* mask = make(70, 40, 1);
    fillRandom(mask, rng);
    pixr* smaller = make(38, 8, depth);
    ASSERT_EQ(0u, w_grayBinaryOp(state, image, mask, kKeepUnderMask, &smaller));
    EXPECT_TRUE(frameIsClear(smaller)) << depth;
    EXPECT_TRUE(pixelsAre(smaller, 0, [&](int32_t x, int32_t y) {
      return greyMaskRule(pixelAt(image, x, y), pixelAt(mask, x, y), depth, kKeepUnderMask);
    }));
  }
}

TEST_P(GreyMask, PaintedBandsAndTheirBounds) {
  std::mt19937 rng(2);
  pixr* image = make(21, 12, 8, kPixrFrame, 3);
  fillRandom(image, rng);
  pixr* before = nullptr;
  ASSERT_EQ(0u, w_copyPixrFramed(state, image, &before));
  owned.push_back(before);
  pixr* mask = make(21, 4, 1);
  fillRandom(mask, rng);
  ASSERT_EQ(0u, w_grayBinaryPaintBandChannels(state, image, 8, mask));
  for (int32_t c = 0; c < 3; ++c) {
    EXPECT_TRUE(pixelsAre(image, c, [&](int32_t x, int32_t y) {
      const uint32_t was = pixelAt(channelOf(before, c), x, y);
      return y >= 8 && pixelAt(mask, x, y - 8) != 0 ? 0u : was;
    }));
  }
  EXPECT_TRUE(frameIsClear(image));
  pixr* grey = make(21, 12, 8);
  EXPECT_EQ(kIpDimensionsDiffer, w_grayBinaryPaintBand(state, grey, 9, mask));
  EXPECT_EQ(kIpDimensionsDiffer, w_grayBinaryPaintBand(state, grey, 0, make(20, 4, 1)));
  EXPECT_EQ(kIpBadParam, w_grayBinaryPaintBand(state, grey, -1, mask));
}

TEST_P(GreyMask, LabelImageFromMasks) {
  pixr* a = make(6, 2, 1);
  pixr* b = make(6, 2, 1);
  setPixelAt(a, 0, 0, 1);
  setPixelAt(a, 1, 0, 1);
  setPixelAt(b, 1, 0, 1);
  setPixelAt(b, 2, 1, 1);
  pixr* masks[] = {a, b};
  const uint8_t values[] = {40, 90};
  pixr* labels = nullptr;
  ASSERT_EQ(0u, w_grayFromMasks(state, masks, values, 7, 2, &labels));
  owned.push_back(labels);
  EXPECT_EQ(40u, pixelAt(labels, 0, 0));
  EXPECT_EQ(90u, pixelAt(labels, 1, 0));  // later masks win
  EXPECT_EQ(90u, pixelAt(labels, 2, 1));
  EXPECT_EQ(255u, pixelAt(labels, 5, 1));
  // No masks: nothing is read; a given output's 0 pixels become 255, none the final value.
  pixr* none = nullptr;
  EXPECT_EQ(kIpBadParam, w_grayFromMasks(state, nullptr, nullptr, 7, 0, &none));
  pixr* zeros = make(3, 3, 8);
  ASSERT_EQ(0u, w_grayFromMasks(state, nullptr, nullptr, 7, 0, &zeros));
  EXPECT_TRUE(pixelsAre(zeros, 0, [](int32_t, int32_t) { return 255u; }));
  EXPECT_EQ(kIpNotImplemented, w_thresholdLevels(state, zeros, 1, values, masks));
}

TEST_P(GreyMask, PasteThroughAMaskReadsOnlyItsSourceAndMask) {
  std::mt19937 rng(17);
  for (int32_t channels : {1, 3}) {
    pixr* dst = make(30, 12, 8, kPixrFrame, channels);
    pixr* src = make(25, 10, 8, kPixrFrame, channels);
    pixr* mask = make(25, 10, 1);
    fillRandom(dst, rng);
    fillRandom(src, rng);
    fillRandom(mask, rng);
    pixr *dstBefore = nullptr, *srcBefore = nullptr, *maskBefore = nullptr;
    ASSERT_EQ(0u, w_copyPixrFramed(state, dst, &dstBefore));
    ASSERT_EQ(0u, w_copyPixrFramed(state, src, &srcBefore));
    ASSERT_EQ(0u, w_copyPixrFramed(state, mask, &maskBefore));
    owned.insert(owned.end(), {dstBefore, srcBefore, maskBefore});
    // The whole source and mask into a rectangle of the destination.
    ASSERT_EQ(0u, w_pasteThroughMask(state, 0, 0, src, 0, 0, mask, 4, 1, 25, 10, dst));
    for (int32_t c = 0; c < channels; ++c) {
      EXPECT_TRUE(pixelsAre(dst, c, [&](int32_t x, int32_t y) {
        const bool in = x >= 4 && y >= 1 && x < 29 && y < 11;
        if (in && pixelAt(mask, x - 4, y - 1) != 0) return pixelAt(channelOf(src, c), x - 4, y - 1);
        return pixelAt(channelOf(dstBefore, c), x, y);
      }));
      EXPECT_TRUE(pixelsAre(
          src, c, [&](int32_t x, int32_t y) { return pixelAt(channelOf(srcBefore, c), x, y); }));
    }
    EXPECT_TRUE(
        pixelsAre(mask, 0, [&](int32_t x, int32_t y) { return pixelAt(maskBefore, x, y); }));
    // Unequal depths need a conversion that is not provided: 6, and the source stays.
    pixr* four = make(25, 10, 4, kPixrFrame, channels);
    fillRandom(four, rng);
    pixr* fourBefore = nullptr;
    ASSERT_EQ(0u, w_copyPixrFramed(state, four, &fourBefore));
    owned.push_back(fourBefore);
    EXPECT_EQ(kIpNotImplemented,
              w_pasteThroughMask(state, 0, 0, four, 0, 0, mask, 0, 0, 25, 10, dst));
    EXPECT_TRUE(pixelsAre(
        four, 0, [&](int32_t x, int32_t y) { return pixelAt(channelOf(fourBefore, 0), x, y); }));
  }
  // An all-ones mask copies; an all-zero mask changes nothing; unequal channel counts: 111.
  pixr* dst = make(8, 8, 8);
  pixr* src = make(8, 8, 8);
  fillRandom(src, rng);
  pixr* ones = make(8, 8, 1);
  ASSERT_EQ(0u, w_invertPixr(state, ones, &ones));
  ASSERT_EQ(0u, w_pasteThroughMask(state, 0, 0, src, 0, 0, ones, 0, 0, 8, 8, dst));
  EXPECT_TRUE(pixelsAre(dst, 0, [&](int32_t x, int32_t y) { return pixelAt(src, x, y); }));
  EXPECT_EQ(kIpChannelsDiffer, w_pasteThroughMask(state, 0, 0, make(8, 8, 8, kPixrFrame, 3), 0, 0,
                                                  ones, 0, 0, 8, 8, dst));
}

INSTANTIATE_BOTH_WORD_SIZES(GreyMask);

}  // namespace
