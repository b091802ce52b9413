// Tests of ordered dithering: the level rule on uniform colours (white, black, mid grey, two
// levels) over all 256 matrix positions; the matrix phase; bands that join; the scaled forms
// against expansion followed by one-to-one dithering; 4-bit remapping; refusals.  Under both
// word sizes.

#include <random>

#include "imagelib/pixr.h"
#include "tests/imagelib/bandfixture.h"

namespace {

class Dither : public WordSizeTest {
 protected:
  uint8_t* tables(int32_t n) {
    uint8_t identity[256];
    for (int i = 0; i < 256; ++i) identity[i] = uint8_t(i);
    uint8_t* t = nullptr;
    EXPECT_EQ(0u, w_makeOrderedDitherTables(state, n, n, n, identity, identity, identity, &t));
    made.push_back(t);
    return t;
  }
  pixr* uniform(int32_t w, int32_t h, uint32_t r, uint32_t g, uint32_t b) {
    pixr* p = make(w, h, 8, kPixrFrame, 3);
    const uint32_t v[3] = {r, g, b};
    for (int32_t c = 0; c < 3; ++c) {
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) setPixelAt(p->channels[c], x, y, v[c]);
      }
    }
    return p;
  }
  void TearDown() override {
    for (uint8_t* t : made) ip_freeHeader(state, t);
    WordSizeTest::TearDown();
  }
  std::vector<uint8_t*> made;
};

// Counts output pixels of a 16 x 16 dithering equal to value.
int32_t count(pixr* out, uint32_t value) {
  int32_t n = 0;
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) n += pixelAt(out, x, y) == value ? 1 : 0;
  }
  return n;
}

TEST_P(Dither, LevelsOfUniformColoursOverTheWholeMatrix) {
  uint8_t* six = tables(6);
  struct Case {
    uint32_t grey;
    uint32_t index;
    int32_t positions;  // of 256
  };
  // White 215 everywhere; black 0, and 43 (level 1 in every channel) where the threshold is
  // 240 or more; 128 gives level 2, or 3 where the threshold is 112 or more.
  const Case cases[] = {
      {255, 215, 256}, {0, 43, 16}, {0, 0, 240}, {128, 2 * 43, 112}, {128, 3 * 43, 144}};
  for (const Case& c : cases) {
    pixr* src = uniform(16, 16, c.grey, c.grey, c.grey);
    pixr* out = nullptr;
    ASSERT_EQ(0u, w_orderedDitherToNew8bpp(state, src, nullptr, 0, 0, six, &out));
    owned.push_back(out);
    EXPECT_EQ(c.positions, count(out, c.index)) << c.grey << " -> " << c.index;
    EXPECT_TRUE(frameIsClear(out));
  }
  pixr* black = uniform(16, 16, 0, 0, 0);
  pixr* out = nullptr;
  ASSERT_EQ(0u, w_orderedDitherToNew8bpp(state, black, nullptr, 0, 0, six, &out));
  owned.push_back(out);
  EXPECT_EQ(43u, pixelAt(out, 7, 6));  // the matrix holds 255 there
  EXPECT_EQ(43u, pixelAt(out, 3, 2));  // 251
  EXPECT_EQ(0u, pixelAt(out, 0, 0));   // 1
  // Two levels: 128 gives level 1 at half the positions.
  uint8_t* two = tables(2);
  pixr* mid = uniform(16, 16, 128, 0, 255);
  pixr* out2 = nullptr;
  ASSERT_EQ(0u, w_orderedDitherToNew8bpp(state, mid, nullptr, 0, 0, two, &out2));
  owned.push_back(out2);
  EXPECT_EQ(128, count(out2, 4 + 1));
  EXPECT_EQ(128, count(out2, 0 + 1));
}

