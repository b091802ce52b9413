// Tests of the binarization drivers: the drivers over line routines this system does not
// provide answer 6, with or without tables, and write nothing; the three working drivers,
// given placement tables that put each collected bit at its pixel, follow their rules (the top
// two bits, the band lo <= v <= hi of every parity, the halved comparison with a second image
// of the same or another size), under both word sizes.

#include <random>
#include <vector>

#include "imagelib/pixr.h"
#include "tests/imagelib/bandfixture.h"

namespace {

class Binarize : public WordSizeTest {};

// Four placement tables for 32 pixels from `groups` source words of 32 / groups pixels each:
// table k places byte k (from the top) of the folded word, whose bit 7 - w is pixel `perByte`
// x k + p of word w for the bits of position p.
std::vector<uint32_t> placement(int32_t groups) {
  std::vector<uint32_t> t(4 * 256, 0);
  const int32_t perWord = 32 / groups;  // output pixels from one source word
  for (int32_t k = 0; k < 4; ++k) {
    for (uint32_t b = 0; b < 256; ++b) {
      uint32_t out = 0;
      for (int32_t bit = 0; bit < 8; ++bit) {
        if (((b >> (7 - bit)) & 1u) == 0) continue;
        int32_t pixel = 0;
        if (groups == 8) {  // byte position k, word bit
          pixel = perWord * bit + k;
        } else {  // nibble: pixel 2k (high) or 2k + 1 (low), word bit % 4
          pixel = perWord * (bit % 4) + 2 * k + bit / 4;
        }
        out |= 1u << (31 - pixel);
      }
      t[256 * k + b] = out;
    }
  }
  return t;
}

TEST_P(Binarize, DriversOverRoutinesNotProvidedAnswerNotImplemented) {
  pixr* src = make(40, 3, 8);
  pixr* dst = make(40, 3, 1);
  std::vector<uint32_t> t = placement(8);
  uint32_t* tt[4] = {&t[0], &t[256], &t[512], &t[768]};
  using Plain = uint32_t (*)(IPWState*, const uint8_t*, int32_t, int32_t, int32_t, uint8_t*,
                             int32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*);
  for (Plain d : {i_toBinary128, i_toBinary128Inv, i_toBinaryFrom2bpp, i_toBinaryFrom2bppInv,
                  i_toBinaryFrom4bpp, i_toBinaryFrom4bppInv, i_toTwoBitsPerPixel}) {
    EXPECT_EQ(kIpNotImplemented, d(state, src->data, 104, 67, src->bytesPerLine, dst->data,
                                   dst->bytesPerLine, tt[0], tt[1], tt[2], tt[3]));
    EXPECT_EQ(kIpNotImplemented, d(state, src->data, 104, 67, src->bytesPerLine, dst->data,
                                   dst->bytesPerLine, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, d(state, src->data, 64, 67, src->bytesPerLine, dst->data, dst->bytesPerLine,
                    tt[0], tt[1], tt[2], tt[3]));  // no width: nothing to do
  }
  EXPECT_EQ(kIpNotImplemented,
            i_toBinaryThresh(state, src->data, 104, 67, src->bytesPerLine, 128, dst->data,
                             dst->bytesPerLine, tt[0], tt[1], tt[2], tt[3]));
  EXPECT_EQ(kIpNotImplemented,
            i_toBinaryBandPassInv(state, src->data, 104, 67, src->bytesPerLine, 3, 9, dst->data,
                                  dst->bytesPerLine, tt[0], tt[1], tt[2], tt[3]));
  EXPECT_EQ(kIpNotImplemented, i_toBinaryFrom4bppBandPass(
                                   state, src->data, 104, 67, src->bytesPerLine, 3, 9, dst->data,
                                   dst->bytesPerLine, nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(pixelsAre(dst, 0, [](int32_t, int32_t) { return 0u; }));
}

TEST_P(Binarize, WorkingDriversFollowTheirRules) {
  std::mt19937 rng(91);
  for (int32_t width : {1, 31, 33, 70}) {
    const int32_t fw = width + 64;
    // 4 bits to 2: the top two bits of each pixel.
    pixr* four = make(width, 4, 4);
    fillRandom(four, rng);
    std::vector<uint32_t> t2(256);
    for (uint32_t b = 0; b < 256; ++b) {
      t2[b] =
          ((b >> 6) & 3u) << 30 | ((b >> 2) & 3u) << 28 | ((b >> 4) & 3u) << 14 | (b & 3u) << 12;
    }
    pixr* two = make(width, 4, 2);
    ASSERT_EQ(0u, i_convert4To2bpp(state, four->data, fw, 68, four->bytesPerLine, two->data,
                                   two->bytesPerLine, t2.data()));
    EXPECT_TRUE(pixelsAre(two, 0, [&](int32_t x, int32_t y) { return pixelAt(four, x, y) >> 2; }));
    EXPECT_TRUE(frameIsClear(two));

    // The 4-bit band, every parity of low and of the span.
    std::vector<uint32_t> t4 = placement(4);
    for (const auto& band : {std::pair{3, 9}, std::pair{2, 9}, std::pair{3, 8}, std::pair{2, 8},
                             std::pair{0, 15}, std::pair{7, 7}}) {
      pixr* bits = make(width, 4, 1);
      ASSERT_EQ(0u, i_toBinaryFrom4bppBandPass(
                        state, four->data, fw, 68, four->bytesPerLine, band.first, band.second,
                        bits->data, bits->bytesPerLine, &t4[0], &t4[256], &t4[512], &t4[768]));
      EXPECT_TRUE(pixelsAre(bits, 0,
                            [&](int32_t x, int32_t y) {
                              const int32_t v = int32_t(pixelAt(four, x, y));
                              return v >= band.first && v <= band.second ? 1u : 0u;
                            }))
          << band.first << ".." << band.second << " width " << width;
      EXPECT_TRUE(frameIsClear(bits));
    }

    // Against a second image: (a >> 1) >= (b >> 1); one of another size is point-sampled.
    std::vector<uint32_t> t8 = placement(8);
    pixr* a = make(width, 5, 8);
    fillRandom(a, rng);
    for (const auto& size : {std::pair{width, 5}, std::pair{width / 2 + 1, 3}}) {
      pixr* b = make(size.first, size.second, 8);
      fillRandom(b, rng);
      pixr* bits = make(width, 5, 1);
      ASSERT_EQ(0u,
                i_toBinaryByImage(state, a->data, fw, 69, a->bytesPerLine, b->data, size.first + 64,
                                  size.second + 64, b->bytesPerLine, 1, bits->data,
                                  bits->bytesPerLine, &t8[0], &t8[256], &t8[512], &t8[768]));
      EXPECT_TRUE(pixelsAre(bits, 0,
                            [&](int32_t x, int32_t y) {
                              const uint32_t t =
                                  pixelAt(b, x * size.first / width, y * size.second / 5);
                              return (pixelAt(a, x, y) >> 1) >= (t >> 1) ? 1u : 0u;
                            }))
          << "threshold image " << size.first << "x" << size.second;
      EXPECT_TRUE(frameIsClear(bits));
    }
    pixr* bits = make(width, 5, 1);
    EXPECT_EQ(kIpBadParam, i_toBinaryByImage(state, a->data, fw, 69, a->bytesPerLine, a->data, 64,
                                             69, a->bytesPerLine, 1, bits->data, bits->bytesPerLine,
                                             &t8[0], &t8[256], &t8[512], &t8[768]));
  }
}

INSTANTIATE_BOTH_WORD_SIZES(Binarize);

}  // namespace
