// MMR-coded generic regions decoded by the library and by jbig2dec, pixel for pixel.

#include <gtest/gtest.h>

#include <random>

#include "jb2enc.h"
#include "tests/jbig2/support/jbig2dec_page.h"
#include "tests/jbig2/support/page_decoders.h"
#include "tests/jbig2/support/random_content.h"

namespace {

using jb2enc::Bitmap;
using jb2enc::Bytes;
using jb2test::expectSamePages;
using jb2test::randomBitmap;

// Everything on a page is drawn from a generator seeded with the loop counter, so a failing seed
// can be run again alone. The order of the draws is part of the content: an added or moved draw
// changes what follows it on every page.
TEST(GenericRegionJbig2dec, SeededRandomPagesOfMmrRegionsMatch) {
  uint64_t black = 0, pixels = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    jb2enc::PageInfo info;
    // The added 1 keeps both sizes above zero: widths run from 1 to 300 and heights from 1 to 200.
    info.width = 1 + rng() % 300;
    info.height = 1 + rng() % 200;
    info.defaultPixel = static_cast<uint8_t>(rng() % 4 == 0);
    Bytes s;
    uint32_t number = 0;
    jb2enc::putSegment(s, jb2enc::header(number++, kJb2PageInformation),
                       jb2enc::pageInfoData(info));
    const int regions = 1 + static_cast<int>(rng() % 4);
    for (int r = 0; r < regions; ++r) {
      const jb2enc::Region region = jb2test::randomRegion(rng, info);
      const Bitmap bitmap = randomBitmap(rng, static_cast<int32_t>(region.width),
                                         static_cast<int32_t>(region.height));
      // Both segment types carry the same kind of region data, so the type is a free choice by the
      // lowest random bit.
      const uint8_t type =
          rng() & 1 ? kJb2ImmediateGenericRegion : kJb2ImmediateLosslessGenericRegion;
      jb2enc::putSegment(s, jb2enc::header(number++, type), jb2enc::genericMmrData(bitmap, region));
    }
    jb2enc::putSegment(s, jb2enc::header(number++, kJb2EndOfPage), {});
    const std::string what = "seed " + std::to_string(seed);
    const jb2test::Page ours = jb2test::decodeWithLibrary(s);
    expectSamePages(ours, jb2test::decodeWithJbig2dec(s), what.c_str());
    // Adding the pixel values counts the black ones, with black stored as 1.
    for (uint8_t p : ours.px) black += p;
    pixels += ours.px.size();
  }
  // The pages are neither blank nor solid.
  EXPECT_GT(black, pixels / 5);
  EXPECT_LT(black, pixels * 4 / 5);
}

TEST(GenericRegionJbig2dec, WideRowsAndLongRunsMatch) {
  // Runs that need make-up and extended make-up codes, and rows wider than 2560 pixels.
  struct Case {
    int32_t width, height;
  };
  // 5000 exceeds the longest single run code: a run that long is written as 2560 + 2432 + 8. 33 is
  // one pixel past a 32-bit word, and 64 fills two exactly.
  for (const Case c : {Case{2600, 3}, Case{5000, 2}, Case{33, 1}, Case{1, 5}, Case{64, 64}}) {
    std::mt19937 rng(static_cast<uint32_t>(c.width));
    Bitmap b(c.width, c.height);
    for (int32_t y = 0; y < c.height; ++y) {
      // The start lies between 0 and width - 1, so each row is one white run, possibly empty, and
      // then at least one black pixel up to the right edge.
      const int32_t from = static_cast<int32_t>(rng() % c.width);
      for (int32_t x = from; x < c.width; ++x) b.at(x, y) = 1;
    }
    jb2enc::PageInfo info;
    info.width = static_cast<uint32_t>(c.width);
    info.height = static_cast<uint32_t>(c.height);
    Bytes s;
    jb2enc::putSegment(s, jb2enc::header(0, kJb2PageInformation), jb2enc::pageInfoData(info));
    jb2enc::putSegment(s, jb2enc::header(1, kJb2ImmediateGenericRegion),
                       jb2enc::genericMmrData(b, {info.width, info.height, 0, 0, 0}));
    jb2enc::putSegment(s, jb2enc::header(2, kJb2EndOfPage), {});
    expectSamePages(jb2test::decodeWithLibrary(s), jb2test::decodeWithJbig2dec(s),
                    std::to_string(c.width).c_str());
  }
}

}  // namespace
