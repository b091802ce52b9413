// TIFF-FX colour towards the Lab encodings: sRGB rows into CIELab, ICCLab and ITULab bytes and
// back, grey into ITULab L, the forward table, the row packer and the JPEG size probe.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "doclayer/tiff/tfx_internal.h"
#include "imagelib/pixr.h"
#include "tests/doclayer/tiff/tfx_fixture.h"
#include "tests/support/jpegfixture.h"

namespace {

using namespace tfxtest;

// A library state with the default hooks.
IPWState* newState() {
  IPWState* state = nullptr;
  w_createState(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, 0, nullptr, nullptr, &state);
  return state;
}

// One row of pixels through the converters; samples sit at x ^ 3 of their words.
struct Row3 {
  explicit Row3(const std::vector<std::array<uint8_t, 3>>& pixels) : width(pixels.size()) {
    for (auto& p : planes) p.assign((width + 3) / 4 * 4, 0);
    for (size_t x = 0; x < width; ++x) {
      for (int k = 0; k < 3; ++k) planes[k][x ^ 3] = pixels[x][k];
    }
  }
  uint8_t at(size_t x, int k) const { return planes[k][x ^ 3]; }
  uint8_t* const* channels() {
    starts[0] = planes[0].data();
    starts[1] = planes[1].data();
    starts[2] = planes[2].data();
    return starts;
  }
  size_t width;
  std::vector<uint8_t> planes[3];
  uint8_t* starts[3] = {};
};

TEST(TfxLabEncoding, NeutralColoursOfEachVariant) {
  struct Case {
    uint32_t variant;
    uint8_t white[3], black[3];
  } cases[] = {
      {1, {255, 0, 0}, {0, 0, 0}},  // signed a and b: neutral is 0
      {2, {255, 128, 128}, {0, 128, 128}},
      {3, {255, 128, 96}, {0, 128, 96}},  // the T.42 default ranges
  };
  for (const Case& c : cases) {
    Row3 row({{255, 255, 255}, {0, 0, 0}, {128, 128, 128}});
    ASSERT_EQ(0u, wp_TfxRgbToLabRows(nullptr, row.channels(), 3, 1, row.planes[0].size(), c.variant,
                                     nullptr, 0));
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(row.at(0, k), c.white[k], 1) << "variant " << c.variant << " channel " << k;
      EXPECT_NEAR(row.at(1, k), c.black[k], 1) << "variant " << c.variant << " channel " << k;
    }
    // A grey is neutral at any lightness.
    EXPECT_NEAR(row.at(2, 1), c.white[1], 1);
    EXPECT_NEAR(row.at(2, 2), c.white[2], 1);
  }
}

// Bytes made from sRGB come back through the Lab to sRGB rows with the same ranges.
TEST(TfxLabEncoding, RoundTripsThroughTheLabToRgbRows) {
  std::vector<std::array<uint8_t, 3>> colours;
  for (int r = 60; r <= 200; r += 35) {
    for (int g = 60; g <= 200; g += 35) {
      for (int b = 60; b <= 200; b += 35) colours.push_back({uint8_t(r), uint8_t(g), uint8_t(b)});
    }
  }
  const std::vector<int32_t> six = {0, 1, 100, 1, -100, 1, 100, 1, -100, 1, 100, 1};
  struct Case {
    uint32_t variant;
    const std::vector<int32_t>* decode;
  } cases[] = {{1, nullptr}, {2, nullptr}, {3, nullptr}, {3, &six}};
  for (const Case& c : cases) {
    Row3 row(colours);
    const int32_t* decode = c.decode != nullptr ? c.decode->data() : nullptr;
    const uint32_t count = c.decode != nullptr ? uint32_t(c.decode->size() / 2) : 0;
    const uint64_t line = row.planes[0].size();
    ASSERT_EQ(0u, wp_TfxRgbToLabRows(nullptr, row.channels(), uint32_t(row.width), 1, line,
                                     c.variant, decode, count));
    ASSERT_EQ(0u, wp_TfxLabToRgbRows(nullptr, row.channels(), uint32_t(row.width), 1, line,
                                     c.variant, decode, count));
    int worst = 0;
    for (size_t x = 0; x < colours.size(); ++x) {
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(row.at(x, k) - colours[x][k]));
    }
    EXPECT_LE(worst, 6) << "variant " << c.variant << (decode ? " with Decode" : "");
  }
  // A Decode pair out of order leaves the rows as they are.
  const int32_t reversed[12] = {100, 1, 0, 1, -128, 1, 127, 1, -128, 1, 127, 1};
  Row3 row({{10, 20, 30}});
  EXPECT_EQ(kIoCorrupt, wp_TfxRgbToLabRows(nullptr, row.channels(), 1, 1, 4, 3, reversed, 6));
  EXPECT_EQ(10, row.at(0, 0));
  // A Decode range of one part in 2^31 saturates instead of overflowing.
  const int32_t narrow[12] = {0, 1, 1, 2147483647, -100, 1, 100, 1, -100, 1, 100, 1};
  EXPECT_EQ(0u, wp_TfxRgbToLabRows(nullptr, row.channels(), 1, 1, 4, 3, narrow, 6));
  EXPECT_EQ(255, row.at(0, 0));
}

