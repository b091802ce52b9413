// random_content.h: seeded random bitmaps and the pixel-for-pixel page comparison.

#ifndef MRC_TESTS_JBIG2_SUPPORT_RANDOM_CONTENT_H_
#define MRC_TESTS_JBIG2_SUPPORT_RANDOM_CONTENT_H_

#include <gtest/gtest.h>

#include <random>

#include "jb2enc.h"
#include "tests/jbig2/support/page_decoders.h"

namespace jb2test {

// Text-like content: runs of black of random lengths, some rows copied from the row above.
inline jb2enc::Bitmap randomBitmap(std::mt19937& rng, int32_t w, int32_t h) {
  jb2enc::Bitmap b(w, h);
  std::uniform_int_distribution<int> run(1, 40);
  for (int32_t y = 0; y < h; ++y) {
    if (y > 0 && rng() % 3 == 0) {
      for (int32_t x = 0; x < w; ++x) b.at(x, y) = b.at(x, y - 1);
      continue;
    }
    int32_t x = 0;
    uint8_t black = static_cast<uint8_t>(rng() & 1);
    while (x < w) {
      const int32_t n = run(rng);
      for (int32_t k = 0; k < n && x < w; ++k, ++x) b.at(x, y) = black;
      black ^= 1;
    }
  }
  return b;
}

inline void expectSamePages(const jb2test::Page& ours, const jb2test::Page& peer,
                            const char* what) {
  std::string reports;
  for (const std::string& r : ours.reports) reports += " [" + r + "]";
  ASSERT_EQ(ours.rc, 0) << what << reports;
  ASSERT_EQ(peer.rc, 0) << what;
  ASSERT_EQ(ours.width, peer.width) << what;
  ASSERT_EQ(ours.height, peer.height) << what;
  for (uint32_t y = 0; y < ours.height; ++y) {
    for (uint32_t x = 0; x < ours.width; ++x) {
      ASSERT_EQ(ours.at(x, y), peer.at(x, y)) << what << " at (" << x << ", " << y << ")";
    }
  }
}

// A region of random size and operator lying inside the page.
inline jb2enc::Region randomRegion(std::mt19937& rng, const jb2enc::PageInfo& page) {
  jb2enc::Region region;
  region.width = 1 + rng() % page.width;
  region.height = 1 + rng() % page.height;
  region.x = rng() % (page.width - region.width + 1);
  region.y = rng() % (page.height - region.height + 1);
  region.combOp = static_cast<uint8_t>(rng() % 5);
  return region;
}

}  // namespace jb2test

#endif  // MRC_TESTS_JBIG2_SUPPORT_RANDOM_CONTENT_H_
