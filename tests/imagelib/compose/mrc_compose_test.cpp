// Tests of MRC composition: every mask depth and every choice of present images against a
// reference written from the selection and weight rules (the whole-word shortcut of weight 15
// included), under both word sizes and for one and three channels; the hand-computed weights;
// the band form; the refused sizes and channel counts; outputs reused 32 pixels smaller; and a
// grey layer composed into one channel of an RGB band.

#include <random>

#include "imagelib/not_provided/not_provided.h"
#include "imagelib/pixr.h"
#include "tests/imagelib/bandfixture.h"

namespace {

class Compose : public WordSizeTest {};

// The value the rules give for output pixel (x, y) of channel c; row y of the mask is
// maskRow0 + y.
uint32_t composed(pixr* bg, pixr* fg, pixr* mask, int32_t c, int32_t x, int32_t y) {
  const uint32_t b = bg != nullptr ? pixelAt(channelOf(bg, c), x, y) : 255u;
  const uint32_t f = fg != nullptr ? pixelAt(channelOf(fg, c), x, y) : 0u;
  const uint32_t m = pixelAt(mask, x, y);
  if (mask->depth == 1) return m != 0 ? f : b;
  bool all15 = true;  // the mask word holding x, its pad pixels included
  for (int32_t i = 0; i < 8; ++i) all15 = all15 && pixelAt(mask, 8 * (x / 8) + i, y) == 15;
  if (all15) return b;
  const uint32_t bgPart = bg != nullptr ? b * 17 * m / 256 : 17 * m;
  const uint32_t fgPart = fg != nullptr ? f * 17 * (15 - m) / 256 : 0u;
  return bgPart + fgPart;
}

TEST_P(Compose, EveryMaskDepthAndImageChoiceFollowsTheRules) {
  std::mt19937 rng(31);
  for (int32_t maskDepth : {1, 4}) {
    for (int32_t channels : {1, 3}) {
      for (int32_t present = 0; present < 4; ++present) {
        for (int32_t width : {1, 13, 40, 71}) {
          pixr* mask = make(width, 6, maskDepth);
          fillRandom(mask, rng);
          // Whole words of weight 15 so that the shortcut is taken.
          if (maskDepth == 4 && width >= 16) {
            for (int32_t x = 8; x < 16; ++x) setPixelAt(mask, x, 2, 15);
          }
          pixr* bg = (present & 1) ? make(width + 3, 8, 8, kPixrFrame, channels) : nullptr;
          pixr* fg = (present & 2) ? make(width, 6, 8, kPixrFrame, channels) : nullptr;
          if (bg != nullptr) fillRandom(bg, rng);
          if (fg != nullptr) fillRandom(fg, rng);
          pixr* out = nullptr;
          ASSERT_EQ(0u, w_grayBinarySel(state, bg, fg, mask, &out));
          owned.push_back(out);
          const int32_t n = present != 0 ? channels : 1;
          ASSERT_EQ(n, out->channelCount);
          for (int32_t c = 0; c < n; ++c) {
            EXPECT_TRUE(pixelsAre(
                out, c, [&](int32_t x, int32_t y) { return composed(bg, fg, mask, c, x, y); }))
                << "mask " << maskDepth << " present " << present << " width " << width;
          }
          EXPECT_TRUE(frameIsClear(out));
        }
      }
    }
  }
}

TEST_P(Compose, HandComputedWeights) {
  pixr* mask = make(16, 1, 4);
  pixr* bg = make(16, 1, 8);
  pixr* fg = make(16, 1, 8);
  for (int32_t x = 0; x < 16; ++x) {
    setPixelAt(bg, x, 0, 255);
    setPixelAt(fg, x, 0, x == 1 ? 255 : 0);
    setPixelAt(mask, x, 0, x < 8 ? (x == 0 ? 15 : x == 1 ? 0 : x) : 15);
  }
  pixr* out = nullptr;
  ASSERT_EQ(0u, w_grayBinarySel(state, bg, fg, mask, &out));
  owned.push_back(out);
  EXPECT_EQ(254u, pixelAt(out, 0, 0));  // a single weight 15: floor(255 x 255 / 256)
  EXPECT_EQ(254u, pixelAt(out, 1, 0));  // weight 0, foreground 255: no shortcut
  for (uint32_t a = 2; a < 8; ++a) EXPECT_EQ(17 * a - 1, pixelAt(out, a, 0)) << a;
  for (int32_t x = 8; x < 16; ++x) EXPECT_EQ(255u, pixelAt(out, x, 0));  // a word of 15: copied
  pixr* white = nullptr;
  ASSERT_EQ(0u, w_grayBinarySel(state, nullptr, fg, mask, &white));
  owned.push_back(white);
  for (uint32_t a = 2; a < 8; ++a) EXPECT_EQ(17 * a, pixelAt(white, a, 0)) << a;
}

TEST_P(Compose, BandsSizesAndChannelCounts) {
  std::mt19937 rng(8);
  pixr* mask = make(30, 20, 1);
  pixr* bg = make(30, 20, 8);
  pixr* fg = make(30, 20, 8);
  fillRandom(mask, rng);
  fillRandom(bg, rng);
  fillRandom(fg, rng);
  pixr* whole = nullptr;
  ASSERT_EQ(0u, w_grayBinarySel(state, bg, fg, mask, &whole));
  owned.push_back(whole);
  for (const int32_t first : {0, 7, 12}) {
    pixr* band = nullptr;
    ASSERT_EQ(0u, w_grayBinarySelBand(state, bg, fg, mask, first, 20 - first, &band));
    owned.push_back(band);
    EXPECT_TRUE(
        pixelsAre(band, 0, [&](int32_t x, int32_t y) { return pixelAt(whole, x, y + first); }));
    EXPECT_TRUE(frameIsClear(band));
  }
  pixr* out = nullptr;
  EXPECT_EQ(kIpDimensionsDiffer, w_grayBinarySelBand(state, bg, fg, mask, 7, 14, &out));
  EXPECT_EQ(kIpDimensionsDiffer, w_grayBinarySel(state, bg, make(29, 20, 8), mask, &out));
  EXPECT_EQ(kIpChannelsDiffer,
            w_grayBinarySel(state, bg, make(30, 20, 8, kPixrFrame, 3), mask, &out));
  EXPECT_EQ(kIpNullPointer, w_grayBinarySel(state, bg, fg, nullptr, &out));
  EXPECT_EQ(kIpPixrDepth, w_grayBinarySel(state, bg, fg, make(30, 20, 8), &out));
  EXPECT_EQ(nullptr, out);
  ASSERT_EQ(0u, w_grayBinarySel(state, nullptr, nullptr, mask, &out));
  owned.push_back(out);
  EXPECT_EQ(1, out->channelCount);
  EXPECT_EQ(kPixrColorSingle, out->colorSpace);
  EXPECT_EQ(nullptr, out->colormap);
}

TEST_P(Compose, ReusedOutputsAndAGreyLayerIntoAnRgbBand) {
  // Output 32 pixels narrower and shorter than the mask: nothing lands past its rows, and the
  // strips it falls short by read 0 (ASan watches the last row).
  std::mt19937 rng(12);
  for (int32_t maskDepth : {1, 4}) {
    pixr* mask = make(69, 40, maskDepth);
    fillRandom(mask, rng);
    pixr* bg = make(69, 40, 8);
    fillRandom(bg, rng);
    pixr* smaller = make(37, 8, 8);
    ASSERT_EQ(0u, w_grayBinarySel(state, bg, nullptr, mask, &smaller));
    EXPECT_TRUE(frameIsClear(smaller)) << maskDepth;
    EXPECT_TRUE(pixelsAre(
        smaller, 0, [&](int32_t x, int32_t y) { return composed(bg, nullptr, mask, 0, x, y); }));
  }
  // The renderer composes a grey layer channel by channel into an RGB band.
  pixr* mask = make(20, 4, 1);
  pixr* grey = make(20, 4, 8);
  fillRandom(mask, rng);
  fillRandom(grey, rng);
  pixr* rgb = make(20, 4, 8, kPixrFrame, 3);
  for (int32_t c = 0; c < 3; ++c) {
    pixr* channel = rgb->channels[c];
    ASSERT_EQ(0u, w_grayBinarySelBand(state, grey, nullptr, mask, 0, 4, &channel)) << c;
    EXPECT_EQ(rgb->channels[c], channel);
    EXPECT_TRUE(pixelsAre(
        rgb, c, [&](int32_t x, int32_t y) { return composed(grey, nullptr, mask, 0, x, y); }));
  }
}

INSTANTIATE_BOTH_WORD_SIZES(Compose);

}  // namespace