TEST(TfxLabEncoding, GreyToItuLabLightness) {
  struct Case {
    std::vector<int32_t> decode;
    uint32_t rc;
    uint8_t from255, from51;
  } cases[] = {
      {{}, 0, 255, 51},                       // no Decode: as stored
      {{0, 1, 100, 1}, 0, 255, 51},           // exactly 0 to 100: as stored
      {{0, 1, 50, 1}, 0, 255, 102},           // L* 20 of 0 to 50
      {{40, 1, 60, 1}, 0, 255, 0},            // clamped into the range
      {{60, 1, 20, 1}, kIoCorrupt, 255, 51},  // out of order
  };
  for (const Case& c : cases) {
    uint8_t row[4] = {0, 0, 51, 255};
    const int32_t* decode = c.decode.empty() ? nullptr : c.decode.data();
    EXPECT_EQ(c.rc, wp_TfxGreyToLabRows(nullptr, row, 2, 1, 4, decode,
                                        static_cast<uint32_t>(c.decode.size() / 2)));
    EXPECT_EQ(c.from255, row[3]);
    EXPECT_EQ(c.from51, row[2]);
  }
}

TEST(TfxLabEncoding, ImagesOfOneOrThreeChannels) {
  IPWState* state = newState();
  ASSERT_NE(nullptr, state);
  pixr* rgb = nullptr;
  ASSERT_EQ(0u,
            w_createMultiPixr(state, 3, 4, 8, 0, 0, kPixrFrame, 3, kPixrColorRgb, nullptr, &rgb));
  TfxPlanes pl = tfxPlanesOf(rgb);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t c = 0; c < 3; ++c) memset(pl.start[c] + y * pl.bytesPerLine, 0xFF, 4);
  }
  // Rows 2 and 3 only (the count is cut at the height).
  ASSERT_EQ(0u, wp_TfxConvertRgbToLab(nullptr, rgb, 3, nullptr, 0, 2, 9));
  EXPECT_EQ(255, pl.start[1][1 * pl.bytesPerLine + 3]);  // row 1 untouched
  EXPECT_EQ(128, pl.start[1][2 * pl.bytesPerLine + 3]);
  EXPECT_EQ(96, pl.start[2][3 * pl.bytesPerLine + 3]);
  EXPECT_EQ(kIoNotSupported, wp_TfxConvertRgbToLab(nullptr, rgb, 3, nullptr, 0, 4, 1));
  pixr* grey4 = nullptr;
  ASSERT_EQ(0u, w_createPixr(state, 3, 4, 4, 0, 0, kPixrFrame, &grey4));
  EXPECT_EQ(kIoNotSupported, wp_TfxConvertRgbToLab(nullptr, grey4, 3, nullptr, 0, 0, 1));
  w_destroyPixr(state, &grey4);

  // Bytes four at a time into words, first byte most significant; the last word padded with 0.
  pixr* grey = nullptr;
  ASSERT_EQ(0u, w_createPixr(state, 5, 2, 8, 0, 0, kPixrFrame, &grey));
  const uint8_t src[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  uint32_t dst[4] = {~0u, ~0u, ~0u, ~0u};
  ASSERT_EQ(0u, wp_TfxPackRowsBigEndian(grey, src, 5, reinterpret_cast<uint8_t*>(dst), 8));
  EXPECT_EQ(0x01020304u, dst[0]);
  EXPECT_EQ(0x05000000u, dst[1]);
  EXPECT_EQ(0x06070809u, dst[2]);
  EXPECT_EQ(0x0A000000u, dst[3]);
  // Rows too short for the image are refused.
  EXPECT_EQ(kIoBadParam, wp_TfxPackRowsBigEndian(grey, src, 4, reinterpret_cast<uint8_t*>(dst), 8));
  EXPECT_EQ(kIoBadParam, wp_TfxPackRowsBigEndian(grey, src, 5, reinterpret_cast<uint8_t*>(dst), 7));
  w_destroyPixr(state, &grey);
  w_destroyPixr(state, &rgb);
  w_destroyState(&state);
}

