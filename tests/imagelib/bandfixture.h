// bandfixture.h: helpers for the tests of the band-path operations: a fixture run under both
// word sizes, random image content, whole-frame checks and per-pixel comparison.

#ifndef MRC_TESTS_IMAGELIB_BANDFIXTURE_H_
#define MRC_TESTS_IMAGELIB_BANDFIXTURE_H_

#include <functional>
#include <random>
#include <string>

#include "tests/imagelib/ipfixture.h"

// The word size (4 or 8) moves the data pointer and pads the rows: every operation that reads or
// writes words runs under both.
class WordSizeTest : public IpTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    IpTest::SetUp();
    plat_forceWordSize(GetParam());
  }
};

inline std::string wordSizeName(const ::testing::TestParamInfo<int>& info) {
  return "Word" + std::to_string(info.param);
}

#define INSTANTIATE_BOTH_WORD_SIZES(suite) \
  INSTANTIATE_TEST_SUITE_P(BothWordSizes, suite, ::testing::Values(4, 8), wordSizeName)

// Channel c of a record (the record itself for one channel).
inline pixr* channelOf(pixr* p, int32_t c) {
  return p->channelCount == 1 ? p : p->channels[c];
}

// Random pixels in the image area of every channel; the frame stays as it was.
inline void fillRandom(pixr* p, std::mt19937& rng) {
  for (int32_t c = 0; c < p->channelCount; ++c) {
    pixr* ch = channelOf(p, c);
    const uint32_t mask = ch->depth == 32 ? ~0u : (1u << ch->depth) - 1u;
    for (int32_t y = 0; y < ch->height; ++y) {
      for (int32_t x = 0; x < ch->width; ++x) setPixelAt(ch, x, y, rng() & mask);
    }
  }
}

// Every pixel of the frame (pad pixels right of the image included) is 0.
inline ::testing::AssertionResult frameIsClear(pixr* p) {
  for (int32_t c = 0; c < p->channelCount; ++c) {
    pixr* ch = channelOf(p, c);
    const int32_t f = ch->frame;
    for (int32_t y = -f; y < ch->height + f; ++y) {
      for (int32_t x = -f; x < ch->width + f; ++x) {
        const bool inside = x >= 0 && y >= 0 && x < ch->width && y < ch->height;
        if (!inside && pixelAt(ch, x, y) != 0) {
          return ::testing::AssertionFailure() << "channel " << c << " frame pixel " << x << ","
                                               << y << " is " << pixelAt(ch, x, y);
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Every image pixel of channel c equals want(x, y).
inline ::testing::AssertionResult pixelsAre(pixr* p, int32_t c,
                                            const std::function<uint32_t(int32_t, int32_t)>& want,
                                            int32_t width = -1, int32_t height = -1) {
  pixr* ch = channelOf(p, c);
  if (width < 0) width = ch->width;
  if (height < 0) height = ch->height;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      if (pixelAt(ch, x, y) != want(x, y)) {
        return ::testing::AssertionFailure()
               << "pixel " << x << "," << y << " of channel " << c << " is " << pixelAt(ch, x, y)
               << ", want " << want(x, y);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

#endif  // MRC_TESTS_IMAGELIB_BANDFIXTURE_H_
