// Tests of the mask-driven rescaling family, which nothing in the system calls: the average table
// against the rounded means it stands for, its reuse and growth; the maps a band record holds;
// the checks in their order; and the stop at the run finder, which is not provided, with every
// block released on the way out.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "imagelib/pixr.h"

namespace {

// A state whose class-0 hooks count the blocks alive.
class MaskRescale : public ::testing::Test {
 protected:
  static void* countedAlloc(size_t size, uint32_t, void* user) {
    ++*static_cast<int64_t*>(user);
    return std::malloc(size);
  }
  static void countedFree(void* block, uint32_t, void* user) {
    --*static_cast<int64_t*>(user);
    std::free(block);
  }
  void SetUp() override {
    ASSERT_EQ(0u, w_createState(nullptr, nullptr, nullptr, nullptr, nullptr, countedAlloc, nullptr,
                                nullptr, countedFree, &live, nullptr, nullptr, 0, nullptr, nullptr,
                                &state));
  }
  void TearDown() override {
    for (pixr*& p : images) w_destroyPixr(state, &p);
    w_destroyState(&state);
  }
  pixr* image(int32_t w, int32_t h, int32_t depth, int32_t channels = 1, uint32_t dpi = 300) {
    pixr* p = nullptr;
    EXPECT_EQ(0u, w_createMultiPixr(state, w, h, depth, dpi << 16, dpi << 16, kPixrFrame, channels,
                                    channels == 3 ? kPixrColorRgb : kPixrColorSingle, nullptr, &p));
    images.push_back(p);
    return p;
  }

  IPWState* state = nullptr;
  int64_t live = 0;  // class-0 blocks allocated and not freed
  std::vector<pixr*> images;
};

TEST_F(MaskRescale, TheAverageTableHoldsRoundedMeansAndGrowsOnDemand) {
  int32_t created = -1;
  ASSERT_EQ(0u, i_makeAverageTable(state, 5, &created));
  EXPECT_EQ(1, created);
  ASSERT_NE(nullptr, state->averageTable);
  // Row k - 2 of n x 256 bytes: the mean of k pixels summing to s, halves rounded up.
  for (int32_t k = 2; k <= 5; ++k) {
    for (int32_t s = 0; s <= 255 * k; ++s) {
      const auto mean = static_cast<int32_t>(std::floor(double(s) / k + 0.5));
      ASSERT_EQ(mean, state->averageTable[(k - 2) * 5 * 256 + s]) << k << " " << s;
    }
  }
  const uint8_t* table = state->averageTable;
  const int64_t blocks = live;
  ASSERT_EQ(0u, i_makeAverageTable(state, 3, &created));  // kept: it covers 3
  EXPECT_EQ(0, created);
  EXPECT_EQ(table, state->averageTable);
  EXPECT_EQ(blocks, live);
  ASSERT_EQ(0u, i_makeAverageTable(state, 9, &created));  // rebuilt larger, not created
  EXPECT_EQ(0, created);
  EXPECT_EQ(9, state->averageCount);
  EXPECT_EQ(2, state->averageTable[(9 - 2) * 9 * 256 + 9 * 2 + 4]);  // 22 / 9 rounds to 2
  EXPECT_EQ(kIpBadParam, i_makeAverageTable(state, 1, &created));
  EXPECT_EQ(kIpBadParam, i_makeAverageTable(state, 65, &created));
  EXPECT_EQ(0u, i_freeAverageTable(state));
  EXPECT_EQ(nullptr, state->averageTable);
  EXPECT_EQ(blocks - 1, live);
}

TEST_F(MaskRescale, ABandRecordMapsMaskColumnsAndRowsOntoTheOutput) {
  pixr* mask = image(10, 6, 1);
  pixr* source = image(10, 6, 8, 3);
  pixr* out = image(3, 4, 8, 3);
  const int64_t before = live;
  MaskRescaleBand* band = nullptr;
  ASSERT_EQ(0u, w_createMaskRescaleBand(state, mask, source, 0.35f, 0.5f, 1, out, &band));
  ASSERT_NE(nullptr, band);
  // Columns: trunc(x x 0.35) held to column 2.  Rows: trunc((1 + y) x 0.5) held to row 3, less
  // the output's first row 1.
  const int32_t columns[10] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 2};
  for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(columns[x], band->columnMap[x]) << x;
  const int32_t rows[6] = {-1, 0, 0, 1, 1, 2};
  for (int32_t y = 0; y < 6; ++y) EXPECT_EQ(rows[y], band->rowMap[y]) << y;
  EXPECT_EQ(3, band->channels);
  for (int32_t c = 0; c < 3; ++c) EXPECT_NE(nullptr, band->sums[c]);
  EXPECT_GT(live, before);

