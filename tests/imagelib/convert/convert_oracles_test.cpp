// The 4-to-8-bit conversion against ImageMagick's `-depth 8` of a 4-bit grey image (maxval
// 15), which scales level v to 17 v; under both word sizes.

#include <random>

#include "imagelib/pixr.h"
#include "tests/imagelib/pnmfixture.h"
#include "tests/support/tempdir.h"

namespace {

class ConvertOracles : public WordSizeTest {};

TEST_P(ConvertOracles, FourTo8EqualsImageMagickDepth8) {
  TempDir dir;
  std::mt19937 rng(121);
  for (int32_t width : {1, 15, 16, 63}) {
    pixr* four = make(width, 9, 4);
    fillRandom(four, rng);
    writePnm(dir.file("in.pgm"), four, 15);
    ASSERT_TRUE(
        runTool("convert '" + dir.file("in.pgm") + "' -depth 8 '" + dir.file("out.pgm") + "'"));
    const PnmImage want = readPnm(dir.file("out.pgm"));
    ASSERT_EQ(255u, want.maxval);
    pixr* out = nullptr;
    ASSERT_EQ(0u, w_convert4To8bpp(state, four, &out));
    owned.push_back(out);
    EXPECT_TRUE(pixelsAre(out, 0, [&](int32_t x, int32_t y) { return want.at(x, y); }))
        << "width " << width;
  }
}

INSTANTIATE_BOTH_WORD_SIZES(ConvertOracles);

}  // namespace