// The conversion driver reads the 0xF000 group as a number: 0x1000 to 0x3000 lead to the Lab
// encodings, ITULab with the image's Decode field.
TEST(TfxLabEncoding, DriverTakesTheImagesDecode) {
  TiffBuilder b;
  int ifd = b.addIfd();
  b.add(ifd, kTagImageWidth, kLong, {2});
  b.add(ifd, kTagImageLength, kLong, {1});
  b.add(ifd, kTagBitsPerSample, kShort, {8, 8, 8});
  b.add(ifd, kTagCompression, kShort, {1});
  b.add(ifd, kTagPhotometric, kShort, {10});
  b.add(ifd, kTagSamplesPerPixel, kShort, {3});
  b.add(ifd, kTagRowsPerStrip, kLong, {1});
  b.addDataRefs(ifd, kTagStripOffsets, {b.addData({0, 0, 0, 0, 0, 0})});
  b.add(ifd, kTagStripByteCounts, kLong, {6});
  const std::vector<uint32_t> decode = {0, 1,   100, 1, uint32_t(-100), 1, 100, 1, uint32_t(-50),
                                        1, 150, 1};
  b.add(ifd, kTagDecode, kSRational, decode);
  Session s(b.build());
  TfxPage* page = nullptr;
  std::vector<uint32_t> counts;
  ASSERT_EQ(0u, s.page(0, &page, &counts));
  uint32_t layer = 0;
  for (uint32_t l = 0; l < counts.size() && layer == 0; ++l) {
    if (counts[l] != 0) layer = l + 1;
  }
  ImageDesc d;
  const uint32_t rc = describe(page, layer, 0, &d);
  ASSERT_TRUE(rc == 0 || rc >= kIoWrongKind) << rc;

  IPWState* state = newState();
  ASSERT_NE(nullptr, state);
  pixr* target = nullptr;
  ASSERT_EQ(
      0u, w_createMultiPixr(state, 2, 1, 8, 0, 0, kPixrFrame, 3, kPixrColorRgb, nullptr, &target));
  TfxPlanes pl = tfxPlanesOf(target);
  const uint8_t pixels[2][3] = {{200, 120, 40}, {30, 90, 220}};
  struct Case {
    uint32_t flags, variant;
    bool withDecode;
  } cases[] = {{kTfxColorRgbToCieLab, 1, false},
               {kTfxColorRgbToIccLab, 2, false},
               {kTfxColorRgbToItuLab, 3, true}};
  for (const Case& c : cases) {
    Row3 want({{200, 120, 40}, {30, 90, 220}});
    const int32_t* values =
        c.withDecode ? reinterpret_cast<const int32_t*>(decode.data()) : nullptr;
    ASSERT_EQ(0u, wp_TfxRgbToLabRows(nullptr, want.channels(), 2, 1, 4, c.variant, values,
                                     c.withDecode ? 6 : 0));
    for (int x = 0; x < 2; ++x) {
      for (int k = 0; k < 3; ++k) pl.start[k][x ^ 3] = pixels[x][k];
    }
    ASSERT_EQ(0u, wp_TfxConvertColor(d.image, target, c.flags, 0, 1)) << c.flags;
    for (int x = 0; x < 2; ++x) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(want.at(x, k), pl.start[k][x ^ 3]) << c.flags << " pixel " << x << " " << k;
      }
    }
  }
  w_destroyPixr(state, &target);
  w_destroyState(&state);
}

TEST(TfxLabEncoding, ForwardTable) {
  const uint32_t* f = wp_TfxBuildLabForwardTable();
  EXPECT_EQ(f, wp_TfxBuildLabForwardTable());  // built once
  EXPECT_EQ(2259u, f[0]);                      // 0.13793103 x 16384
  EXPECT_NEAR(16384.0, f[4095], 2.0);          // the cube root of 1
  EXPECT_NEAR(8192.0, f[512], 4.0);            // the cube root of 1/8
  for (int i = 1; i < 4097; ++i) ASSERT_GE(f[i], f[i - 1]) << i;
}

TEST(TfxLabEncoding, JpegSizeFromTheHeader) {
  IPWState* state = newState();
  ASSERT_NE(nullptr, state);
  struct Case {
    uint32_t type, channels;
  } cases[] = {{3, 1}, {2, 1}, {7, 3}, {1, 1}};
  for (const Case& c : cases) {
    const Bytes stream = cjpeg(makePicture(37, 21, c.channels), "-quality 90");
    ASSERT_FALSE(stream.empty());
    TfxJpegInfo info{stream.data(), uint32_t(stream.size()), 0, 0};
    EXPECT_EQ(0u, wp_TfxGetJpegInfo(state, c.type, &info)) << c.type;
    EXPECT_EQ(37u, info.width);
    EXPECT_EQ(21u, info.height);
  }
  const uint8_t garbage[16] = {0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3};
  TfxJpegInfo bad{garbage, sizeof garbage, 9, 9};
  EXPECT_EQ(kIoCorrupt, wp_TfxGetJpegInfo(state, 3, &bad));
  EXPECT_EQ(0u, bad.width + bad.height);
  TfxJpegInfo empty{nullptr, 0, 0, 0};
  EXPECT_EQ(kIoBadParam, wp_TfxGetJpegInfo(state, 3, &empty));
  EXPECT_EQ(kIoBadParam, wp_TfxGetJpegInfo(state, 3, nullptr));
  w_destroyState(&state);
}

}  // namespace
