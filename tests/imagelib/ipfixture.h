// ipfixture.h: a library state for image-library tests, with its error reports collected.

#ifndef MRC_TESTS_IMAGELIB_IPFIXTURE_H_
#define MRC_TESTS_IMAGELIB_IPFIXTURE_H_

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imagelib/ipwstate.h"
#include "imagelib/pixr.h"
#include "platform/platform.h"

// Gives each test a fresh library state and collects the error texts the library reports through a
// callback. Images made by make, or pushed onto owned by a test, are destroyed in TearDown, so a
// test that stops early does not leak them. A derived TearDown must release its own objects before
// calling this one, because the state goes last.
class IpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0u,
              w_createState(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, &IpTest::onError, this, 0, nullptr, nullptr, &state));
  }
  void TearDown() override {
    plat_forceWordSize(0);
    // Images go before the state, which their destruction needs. Slots emptied by drop are passed
    // as null.
    for (pixr*& p : owned) w_destroyPixr(state, &p);
    w_destroyState(&state);
  }
  static int32_t onError(void* arg, const char* text) {
    static_cast<IpTest*>(arg)->reports.emplace_back(text);
    return 0;
  }

  // A new image; fails the test when it cannot be made.
  pixr* make(int32_t width, int32_t height, int32_t depth, int32_t frame = kPixrFrame,
             int32_t channels = 1) {
    pixr* p = nullptr;
    const uint32_t colorSpace = channels == 3 ? kPixrColorRgb : kPixrColorSingle;
    // EXPECT, since ASSERT cannot be used in a function returning a value; after a failure the
    // caller still continues.
    EXPECT_EQ(0u, w_createMultiPixr(state, width, height, depth, 300u << 16, 300u << 16, frame,
                                    channels, colorSpace, nullptr, &p));
    owned.push_back(p);
    return p;
  }
  void drop(pixr* p) {
    for (auto& o : owned) {
      // The slot is nulled so that TearDown does not destroy the image twice.
      if (o == p) o = nullptr;
    }
    w_destroyPixr(state, &p);
  }

  IPWState* state = nullptr;
  std::vector<std::string> reports;
  std::vector<pixr*> owned;
};

// Pixel value at image column x, row y of a one-channel record (any depth up to 16).
inline uint32_t pixelAt(const pixr* p, int32_t x, int32_t y) {
  // Adding the frame lets coordinates down to -frame reach frame pixels.
  const uint8_t* row = p->data + int64_t(p->frame + y) * p->bytesPerLine;
  const int64_t bit = int64_t(p->frame + x) * p->depth;
  uint32_t word;
  memcpy(&word, row + 4 * (bit / 32), 4);
  // Pixels fill a word from its top bit: at depth 8, bit 40 is in word 1 with shift 16.
  const int shift = 32 - int(bit % 32) - p->depth;
  return (word >> shift) & ((p->depth == 32 ? 0u : 1u << p->depth) - 1u);
}

inline void setPixelAt(pixr* p, int32_t x, int32_t y, uint32_t value) {
  uint8_t* row = p->data + int64_t(p->frame + y) * p->bytesPerLine;
  const int64_t bit = int64_t(p->frame + x) * p->depth;
  uint32_t word;
  memcpy(&word, row + 4 * (bit / 32), 4);
  const int shift = 32 - int(bit % 32) - p->depth;
  // Needs a depth below 32; value bits beyond the depth are masked off, sparing the neighbours.
  const uint32_t mask = ((1u << p->depth) - 1u) << shift;
  word = (word & ~mask) | ((value << shift) & mask);
  memcpy(row + 4 * (bit / 32), &word, 4);
}

#endif  // MRC_TESTS_IMAGELIB_IPFIXTURE_H_
