// TIFF-FX colour: the CIELab formulas for single colours, the table-driven Lab to sRGB and
// grey conversion of strip rows for each Lab variant and Decode range, and the byte helpers of
// the strip reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "doclayer/common/cielab.h"
#include "doclayer/tiff/tfx_internal.h"

namespace {

TEST(CieLab, CubeRoot) {
  EXPECT_NEAR(LabCubeRoot(8.0f, 1e-5f), 2.0f, 1e-5f);
  EXPECT_NEAR(LabCubeRoot(-8.0f, 1e-5f), -2.0f, 1e-5f);
  EXPECT_EQ(LabCubeRoot(0.0f, 1e-5f), 0.0f);
  EXPECT_NEAR(LabCubeRoot(0.001f, 1e-9f), 0.1f, 1e-4f);
  // A tolerance that cannot be met still ends after its 25 steps.
  EXPECT_NEAR(LabCubeRoot(1000.0f, 0.0f), 10.0f, 1e-3f);
}

TEST(CieLab, ItuLabAndSrgb) {
  uint8_t r = 0, g = 0, b = 0;
  ASSERT_EQ(ItuLabToSrgb(255, 128, 96, &r, &g, &b, nullptr), 0u);
  EXPECT_GE(r, 250);
  EXPECT_GE(g, 250);
  EXPECT_GE(b, 250);
  ASSERT_EQ(ItuLabToSrgb(0, 128, 96, &r, &g, &b, nullptr), 0u);
  EXPECT_EQ(r + g + b, 0);
  // A Decode whose a maximum has denominator 0 is refused and writes nothing.
  int32_t decode[12] = {0, 1, 100, 1, -100, 1, 100, 0, -100, 1, 100, 1};
  r = g = b = 7;
  EXPECT_EQ(ItuLabToSrgb(100, 100, 100, &r, &g, &b, decode), 2u);
  EXPECT_EQ(r + g + b, 21);
  uint16_t l = 9, a = 9, bb = 9;
  EXPECT_EQ(SrgbToItuLab(1, 2, 3, &l, &a, &bb, decode), 2u);
  EXPECT_EQ(l + a + bb, 27);
  // Colours come back through the encoding within its rounding.
  const uint8_t colours[][3] = {{255, 255, 255}, {200, 30, 40}, {20, 160, 90}, {90, 90, 240}};
  for (const auto& c : colours) {
    uint16_t lab[3];
    ASSERT_EQ(SrgbToItuLab(c[0], c[1], c[2], &lab[0], &lab[1], &lab[2], nullptr), 0u);
    uint8_t back[3];
    ASSERT_EQ(ItuLabToSrgb(lab[0], lab[1], lab[2], &back[0], &back[1], &back[2], nullptr), 0u);
    for (int k = 0; k < 3; ++k) {
      // Near black the sRGB curve is steep: one step of the 8-bit encoding moves it further.
      EXPECT_NEAR(back[k], c[k], c[k] < 32 ? 12 : 6) << int(c[0]) << " channel " << k;
    }
  }
}

// One pixel through the row converter of a variant; the bytes sit at x ^ 3 of their word.
struct LabPixel {
  uint32_t variant;
  uint8_t lab[3];
  std::vector<int32_t> decode;  // empty: none
  uint8_t rgb[3];
};

TEST(TfxColor, LabVectorsOfEachVariantAndDecodeRange) {
  const std::vector<int32_t> six = {0, 1, 100, 1, -100, 1, 100, 1, -50, 1, 150, 1};
  const std::vector<int32_t> lOnly = {0, 1, 100, 1};
  const std::vector<int32_t> wideL = {0, 1, 200, 1};
  const LabPixel cases[] = {
      // CIELab: signed a and b bytes.
      {1, {255, 0, 0}, {}, {255, 255, 255}},
      {1, {0, 0, 0}, {}, {0, 0, 0}},
      {1, {128, 40, 226}, {}, {162, 94, 171}},
      {1, {200, 200, 60}, {}, {112, 218, 72}},
      // ICCLab: the same colours with a and b moved by 128.
      {2, {255, 128, 128}, {}, {255, 255, 255}},
      {2, {128, 168, 98}, {}, {162, 94, 171}},
      {2, {60, 20, 230}, {}, {0, 77, 0}},
      // ITULab with the T.42 default ranges: neutral is (L, 128, 96).
      {3, {0, 128, 96}, {}, {0, 0, 0}},
      {3, {0, 0, 0}, {}, {0, 40, 110}},
      {3, {255, 128, 96}, {}, {255, 255, 255}},
      {3, {200, 180, 60}, {}, {234, 173, 248}},
      {3, {90, 40, 200}, {}, {0, 100, 0}},
      {3, {255, 255, 0}, {}, {255, 255, 255}},
      // ITULab with Decode: six values; two values give a and b the L range; an L range past
      // 100 reaches the last entry of the inverse table.
      {3, {128, 64, 192}, six, {57, 138, 0}},
      {3, {255, 128, 43}, six, {255, 255, 255}},
      {3, {128, 200, 30}, lOnly, {235, 3, 103}},
      {3, {255, 0, 255}, wideL, {255, 254, 202}},
  };
  for (const LabPixel& c : cases) {
    uint8_t words[3][4] = {};
    for (int k = 0; k < 3; ++k) words[k][0 ^ 3] = c.lab[k];
    uint8_t* channels[3] = {words[0], words[1], words[2]};
    const int32_t* decode = c.decode.empty() ? nullptr : c.decode.data();
    uint32_t count = static_cast<uint32_t>(c.decode.size() / 2);
    ASSERT_EQ(wp_TfxLabToRgbRows(nullptr, channels, 1, 1, 4, c.variant, decode, count), 0u);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(words[k][3], c.rgb[k]) << "variant " << c.variant << " lab " << int(c.lab[0]) << ","
                                       << int(c.lab[1]) << "," << int(c.lab[2]) << " channel " << k;
    }
  }
}