TEST_P(Dither, PhasesAndBandsJoin) {
  std::mt19937 rng(81);
  uint8_t* six = tables(6);
  pixr* src = make(37, 160, 8, kPixrFrame, 3);
  fillRandom(src, rng);
  pixr* whole = make(37, 160, 8);
  ASSERT_EQ(0u, w_orderedDitherTo8bpp(state, src, nullptr, 3, 0, six, whole));
  EXPECT_TRUE(frameIsClear(whole));
  IPRect lower{nullptr, nullptr, 0, 64, 37, 64, 0};
  pixr* band = make(37, 64, 8);
  ASSERT_EQ(0u, w_orderedDitherTo8bpp(state, src, &lower, 3, 64, six, band));
  EXPECT_TRUE(pixelsAre(band, 0, [&](int32_t x, int32_t y) { return pixelAt(whole, x, y + 64); }));
  // The one-to-one form agrees with the scaled form at scale 1, phase included.
  pixr* one = nullptr;
  ASSERT_EQ(0u, w_orderedDitherToNew8bpp(state, src, nullptr, 3, 0, six, &one));
  owned.push_back(one);
  EXPECT_TRUE(pixelsAre(one, 0, [&](int32_t x, int32_t y) { return pixelAt(whole, x, y); }));
  // A phase moves the matrix: phase (5, 2) at (x, y) is phase (0, 0) at (x + 5, y + 2).
  pixr* shifted = make(37, 160, 8);
  ASSERT_EQ(0u, w_orderedDitherTo8bpp(state, uniform(37, 160, 100, 150, 200), nullptr, 5, 2, six,
                                      shifted));
  pixr* plain = make(37, 160, 8);
  ASSERT_EQ(
      0u, w_orderedDitherTo8bpp(state, uniform(37, 160, 100, 150, 200), nullptr, 0, 0, six, plain));
  EXPECT_TRUE(pixelsAre(
      shifted, 0, [&](int32_t x, int32_t y) { return pixelAt(plain, x + 5, y + 2); }, 32, 150));
}

TEST_P(Dither, ScaledRegionsAndFourBitRemapping) {
  std::mt19937 rng(82);
  uint8_t* six = tables(6);
  pixr* src = make(40, 40, 8, kPixrFrame, 3);
  fillRandom(src, rng);
  // Twice the size: each source pixel feeds a 2 x 2 block, as dithering the region enlarged.
  IPRect region{nullptr, nullptr, 10, 10, 20, 20, 0};
  pixr* cut = nullptr;
  ASSERT_EQ(0u, w_cutRects(state, src, &region, &cut));
  owned.push_back(cut);
  pixr* enlarged = nullptr;
  ASSERT_EQ(0u, w_expandBinary(state, cut, 2, &enlarged));
  owned.push_back(enlarged);
  pixr* byExpansion = nullptr;
  ASSERT_EQ(0u, w_orderedDitherToNew8bpp(state, enlarged, nullptr, 1, 7, six, &byExpansion));
  owned.push_back(byExpansion);
  pixr* scaled = make(40, 40, 8);
  ASSERT_EQ(0u, w_orderedDitherTo8bpp(state, src, &region, 1, 7, six, scaled));
  EXPECT_TRUE(
      pixelsAre(scaled, 0, [&](int32_t x, int32_t y) { return pixelAt(byExpansion, x, y); }));
  // Half the size: every second pixel and row.
  pixr* half = make(10, 10, 8);
  ASSERT_EQ(0u, w_orderedDitherTo8bpp(state, src, &region, 0, 0, six, half));
  pixr* sampled = nullptr;
  ASSERT_EQ(0u, w_subsample(state, cut, 2, &sampled));
  owned.push_back(sampled);
  pixr* bySampling = nullptr;
  ASSERT_EQ(0u, w_orderedDitherToNew8bpp(state, sampled, nullptr, 0, 0, six, &bySampling));
  owned.push_back(bySampling);
  EXPECT_TRUE(pixelsAre(half, 0, [&](int32_t x, int32_t y) { return pixelAt(bySampling, x, y); }));
  EXPECT_TRUE(frameIsClear(half));

  // 4 bits: every index remapped to 15, the last partial word zero after the row.
  uint8_t remap[256];
  for (uint8_t& r : remap) r = 15;
  pixr* four = make(13, 5, 4);
  ASSERT_EQ(0u, w_orderedDitherTo4bpp(state, src, nullptr, 0, 0, tables(2), remap, four));
  EXPECT_TRUE(pixelsAre(four, 0, [](int32_t, int32_t) { return 15u; }));
  EXPECT_TRUE(frameIsClear(four));

  IPRect beyond{nullptr, nullptr, 30, 0, 11, 5, 0};
  EXPECT_EQ(kIpRangeError, w_orderedDitherTo8bpp(state, src, &beyond, 0, 0, six, half));
  EXPECT_EQ(kIpNullPointer, w_orderedDitherTo4bpp(state, src, nullptr, 0, 0, six, nullptr, four));
  uint8_t* again = six;
  uint8_t identity[256] = {};
  EXPECT_EQ(kIpExpectedNull,
            w_makeOrderedDitherTables(state, 6, 6, 6, identity, identity, identity, &again));
  uint8_t* none = nullptr;
  EXPECT_EQ(kIpNullPointer,
            w_makeOrderedDitherTables(state, 6, 6, 6, identity, nullptr, identity, &none));
}

INSTANTIATE_BOTH_WORD_SIZES(Dither);

}  // namespace
