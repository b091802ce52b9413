// Tests of value tables and depth conversions: every conversion against its value rule on
// random images of a width that leaves pad pixels, with the output's frame checked clear, under
// both word sizes; tables applied in place and per channel; the refused images; outputs reused
// smaller; and the direct yield of the 8-bit table core.

#include <random>

#include "imagelib/pixr.h"
#include "tests/imagelib/bandfixture.h"

namespace {

class DepthConvert : public WordSizeTest {};

struct ConversionCase {
  const char* what;
  int32_t srcDepth;
  std::function<uint32_t(IPWState*, pixr*, pixr**)> run;
  std::function<uint32_t(uint32_t)> value;
  int32_t outDepth;
};

TEST_P(DepthConvert, EveryPixelFollowsTheValueRuleAndTheFrameStaysClear) {
  const ConversionCase cases[] = {
      {"4 to 8", 4, [](IPWState* s, pixr* p, pixr** o) { return w_convert4To8bpp(s, p, o); },
       [](uint32_t v) { return 17 * v; }, 8},
      {"8 to 4", 8, [](IPWState* s, pixr* p, pixr** o) { return w_convert8To4bpp(s, p, o); },
       [](uint32_t v) { return v >> 4; }, 4},
      {"1 to 8 flag 1", 1,
       [](IPWState* s, pixr* p, pixr** o) { return w_convert1To8bpp(s, p, 1, o); },
       [](uint32_t v) { return v ? 0u : 255u; }, 8},
      {"1 to 8 flag 0", 1,
       [](IPWState* s, pixr* p, pixr** o) { return w_convert1To8bpp(s, p, 0, o); },
       [](uint32_t v) { return v ? 255u : 0u; }, 8},
      {"1 to 8 flag 2", 1,
       [](IPWState* s, pixr* p, pixr** o) { return w_convert1To8bpp(s, p, 2, o); },
       [](uint32_t v) { return v ? 255u : 0u; }, 8},
      {"1 to 4 flag 0", 1,
       [](IPWState* s, pixr* p, pixr** o) { return w_convert1To4bpp(s, p, 0, o); },
       [](uint32_t v) { return v ? 15u : 0u; }, 4},
      {"1 to 4 flag 2 inverts", 1,
       [](IPWState* s, pixr* p, pixr** o) { return w_convert1To4bpp(s, p, 2, o); },
       [](uint32_t v) { return v ? 0u : 15u; }, 4},
      {"1 to 16 flag 1", 1,
       [](IPWState* s, pixr* p, pixr** o) { return w_convert1To16bpp(s, p, 1, o); },
       [](uint32_t v) { return v ? 0u : 0xFFFFu; }, 16},
      {"1 to 16 flag 2 does not invert", 1,
       [](IPWState* s, pixr* p, pixr** o) { return w_convert1To16bpp(s, p, 2, o); },
       [](uint32_t v) { return v ? 0xFFFFu : 0u; }, 16},
      {"1 to 8 by values, low bytes", 1,
       [](IPWState* s, pixr* p, pixr** o) {
         return w_convert1To8bppByValues(s, p, 0x120, 0x3FF, o);
       },
       [](uint32_t v) { return v ? 0xFFu : 0x20u; }, 8},
  };
  std::mt19937 rng(7);
  for (int32_t width : {1, 9, 10, 37, 64}) {
    for (const ConversionCase& c : cases) {
      pixr* src = make(width, 5, c.srcDepth);
      fillRandom(src, rng);
      pixr* out = nullptr;
      ASSERT_EQ(0u, c.run(state, src, &out)) << c.what;
      owned.push_back(out);
      EXPECT_EQ(c.outDepth, out->depth) << c.what;
      EXPECT_TRUE(
          pixelsAre(out, 0, [&](int32_t x, int32_t y) { return c.value(pixelAt(src, x, y)); }))
          << c.what << " width " << width;
      EXPECT_TRUE(frameIsClear(out)) << c.what << " width " << width;
    }
  }
}

TEST_P(DepthConvert, ValueTablesMapInPlaceAndPerChannel) {
  std::mt19937 rng(11);
  // 4 bits: the table is taken to 4 bits, so an entry above 15 does not reach the neighbour.
  uint8_t lut4[16];
  for (int v = 0; v < 16; ++v) lut4[v] = static_cast<uint8_t>(15 - v);
  lut4[3] = 0xF7;
  pixr* four = make(13, 4, 4);
  fillRandom(four, rng);
  pixr* mapped = nullptr;
  ASSERT_EQ(0u, w_applyLut(state, four, lut4, &mapped));
  owned.push_back(mapped);
  EXPECT_TRUE(pixelsAre(
      mapped, 0, [&](int32_t x, int32_t y) { return uint32_t(lut4[pixelAt(four, x, y)] & 15u); }));
  EXPECT_TRUE(frameIsClear(mapped));

  // 8 bits, three channels, in place: the same table on every channel.
  uint8_t lut8[256];
  for (int v = 0; v < 256; ++v) lut8[v] = static_cast<uint8_t>((v * 7 + 3) & 0xFF);
  pixr* rgb = make(21, 3, 8, kPixrFrame, 3);
  fillRandom(rgb, rng);
  pixr* before = nullptr;
  ASSERT_EQ(0u, w_copyPixrFramed(state, rgb, &before));
  owned.push_back(before);
  pixr* self = rgb;
  ASSERT_EQ(0u, w_applyLut(state, rgb, lut8, &self));
  EXPECT_EQ(rgb, self);
  for (int32_t c = 0; c < 3; ++c) {
    EXPECT_TRUE(pixelsAre(rgb, c, [&](int32_t x, int32_t y) {
      return uint32_t(lut8[pixelAt(channelOf(before, c), x, y)]);
    }));
  }
  EXPECT_TRUE(frameIsClear(rgb));

  // 8 to 4 keeps three channels and their colour space.
  pixr* four3 = nullptr;
  ASSERT_EQ(0u, w_convert8To4bpp(state, rgb, &four3));
  owned.push_back(four3);
  EXPECT_EQ(3, four3->channelCount);
  EXPECT_EQ(kPixrColorRgb, four3->channels[0]->colorSpace);
}

TEST_P(DepthConvert, RefusedImagesAndReusedOutputs) {
  pixr* out = nullptr;
  EXPECT_EQ(kIpPixrChannels, w_convert4To8bpp(state, make(4, 4, 4, kPixrFrame, 3), &out));
  EXPECT_EQ(kIpPixrDepth, w_convert8To4bpp(state, make(4, 4, 4), &out));
  EXPECT_EQ(kIpPixrNeedsFrame, w_convert1To8bpp(state, make(4, 4, 1, 0), 1, &out));
  EXPECT_EQ(kIpNullPointer, w_applyLut(state, make(4, 4, 8), nullptr, &out));
  EXPECT_EQ(kIpNullPointer, w_convert1To8bpp(state, nullptr, 1, &out));
  EXPECT_EQ(nullptr, out);

  // An output 32 pixels smaller than wanted is kept; nothing lands past its rows, and the
  // strips it falls short by read 0.  One 33 smaller is refused.
  std::mt19937 rng(3);
  pixr* src = make(70, 40, 1);
  fillRandom(src, rng);
  pixr* smaller = make(38, 8, 8);
  ASSERT_EQ(0u, w_convert1To8bpp(state, src, 1, &smaller));
  EXPECT_TRUE(
      pixelsAre(smaller, 0, [&](int32_t x, int32_t y) { return pixelAt(src, x, y) ? 0u : 255u; }));
  EXPECT_TRUE(frameIsClear(smaller));
  pixr* tooSmall = make(37, 8, 8);
  EXPECT_EQ(kIpBadDimensions, w_convert1To8bpp(state, src, 1, &tooSmall));
  pixr* four = make(70, 40, 4);
  fillRandom(four, rng);
  pixr* smaller8 = make(38, 8, 8);
  ASSERT_EQ(0u, w_convert4To8bpp(state, four, &smaller8));
  EXPECT_TRUE(frameIsClear(smaller8));
}

INSTANTIATE_BOTH_WORD_SIZES(DepthConvert);

uint32_t countYield(void* arg) {
  ++*static_cast<int*>(arg);
  return 0;
}

TEST_F(IpTest, EightBitTableCoreAsksTheYieldCallbackEvery1024Rows) {
  uint8_t lut[256] = {};
  for (int32_t rows : {1023, 2048}) {
    pixr* p = make(3, rows, 8);
    int calls = 0;
    state->yieldFn = countYield;
    state->yieldArg = &calls;
    state->yieldInterval = 1000000;
    state->yieldCountdown = 1000000;
    ASSERT_EQ(0u, i_map8bppLut(state, p->data, 3 + 64, rows + 64, p->bytesPerLine, p->data,
                               p->bytesPerLine, lut));
    EXPECT_EQ(rows / 1024, calls) << rows;
    state->yieldFn = nullptr;
  }
}

}  // namespace
