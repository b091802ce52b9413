// Rescaling and expansion against independent tools: ImageMagick's point sampling at sample
// offset 0 (output pixel k takes source pixel floor(k x source / output)), netpbm's pamenlarge
// and Leptonica's pixExpandReplicate; under both word sizes.
//
// ImageMagick subtracts a tiny epsilon from the offset it is given, so an offset of exactly 0
// lands one pixel short wherever k x source / output is a whole number; an offset of 0.0001 %
// (a millionth of a pixel) undoes that and changes no other sample for sizes below a million.

#include <leptonica/allheaders.h>

#include <random>

#include "imagelib/pixr.h"
#include "tests/imagelib/pnmfixture.h"
#include "tests/support/tempdir.h"

namespace {

class ScaleOracles : public WordSizeTest {};

TEST_P(ScaleOracles, RescaleEqualsImageMagickSampleAtOffsetZero) {
  TempDir dir;
  std::mt19937 rng(101);
  const int32_t sizes[][4] = {{37, 11, 80, 23},  {80, 23, 37, 11}, {7, 3, 17, 5},
                              {100, 40, 33, 40}, {64, 64, 1, 64},  {5, 9, 131, 2}};
  for (const auto& s : sizes) {
    for (int32_t channels : {1, 3}) {
      pixr* src = make(s[0], s[1], 8, kPixrFrame, channels);
      fillRandom(src, rng);
      writePnm(dir.file("in.pnm"), src, 255);
      ASSERT_TRUE(runTool("convert '" + dir.file("in.pnm") +
                          "' -define sample:offset=0.0001 -sample " + std::to_string(s[2]) + "x" +
                          std::to_string(s[3]) + "! -depth 8 '" + dir.file("out.pnm") + "'"));
      const PnmImage want = readPnm(dir.file("out.pnm"));
      ASSERT_EQ(s[2], want.width);
      pixr* out = nullptr;
      ASSERT_EQ(0u, w_rescalePixr(state, src, s[2], s[3], &out));
      owned.push_back(out);
      for (int32_t c = 0; c < channels; ++c) {
        EXPECT_TRUE(pixelsAre(out, c, [&](int32_t x, int32_t y) { return want.at(x, y, c); }))
            << s[0] << "x" << s[1] << " to " << s[2] << "x" << s[3];
      }
    }
  }
}

TEST_P(ScaleOracles, ExpansionEqualsNetpbmPamenlarge) {
  TempDir dir;
  std::mt19937 rng(102);
  for (int32_t factor : {2, 4, 8, 16}) {
    pixr* src = make(13, 5, 8, kPixrFrame, factor == 4 ? 3 : 1);
    fillRandom(src, rng);
    writePnm(dir.file("in.pnm"), src, 255);
    ASSERT_TRUE(runTool("pamenlarge " + std::to_string(factor) + " '" + dir.file("in.pnm") +
                        "' > '" + dir.file("out.pnm") + "'"));
    const PnmImage want = readPnm(dir.file("out.pnm"));
    ASSERT_EQ(13 * factor, want.width);
    pixr* out = nullptr;
    ASSERT_EQ(0u, w_expandBinary(state, src, factor, &out));
    owned.push_back(out);
    for (int32_t c = 0; c < src->channelCount; ++c) {
      EXPECT_TRUE(pixelsAre(out, c, [&](int32_t x, int32_t y) { return want.at(x, y, c); }))
          << "x" << factor;
    }
  }
}

TEST_P(ScaleOracles, ExpansionEqualsLeptonicaPixExpandReplicate) {
  std::mt19937 rng(103);
  for (int32_t depth : {1, 2, 4, 8}) {
    for (int32_t factor : {2, 4, 8, 16, 32}) {
      pixr* src = make(29, 4, depth);
      fillRandom(src, rng);
      PIX* l = pixCreate(29, 4, depth);
      for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 29; ++x) pixSetPixel(l, x, y, pixelAt(src, x, y));
      }
      PIX* big = pixExpandReplicate(l, factor);
      ASSERT_NE(nullptr, big);
      pixr* out = nullptr;
      ASSERT_EQ(0u, w_expandBinary(state, src, factor, &out));
      owned.push_back(out);
      EXPECT_TRUE(pixelsAre(out, 0,
                            [&](int32_t x, int32_t y) {
                              l_uint32 v = 0;
                              pixGetPixel(big, x, y, &v);
                              return uint32_t(v);
                            }))
          << depth << " bits x" << factor;
      pixDestroy(&big);
      pixDestroy(&l);
    }
  }
}

INSTANTIATE_BOTH_WORD_SIZES(ScaleOracles);

}  // namespace
