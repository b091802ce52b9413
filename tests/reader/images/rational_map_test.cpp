// Exact rational mapping of pixels and rectangles between resolutions.

#include "reader/images/rational_map.h"

#include <gtest/gtest.h>

namespace {

// One source pixel p, the ratio num / den of target to source resolution, and the expected target
// range with both ends included.
struct RangeCase {
  uint32_t p, num, den, first, last;
};

TEST(Ratmap, PixelRangeForRatio) {
  // Enlarging by 3 / 2, pixel 4 spans 6 to 7.5 and pixel 5 spans 7.5 to 9. A target pixel belongs
  // to the source pixel in which it starts, so 4 gets 6 and 7 and 5 gets 8 alone. Shrinking rounds
  // down to one pixel: 7 x 1 / 2 gives 3. A zero in the ratio gives 0 and 0.
  const RangeCase cases[] = {
      {5, 3, 2, 8, 8},
      {4, 3, 2, 6, 7},
      {7, 2, 1, 14, 15},
      {7, 1, 2, 3, 3},
      {7, 300, 300, 7, 7},
      {7, 0, 300, 0, 0},
      {7, 300, 0, 0, 0},
      {0, 600, 300, 0, 1},
      {999, 300, 600, 499, 499},
      {1999, 300, 600, 999, 999},
      // p x num beyond 32 bits: an integer ratio still maps exactly.
      {0x10000000u, 600, 300, 0x20000000u, 0x20000001u},
      // Common factors are removed first (19 x 3 against 19 x 2 is 3 / 2).
      {0x40000000u, 57, 38, 0x60000000u, 0x60000001u},
  };
  for (const RangeCase& c : cases) {
    // 1234 is no expected result, so the zero ratios must really write their zeros.
    uint32_t first = 1234, last = 1234;
    PixelRangeForRatio(c.p, c.num, c.den, &first, &last);
    EXPECT_EQ(first, c.first) << c.p << " " << c.num << "/" << c.den;
    EXPECT_EQ(last, c.last) << c.p << " " << c.num << "/" << c.den;
  }
  // Either output may be absent.
  uint32_t last = 0;
  PixelRangeForRatio(4, 3, 2, nullptr, &last);
  EXPECT_EQ(last, 7u);
}

TEST(Ratmap, EveryTargetPixelBelongsToExactlyOneSourcePixel) {
  for (uint32_t num : {2u, 3u, 5u, 7u, 300u}) {
    for (uint32_t den : {1u, 2u, 3u, 4u, 200u}) {
      uint32_t next = 0;
      for (uint32_t p = 0; p < 50; ++p) {
        uint32_t first = 0, last = 0;
        PixelRangeForRatio(p, num, den, &first, &last);
        // When enlarging, ranges must join without gap or overlap: at 3 / 2 they run 0-1, 2-2,
        // 3-4. Otherwise neighbours may share a target pixel, so only the order of the two ends is
        // checked.
        if (num > den) {
          EXPECT_EQ(first, next) << p << " " << num << "/" << den;
          next = last + 1;
        }
        EXPECT_LE(first, last);
      }
    }
  }
}

struct RectCase {
  VuRect in;
  uint32_t num, den;
  VuRect out;
};

TEST(Ratmap, MapRectBetweenResolutions) {
  // A rectangle maps through its first and last pixels. Columns 1 to 2 at 3 to 1 become 3 to 8, so
  // x is 3 and the width 6; at 1 to 3 both fall in column 0, which leaves a width of 1.
  const RectCase cases[] = {
      {{1, 1, 2, 2}, 300, 100, {3, 3, 6, 6}},
      {{1, 1, 2, 2}, 100, 300, {0, 0, 1, 1}},
      {{5, 5, 0, 0}, 300, 100, {15, 15, 3, 3}},  // width 0 maps as one column
      {{10, 20, 30, 40}, 300, 300, {10, 20, 30, 40}},
  };
  for (const RectCase& c : cases) {
    VuRect out = {};
    MapRectBetweenResolutions(&out, c.in, c.num, c.num, c.den, c.den);
    EXPECT_EQ(out.x, c.out.x);
    EXPECT_EQ(out.y, c.out.y);
    EXPECT_EQ(out.width, c.out.width);
    EXPECT_EQ(out.height, c.out.height);
  }
}

TEST(Ratmap, SnapRectToCoarserGrid) {
  VuRect out = {};
  // Pixel 1 at 300 dpi lies in pixel 0 of the 100 dpi grid, which covers columns 0 to 2; hence x 0
  // and width 3.
  SnapRectToCoarserGrid(&out, VuRect{1, 0, 1, 1}, 300, 300, 100, 100);
  EXPECT_EQ(out.x, 0u);
  EXPECT_EQ(out.y, 0u);
  EXPECT_EQ(out.width, 3u);
  EXPECT_EQ(out.height, 3u);
  // The other grid is the finer one here, so the rectangle stays as it is.
  SnapRectToCoarserGrid(&out, VuRect{1, 0, 1, 1}, 300, 300, 600, 600);
  EXPECT_EQ(out.x, 1u);
  EXPECT_EQ(out.width, 1u);
  // Per direction: only the finer direction snaps.
  SnapRectToCoarserGrid(&out, VuRect{1, 1, 1, 1}, 300, 100, 100, 300);
  EXPECT_EQ(out.x, 0u);
  EXPECT_EQ(out.width, 3u);
  EXPECT_EQ(out.y, 1u);
  EXPECT_EQ(out.height, 1u);
}

TEST(Ratmap, ReduceFraction) {
  // The sign stays with the numerator and a zero denominator is left alone. INT32_MIN over -1
  // comes back unchanged, since its negation does not fit in 32 bits. For 0 / 7 the common factor
  // is 7, which gives 0 / 1.
  const struct {
    Fraction in, out;
  } cases[] = {{{600, 300}, {2, 1}}, {{38, 57}, {2, 3}},   {{23, 29}, {23, 29}},
               {{-6, 4}, {-3, 2}},   {{5, 0}, {5, 0}},     {{INT32_MIN, -1}, {INT32_MIN, -1}},
               {{0, 7}, {0, 1}},     {{1024, 768}, {4, 3}}};
  for (const auto& c : cases) {
    Fraction f = c.in;
    ReduceFraction(&f);
    EXPECT_EQ(f.num, c.out.num) << c.in.num << "/" << c.in.den;
    EXPECT_EQ(f.den, c.out.den) << c.in.num << "/" << c.in.den;
  }
}

}  // namespace