  // Modes 0 and 2 need a selection image; with one, or in mode 1, the run finder stops the band.
  EXPECT_EQ(kIpNullPointer,
            w_rescaleUnderMaskBand(state, band, mask, source, 0, nullptr, 0, 0, out));
  EXPECT_EQ(kIpNullPointer,
            w_rescaleUnderMaskBand(state, band, mask, source, 0, nullptr, 0, 2, out));
  EXPECT_EQ(kIpNotImplemented,
            w_rescaleUnderMaskBand(state, band, mask, source, 0, nullptr, 0, 1, out));
  pixr* selection = image(10, 6, 8);
  EXPECT_EQ(kIpNotImplemented,
            w_rescaleUnderMaskBand(state, band, mask, source, 0, selection, 0, 2, out));
  EXPECT_EQ(kIpBadParam,
            w_rescaleUnderMaskBand(state, band, mask, source, 1, selection, 0, 2, out));
  EXPECT_EQ(kIpBadParam,
            w_rescaleUnderMaskBand(state, band, mask, source, 0, selection, 0, 3, out));

  EXPECT_EQ(0u, w_destroyMaskRescaleBand(state, &band));
  EXPECT_EQ(nullptr, band);
  EXPECT_EQ(before, live);
  EXPECT_EQ(0u, w_destroyMaskRescaleBand(state, &band));  // a null record is nothing to do
  EXPECT_EQ(kIpNullPointer,
            w_createMaskRescaleBand(state, mask, source, 0.5f, 0.5f, 0, nullptr, &band));
}

TEST_F(MaskRescale, TheOneCallFormsCheckThenStopAtTheRunFinder) {
  pixr* mask = image(40, 8, 1);
  pixr* source = image(40, 8, 8);
  pixr* other = image(40, 8, 8, 1, 200);
  pixr* out = image(20, 4, 8);
  pixr* colour = image(20, 4, 8, 3);
  const int64_t before = live;
  struct Case {
    const char* what;
    pixr *mask, *source, *out;
    int32_t sourceFirstRow, mode;
    uint32_t rc;
  };
  const Case cases[] = {
      {"no output", mask, source, nullptr, 0, 1, kIpNullPointer},
      {"mode 3", mask, source, out, 0, 3, kIpBadParam},
      {"an 8-bit mask", source, source, out, 0, 1, kIpPixrDepth},
      {"a 1-bit source", mask, mask, out, 0, 1, kIpPixrDepth},
      {"mode 0 across resolutions", mask, other, out, 0, 0, kIpBadParam},
      {"mode 1 across resolutions", mask, other, out, 0, 1, kIpNotImplemented},
      {"a source short of the mask's rows", mask, source, out, 1, 2, kIpBadParam},
      {"smallest", mask, source, out, 0, 0, kIpNotImplemented},
      {"average", mask, source, out, 0, 1, kIpNotImplemented},
      {"largest", mask, source, out, 0, 2, kIpNotImplemented},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.rc, w_rescaleUnderMask(state, c.mask, 0, c.source, c.sourceFirstRow, nullptr, 0,
                                       0.5f, 0.5f, c.mode, c.out))
        << c.what;
    EXPECT_EQ(before, live) << c.what;  // maps, buffers and the average table all released
    EXPECT_EQ(nullptr, state->averageTable) << c.what;
  }
  // A table the caller made stays after the call.
  int32_t created = 0;
  ASSERT_EQ(0u, i_makeAverageTable(state, 4, &created));
  EXPECT_EQ(kIpNotImplemented,
            w_rescaleUnderMask(state, mask, 0, source, 0, nullptr, 0, 0.5f, 0.5f, 1, out));
  EXPECT_NE(nullptr, state->averageTable);
  // More pixels per output pixel than the table may hold: refused before anything is made.
  EXPECT_EQ(kIpBadParam,
            w_rescaleUnderMask(state, mask, 0, source, 0, nullptr, 0, 0.1f, 0.1f, 1, out));

  const uint16_t labels[40 * 8] = {};
  const uint8_t records[10] = {};
  EXPECT_EQ(kIpNullPointer,
            w_paintLabelsUnderMask(state, mask, 0, nullptr, records, 0.5f, 0.5f, colour));
  EXPECT_EQ(kIpPixrChannels,
            w_paintLabelsUnderMask(state, mask, 0, labels, records, 0.5f, 0.5f, out));
  EXPECT_EQ(kIpNotImplemented,
            w_paintLabelsUnderMask(state, mask, 0, labels, records, 0.5f, 0.5f, colour));
  i_freeAverageTable(state);
  EXPECT_EQ(before, live);
}

}  // namespace