TEST(TfxColor, TablesFollowTheFloatingPointFormulas) {
  // Within the range the tables cover (each of fx, fy, fz from 0 to 1) the integer path stays
  // near the single-colour formulas; near black, where the sRGB curve is steepest, one step of
  // its 1024-entry table is wider.
  int checked = 0;
  for (int l = 60; l < 256; l += 15) {
    for (int a = 0; a < 256; a += 15) {
      for (int b = 0; b < 256; b += 15) {
        float fy = (l / 255.0f * 100 + 16) / 116;
        float fx = fy + (a / 255.0f * 170 - 85.333336f) / 500;
        float fz = fy - (b / 255.0f * 200 - 75.29412f) / 200;
        if (fx < 0 || fx >= 1 || fz < 0 || fz >= 1 || fy >= 1) continue;
        uint8_t words[3][4] = {};
        words[0][3] = static_cast<uint8_t>(l);
        words[1][3] = static_cast<uint8_t>(a);
        words[2][3] = static_cast<uint8_t>(b);
        uint8_t* channels[3] = {words[0], words[1], words[2]};
        wp_TfxLabToRgbRows(nullptr, channels, 1, 1, 4, 3, nullptr, 0);
        uint8_t rgb[3];
        ItuLabToSrgb(static_cast<uint16_t>(l), static_cast<uint16_t>(a), static_cast<uint16_t>(b),
                     &rgb[0], &rgb[1], &rgb[2], nullptr);
        for (int k = 0; k < 3; ++k) {
          int tolerance = std::min(words[k][3], rgb[k]) < 32 ? 12 : 4;
          EXPECT_NEAR(words[k][3], rgb[k], tolerance) << l << "," << a << "," << b << " " << k;
        }
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 500);
}

TEST(TfxColor, DecodeRangesThatConvertNothing) {
  // An L pair out of order leaves the rows as they are; the driver still answers 0.
  const int32_t reversed[12] = {100, 1, 0, 1, -128, 1, 127, 1, -128, 1, 127, 1};
  uint8_t words[3][8];
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 8; ++i) words[k][i] = static_cast<uint8_t>(40 * k + i);
  }
  uint8_t* channels[3] = {words[0], words[1], words[2]};
  uint8_t before[3][8];
  memcpy(before, words, sizeof words);
  EXPECT_EQ(wp_TfxLabToRgbRows(nullptr, channels, 8, 1, 8, 3, reversed, 6), kIoCorrupt);
  EXPECT_EQ(memcmp(before, words, sizeof words), 0);
  // A variant outside 1 to 3 without Decode converts nothing.
  EXPECT_EQ(wp_TfxLabToRgbRows(nullptr, channels, 8, 1, 8, 7, nullptr, 0), 0u);
  EXPECT_EQ(memcmp(before, words, sizeof words), 0);
}

TEST(TfxColor, ItuLabGrey) {
  struct Case {
    std::vector<int32_t> decode;
    uint32_t rc;
    uint8_t from255;  // what byte 255 becomes
    uint8_t from100;
  } cases[] = {
      {{}, 0, 255, 100},                       // no Decode: as stored
      {{0, 1, 100, 1}, 0, 255, 100},           // exactly 0 to 100: as stored
      {{0, 1, 50, 1}, 0, 50, 19},              // remapped into L* units
      {{20, 1, 60, 1}, 0, 60, 35},             // 100 * 40 / 255 + 20
      {{60, 1, 20, 1}, kIoCorrupt, 255, 100},  // out of order
      {{30, 1, 30, 1}, 0, 255, 100},           // empty range: unchanged
  };
  for (const Case& c : cases) {
    uint8_t row[4] = {0, 0, 100, 255};  // samples 0 = 255, 1 = 100
    const int32_t* decode = c.decode.empty() ? nullptr : c.decode.data();
    EXPECT_EQ(wp_TfxLabToGreyRows(nullptr, row, 2, 1, 4, decode,
                                  static_cast<uint32_t>(c.decode.size() / 2)),
              c.rc);
    EXPECT_EQ(row[3], c.from255);
    EXPECT_EQ(row[2], c.from100);
  }
}

TEST(TfxColor, BitReversalAndWordSwaps) {
  uint8_t bytes[] = {0x01, 0xC0, 0x00, 0xFF, 0x5A};
  wp_TfxReverseBits(bytes, sizeof bytes);
  const uint8_t reversed[] = {0x80, 0x03, 0x00, 0xFF, 0x5A};
  EXPECT_EQ(memcmp(bytes, reversed, sizeof bytes), 0);

  uint8_t words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int64_t count : {-3, -1, 0}) {
    wp_TfxSwapRows32(words, count);
    EXPECT_EQ(words[0], 1);
  }
  wp_TfxSwapRows32(words, 5);  // two words: every word that holds a counted byte
  const uint8_t swapped[8] = {4, 3, 2, 1, 8, 7, 6, 5};
  EXPECT_EQ(memcmp(words, swapped, 8), 0);
}

}  // namespace