namespace {

// Rows in word order: pixel x of an 8-bit row at byte x ^ 3; 1-bit pixel x at bit 7 - x % 8 of
// byte (x / 8) ^ 3; 4-bit pixel x in the high nibble of byte (x / 2) ^ 3 when x is even.
uint8_t bit1(const std::vector<uint8_t>& m, int x) {
  return (m[(x / 8) ^ 3] >> (7 - x % 8)) & 1;
}
uint8_t weight4(const std::vector<uint8_t>& m, int x) {
  const uint8_t b = m[(x / 2) ^ 3];
  return x % 2 == 0 ? b >> 4 : b & 15;
}

TEST(ComposeRows, NamedRowsFollowTheirRulesAndTheLongRowsDoNothing) {
  constexpr int kWidth = 45;  // not a whole number of words
  std::mt19937 rng(11);
  std::vector<uint8_t> bg(64), fg(64), mask1(8), mask4(32);
  for (auto* v : {&bg, &fg, &mask1, &mask4}) {
    for (uint8_t& b : *v) b = static_cast<uint8_t>(rng());
  }
  for (int variant = 0; variant < 4; ++variant) {
    const bool hasFg = (variant & 1) == 0, hasBg = (variant & 2) == 0;
    std::vector<uint8_t> out1(64, 0xAA), out4(64, 0xAA);
    if (hasFg && hasBg) {
      ip_grayBinarySelLine(nullptr, bg.data(), fg.data(), mask1.data(), out1.data(), kWidth,
                           nullptr);
      ip_gray4bppSelLine(nullptr, bg.data(), fg.data(), mask4.data(), out4.data(), kWidth);
    } else if (hasBg) {
      ip_grayBinarySelLineNoFG(nullptr, bg.data(), mask1.data(), out1.data(), kWidth, nullptr);
      ip_gray4bppSelLineNoFG(nullptr, bg.data(), mask4.data(), out4.data(), kWidth);
    } else if (hasFg) {
      ip_grayBinarySelLineNoBG(nullptr, fg.data(), mask1.data(), out1.data(), kWidth, nullptr);
      ip_gray4bppSelLineNoBG(nullptr, fg.data(), mask4.data(), out4.data(), kWidth);
    } else {
      ip_grayBinarySelLineNoFGNoBG(nullptr, mask1.data(), out1.data(), kWidth, nullptr);
      ip_gray4bppSelLineNoFGNoBG(nullptr, mask4.data(), out4.data(), kWidth);
    }
    for (int x = 0; x < kWidth; ++x) {
      SCOPED_TRACE(testing::Message() << "variant " << variant << " x " << x);
      const uint8_t b = hasBg ? bg[x ^ 3] : 255, f = hasFg ? fg[x ^ 3] : 0;
      EXPECT_EQ(out1[x ^ 3], bit1(mask1, x) ? f : b);
      const uint32_t a = weight4(mask4, x);
      const uint32_t want =
          (hasBg ? b * 17 * a / 256 : 17 * a) + (hasFg ? f * 17 * (15 - a) / 256 : 0);
      EXPECT_EQ(out4[x ^ 3], want);
    }
  }
  std::vector<uint8_t> untouched(64, 0x5C);
  std::vector<uint8_t> out = untouched;
  ip_grayBinarySelLineLong(nullptr, bg.data(), fg.data(), mask1.data(), out.data(), kWidth,
                           nullptr);
  ip_grayBinarySelLineLongNoFG(nullptr, bg.data(), mask1.data(), out.data(), kWidth, nullptr);
  ip_grayBinarySelLineLongNoBG(nullptr, fg.data(), mask1.data(), out.data(), kWidth, nullptr);
  ip_grayBinarySelLineLongNoFGNoBG(nullptr, mask1.data(), out.data(), kWidth, nullptr);
  ip_gray4bppSelLineLong(nullptr, bg.data(), fg.data(), mask4.data(), out.data(), kWidth);
  ip_gray4bppSelLineLongNoFG(nullptr, bg.data(), mask4.data(), out.data(), kWidth);
  ip_gray4bppSelLineLongNoBG(nullptr, fg.data(), mask4.data(), out.data(), kWidth);
  ip_gray4bppSelLineLongNoFGNoBG(nullptr, mask4.data(), out.data(), kWidth);
  EXPECT_EQ(out, untouched);
}

}  // namespace
