// Outputs reused 32 pixels larger and 32 pixels smaller than wanted, for the band-path
// operations that write whole rows: the image area they cover is right, nothing lands past the
// output's rows (the sanitizer build watches the last row), and a smaller output's frame strips
// read 0.  Under both word sizes.

#include <random>

#include "imagelib/pixr.h"
#include "tests/imagelib/bandfixture.h"

namespace {

class ReusedOutputs : public WordSizeTest {};

struct Operation {
  const char* what;
  int32_t srcDepth, outDepth;
  std::function<uint32_t(IPWState*, pixr*, pixr*, pixr**)> run;  // state, source, mask, out
  std::function<uint32_t(pixr*, pixr*, int32_t, int32_t)> want;  // source, mask, x, y
};

TEST_P(ReusedOutputs, LargerAndSmallerOutputs) {
  const Operation operations[] = {
      {"1 to 8", 1, 8,
       [](IPWState* s, pixr* p, pixr*, pixr** o) { return w_convert1To8bpp(s, p, 1, o); },
       [](pixr* p, pixr*, int32_t x, int32_t y) { return pixelAt(p, x, y) ? 0u : 255u; }},
      {"8 to 4", 8, 4,
       [](IPWState* s, pixr* p, pixr*, pixr** o) { return w_convert8To4bpp(s, p, o); },
       [](pixr* p, pixr*, int32_t x, int32_t y) { return pixelAt(p, x, y) >> 4; }},
      {"composition", 8, 8,
       [](IPWState* s, pixr* p, pixr* m, pixr** o) { return w_grayBinarySel(s, p, nullptr, m, o); },
       [](pixr* p, pixr* m, int32_t x, int32_t y) {
         return pixelAt(m, x, y) ? 0u : pixelAt(p, x, y);
       }},
      {"grey and mask", 8, 8,
       [](IPWState* s, pixr* p, pixr* m, pixr** o) { return w_grayBinaryOp(s, p, m, 16, o); },
       [](pixr* p, pixr* m, int32_t x, int32_t y) {
         return pixelAt(m, x, y) ? pixelAt(p, x, y) : 255u;
       }},
      {"rescale", 4, 4,
       [](IPWState* s, pixr* p, pixr*, pixr** o) { return w_rescalePixr(s, p, 70, 40, o); },
       nullptr},
      {"RGB to grey", 8, 8,
       [](IPWState* s, pixr* p, pixr*, pixr** o) { return w_rgbToGray(s, p, o); }, nullptr},
  };
  std::mt19937 rng(131);
  for (const Operation& op : operations) {
    for (const int32_t delta : {32, -32}) {
      const bool rgb = std::string(op.what) == "RGB to grey";
      pixr* src = make(70, 40, op.srcDepth, kPixrFrame, rgb ? 3 : 1);
      pixr* mask = make(70, 40, 1);
      fillRandom(src, rng);
      fillRandom(mask, rng);
      pixr* out = make(70 + delta, 40 + delta, op.outDepth);
      fillRandom(out, rng);
      ASSERT_EQ(0u, op.run(state, src, mask, &out)) << op.what << " " << delta;
      const int32_t w = std::min(70, out->width), h = std::min(40, out->height);
      if (op.want) {
        EXPECT_TRUE(pixelsAre(
            out, 0, [&](int32_t x, int32_t y) { return op.want(src, mask, x, y); }, w, h))
            << op.what << " " << delta;
      }
      if (delta < 0) {
        EXPECT_TRUE(frameIsClear(out)) << op.what;
      }
    }
  }
}

INSTANTIATE_BOTH_WORD_SIZES(ReusedOutputs);

}  // namespace
