// Tests of RGB to grey and colormaps: the three weightings on the worked colours and on random
// images against their formulas under both word sizes; the conversion in place; palette images
// to RGB at 4 and 8 bits with odd regions and indices past the entry count; colormap records
// and the colour cube.

#include <cmath>
#include <random>

#include "imagelib/pixr.h"
#include "tests/imagelib/bandfixture.h"

namespace {

// Compares the library's grey and palette conversions, pixel by pixel, with scalar rules
// recomputed from the source image. The three grey rules are first held to literal values and then
// serve as the reference for random images; the in-place test reuses the first rule. Images go
// into the fixture's owned list, while the tests destroy their colormaps themselves.
class RgbGrey : public WordSizeTest {};

using GreyFn = uint32_t (*)(IPWState*, pixr*, pixr**);

// Each product is floored before the sum, so white gives 76 + 149 + 29 = 254, not 255.
uint32_t grey601(uint32_t r, uint32_t g, uint32_t b) {
  return (uint32_t(std::floor(0.299 * r)) + uint32_t(std::floor(0.587 * g)) +
          uint32_t(std::floor(0.114 * b))) &
         0xFF;
}
// Each product is rounded to nearest before the sum; white, the largest case, gives 64 + 175 + 16
// = 255 and still fits a byte.
uint32_t greyLuminance(uint32_t r, uint32_t g, uint32_t b) {
  return (uint32_t(std::floor(0.252939 * r + 0.5)) + uint32_t(std::floor(0.684458 * g + 0.5)) +
          uint32_t(std::floor(0.062603 * b + 0.5))) &
         0xFF;
}
// Weights of 1/4, 5/8 and 1/8, truncated at each shift: white gives 63 + 127 + 31 + 31 = 252.
uint32_t greyShift(uint32_t r, uint32_t g, uint32_t b) {
  return (r >> 2) + (g >> 1) + (g >> 3) + (b >> 3);
}

TEST_P(RgbGrey, WeightingsOnWorkedColoursAndRandomImages) {
  struct Weighting {
    GreyFn fn;
    uint32_t (*rule)(uint32_t, uint32_t, uint32_t);
    uint32_t white, red, green, blue;
  };
  const Weighting weightings[] = {{w_rgbToGray, grey601, 254, 76, 149, 29},
                                  {w_rgbToGrayAlt, greyLuminance, 255, 64, 175, 16},
                                  {w_rgbToGrayFast, greyShift, 252, 63, 158, 31}};
  std::mt19937 rng(61);
  for (const Weighting& w : weightings) {
    // The rule must reproduce the literals before it can stand as the reference for the library's
    // output below.
    EXPECT_EQ(w.white, w.rule(255, 255, 255));
    EXPECT_EQ(w.red, w.rule(255, 0, 0));
    EXPECT_EQ(w.green, w.rule(0, 255, 0));
    EXPECT_EQ(w.blue, w.rule(0, 0, 255));
    for (int32_t width : {1, 6, 29}) {
      pixr* rgb = make(width, 4, 8, kPixrFrame, 3);
      fillRandom(rgb, rng);
      // One known white pixel ties the library's output to the literal as well as to the rule.
      setPixelAt(rgb->channels[0], 0, 0, 255);
      setPixelAt(rgb->channels[1], 0, 0, 255);
      setPixelAt(rgb->channels[2], 0, 0, 255);
      pixr* grey = nullptr;
      ASSERT_EQ(0u, w.fn(state, rgb, &grey));
      owned.push_back(grey);
      EXPECT_EQ(w.white, pixelAt(grey, 0, 0));
      EXPECT_EQ(kPixrColorSingle, grey->colorSpace);
      EXPECT_TRUE(pixelsAre(grey, 0, [&](int32_t x, int32_t y) {
        return w.rule(pixelAt(rgb->channels[0], x, y), pixelAt(rgb->channels[1], x, y),
                      pixelAt(rgb->channels[2], x, y));
      }));
      EXPECT_TRUE(frameIsClear(grey));
    }
  }
  EXPECT_EQ(127u, grey601(128, 128, 128));
  pixr* out = nullptr;
  // Each call is wrong in one respect only, depth 4 or a single channel, so the code returned
  // identifies the cause.
  EXPECT_EQ(kIpBadDepth, w_rgbToGray(state, make(4, 4, 4, kPixrFrame, 3), &out));
  EXPECT_EQ(kIpBadDepth, w_rgbToGrayFast(state, make(4, 4, 4, kPixrFrame, 3), &out));
  EXPECT_EQ(kIpPixrChannels, w_rgbToGray(state, make(4, 4, 8), &out));
}

TEST_P(RgbGrey, InPlaceTheRecordBecomesOneGreyChannel) {
  std::mt19937 rng(3);
  pixr* rgb = nullptr;
  ASSERT_EQ(0u, w_createMultiPixr(state, 11, 3, 8, 300u << 16, 300u << 16, kPixrFrame, 3,
                                  kPixrColorRgb, nullptr, &rgb));
  owned.push_back(rgb);
  fillRandom(rgb, rng);
  pixr* before = nullptr;
  // The conversion overwrites its own source, so the expected greys must come from a copy taken
  // beforehand.
  ASSERT_EQ(0u, w_copyPixrFramed(state, rgb, &before));
  owned.push_back(before);
  ASSERT_EQ(0u, w_rgbToGrayInPlace(state, rgb));
  EXPECT_EQ(1, rgb->channelCount);
  EXPECT_EQ(8, rgb->depth);
  EXPECT_EQ(kPixrColorSingle, rgb->colorSpace);
  EXPECT_TRUE(pixelsAre(rgb, 0, [&](int32_t x, int32_t y) {
    return grey601(pixelAt(before->channels[0], x, y), pixelAt(before->channels[1], x, y),
                   pixelAt(before->channels[2], x, y));
  }));
}

TEST_P(RgbGrey, PaletteImagesToRgb) {
  PixrColormap* map = nullptr;
  ASSERT_EQ(0u, w_createColormap(state, 20, &map));
  for (uint32_t i = 0; i < 20; ++i) {
    // Entry i is (10i, 10i + 1, 10i + 2), at most 192, so a wrong index or a swapped channel
    // changes the value.
    map->entries[4 * i] = uint8_t(10 * i);
    map->entries[4 * i + 1] = uint8_t(10 * i + 1);
    map->entries[4 * i + 2] = uint8_t(10 * i + 2);
  }
  std::mt19937 rng(6);
  for (int32_t depth : {4, 8}) {
    pixr* src = make(23, 5, depth);
    fillRandom(src, rng);
    // At 4 bits an odd first column starts mid-byte: column 3 lies 12 bits into the image row.
    const IPRect regions[] = {{nullptr, nullptr, 0, 0, 23, 5, 0},
                              {nullptr, nullptr, 3, 1, 7, 3, 0},
                              {nullptr, nullptr, 5, 0, 1, 5, 0}};
    for (const IPRect& r : regions) {
      IPRect rect = r;
      pixr* out = nullptr;
      ASSERT_EQ(0u, w_expandColormap(state, src, &rect, map, &out));
      owned.push_back(out);
      for (int32_t c = 0; c < 3; ++c) {
        EXPECT_TRUE(pixelsAre(out, c,
                              [&](int32_t x, int32_t y) {
                                uint32_t v = pixelAt(src, x + r.x, y + r.y);
                                // Only depth 8 gets here, as 4-bit indices stop at 15. Entry 0 is
                                // (0, 1, 2), not black.
                                if (v >= 20) v = 0;  // past the entry count: entry 0
                                return uint32_t(map->entries[4 * v + c]);
                              }))
            << depth << " bits from column " << r.x;
      }
      EXPECT_TRUE(frameIsClear(out));
    }
    // Columns 20 to 23 run one past the width of 23.
    IPRect past{nullptr, nullptr, 20, 0, 4, 5, 0};
    pixr* none = nullptr;
    EXPECT_EQ(kIpBadParam, w_expandColormap(state, src, &past, map, &none));
    IPRect empty{nullptr, nullptr, 2, 2, 0, 1, 0};
    EXPECT_EQ(kIpRangeError, w_expandColormap(state, src, &empty, map, &none));
    EXPECT_EQ(nullptr, none);
  }
  EXPECT_EQ(0u, w_destroyColormap(state, &map));
}

INSTANTIATE_BOTH_WORD_SIZES(RgbGrey);

TEST_F(IpTest, ColormapRecordsAndTheColourCube) {
  PixrColormap* map = nullptr;
  ASSERT_EQ(0u, w_createColormap(state, 256, &map));
  EXPECT_EQ(256u, map->count);
  EXPECT_EQ(1u, map->constant);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(0, map->entries[i]);
  // A non-null output pointer is refused and the map survives, since the next call fills it.
  EXPECT_EQ(kIpExpectedNull, w_createColormap(state, 16, &map));
  ASSERT_EQ(0u, w_fillColormapCube(state, 6, 6, 6, 0, map, nullptr));
  const uint8_t levels[] = {0, 51, 102, 153, 204, 255};
  for (int k = 0; k < 216; ++k) {
    // The first channel varies slowest: k = 100 gives levels 2, 4, 4, that is 102, 204, 204.
    ASSERT_EQ(levels[k / 36], map->entries[4 * k]) << k;
    ASSERT_EQ(levels[(k / 6) % 6], map->entries[4 * k + 1]) << k;
    ASSERT_EQ(levels[k % 6], map->entries[4 * k + 2]) << k;
  }
  EXPECT_EQ(0, map->entries[4 * 216]);
  // 7 x 7 x 7 needs 343 entries, more than the 256 here.
  EXPECT_EQ(kIpBadParam, w_fillColormapCube(state, 7, 7, 7, 0, map, nullptr));
  // Must also null the pointer, or the next create would be refused.
  EXPECT_EQ(0u, w_destroyColormap(state, &map));
  // The whole count is kept: a colormap claims only the entries it has.
  ASSERT_EQ(0u, w_createColormap(state, 70000, &map));
  EXPECT_EQ(70000u, map->count);
  // Touches the last of the 4 x 70000 bytes, so the storage must match the count.
  map->entries[4 * 69999 + 3] = 0;
  EXPECT_EQ(0u, w_destroyColormap(state, &map));
}

}  // namespace
