// Composition and the grey-and-mask operations against independent tools: netpbm's pamcomp
// with a 0/255 alpha mask is the 1-bit-mask composition (the mask's 1 shows the foreground);
// ImageMagick's Darken and Lighten against the mask drawn 0 where it is 1 and 255 elsewhere
// are ops 28 (black under the mask) and 16 (white outside it); under both word sizes.

#include <random>

#include "imagelib/pixr.h"
#include "tests/imagelib/pnmfixture.h"
#include "tests/support/tempdir.h"

namespace {

// Random images go to PNM files in a temporary directory, a command-line tool combines them, and
// its output is read back as the wanted pixels. The library then combines the same in-memory
// images, and each image pixel must match exactly, with no tolerance.
class ComposeOracles : public WordSizeTest {};

// Full alpha makes pamcomp show the overlay alone and zero the underlying image alone, so no
// blended values arise.
uint32_t alphaOfMask(uint32_t bit) {
  return bit != 0 ? 255u : 0u;
}
uint32_t blackWhereSet(uint32_t bit) {
  return bit != 0 ? 0u : 255u;
}

TEST_P(ComposeOracles, OneBitCompositionEqualsNetpbmPamcompAlpha) {
  TempDir dir;
  // The fixed seed gives both word sizes the same images.
  std::mt19937 rng(111);
  for (int32_t channels : {1, 3}) {
    // As 1-bit rows, 21 ends inside a 32-bit word, 64 ends on a word boundary and 99 runs 3 bits
    // into a fourth word.
    for (int32_t width : {1, 21, 64, 99}) {
      pixr* mask = make(width, 7, 1);
      pixr* fg = make(width, 7, 8, kPixrFrame, channels);
      pixr* bg = make(width, 7, 8, kPixrFrame, channels);
      fillRandom(mask, rng);
      fillRandom(fg, rng);
      fillRandom(bg, rng);
      writePnm(dir.file("mask.pgm"), mask, 255, alphaOfMask);
      writePnm(dir.file("fg.pnm"), fg, 255);
      writePnm(dir.file("bg.pnm"), bg, 255);
      ASSERT_TRUE(runTool("pamcomp -alpha='" + dir.file("mask.pgm") + "' '" + dir.file("fg.pnm") +
                          "' '" + dir.file("bg.pnm") + "' > '" + dir.file("out.pnm") + "'"));
      const PnmImage want = readPnm(dir.file("out.pnm"));
      ASSERT_EQ(width, want.width);
      pixr* out = nullptr;
      // The background comes before the foreground here; pamcomp takes the overlay first.
      ASSERT_EQ(0u, w_grayBinarySel(state, bg, fg, mask, &out));
      owned.push_back(out);
      for (int32_t c = 0; c < channels; ++c) {
        EXPECT_TRUE(pixelsAre(out, c, [&](int32_t x, int32_t y) { return want.at(x, y, c); }))
            << "width " << width << " channels " << channels;
      }
    }
  }
}

TEST_P(ComposeOracles, GreyMaskOpsEqualImageMagickDarkenAndLighten) {
  TempDir dir;
  std::mt19937 rng(112);
  for (int32_t width : {3, 40, 77}) {
    pixr* image = make(width, 6, 8);
    pixr* mask = make(width, 6, 1);
    fillRandom(image, rng);
    fillRandom(mask, rng);
    writePnm(dir.file("image.pgm"), image, 255);
    writePnm(dir.file("mask.pgm"), mask, 255, blackWhereSet);
    struct Op {
      uint32_t code;
      const char* compose;
    };
    // Darken keeps the smaller value and Lighten the larger. For a pixel of 90, mask 1 is drawn as
    // 0 and gives 0 and 90; mask 0 is drawn as 255 and gives 90 and 255.
    for (const Op& op : {Op{28, "Darken"}, Op{16, "Lighten"}}) {
      ASSERT_TRUE(runTool(std::string("convert '") + dir.file("image.pgm") + "' '" +
                          dir.file("mask.pgm") + "' -compose " + op.compose +
                          " -composite -depth 8 '" + dir.file("out.pgm") + "'"));
      const PnmImage want = readPnm(dir.file("out.pgm"));
      pixr* out = nullptr;
      ASSERT_EQ(0u, w_grayBinaryOp(state, image, mask, op.code, &out));
      owned.push_back(out);
      EXPECT_TRUE(pixelsAre(out, 0, [&](int32_t x, int32_t y) { return want.at(x, y); }))
          << op.compose << " width " << width;
    }
  }
}

// The TEST_P bodies run only through this instantiation, once for each word size.
INSTANTIATE_BOTH_WORD_SIZES(ComposeOracles);

}  // namespace
