// Tests of rescaling by point sampling: random images of every depth and channel count against
// floor(k x source / output) sampling under both word sizes, with the frame checked clear;
// the worked rows and resolutions; the index-table block, windows and refused tables; kept
// outputs; interpolation not provided; and the yield answers.

#include <random>

#include "imagelib/pixr.h"
#include "tests/imagelib/bandfixture.h"

namespace {

class Rescale : public WordSizeTest {};

// Output pixel (x, y) of src point-sampled to w x h.
uint32_t sampled(pixr* src, int32_t c, int32_t w, int32_t h, int32_t x, int32_t y) {
  pixr* ch = channelOf(src, c);
  return pixelAt(ch, int32_t(int64_t(x) * ch->width / w), int32_t(int64_t(y) * ch->height / h));
}

TEST_P(Rescale, PointSamplingOfEveryDepthAndChannelCount) {
  std::mt19937 rng(21);
  // Besides the odd ratios: the identity across (a copy of whole words), a threefold
  // enlargement of an odd width (827 to 2480 in small), enlargements just above 1 and a
  // reduction just below it (blocks of twelve pixels shuffled where their sources fit).
  const int32_t sizes[][4] = {{37, 11, 80, 23}, {80, 23, 37, 11}, {5, 3, 2, 7},
                              {64, 2, 64, 5},   {33, 9, 1, 1},    {1, 1, 70, 3},
                              {100, 3, 100, 3}, {83, 5, 248, 14}, {61, 4, 67, 5},
                              {130, 3, 121, 3}, {7, 2, 19, 2}};
  for (int32_t depth : {1, 4, 8}) {
    for (int32_t channels : {1, 3}) {
      for (const auto& s : sizes) {
        pixr* src = make(s[0], s[1], depth, kPixrFrame, channels);
        fillRandom(src, rng);
        pixr* out = nullptr;
        ASSERT_EQ(0u, w_rescalePixr(state, src, s[2], s[3], &out));
        owned.push_back(out);
        ASSERT_EQ(s[2], channelOf(out, 0)->width);
        for (int32_t c = 0; c < channels; ++c) {
          EXPECT_TRUE(pixelsAre(
              out, c, [&](int32_t x, int32_t y) { return sampled(src, c, s[2], s[3], x, y); }))
              << depth << " bits " << s[0] << "x" << s[1] << " to " << s[2] << "x" << s[3];
        }
        EXPECT_TRUE(frameIsClear(out));
      }
    }
  }
}

TEST_P(Rescale, WorkedRowsAndResolutions) {
  // 1 0 1 to width 6; 10 .. 50 to width 2; 1 .. 6 (4 bits) to width 4.
  struct Row {
    int32_t depth;
    std::vector<uint32_t> in;
    int32_t width;
    std::vector<uint32_t> out;
  };
  const Row rows[] = {{1, {1, 0, 1}, 6, {1, 1, 0, 0, 1, 1}},
                      {8, {10, 20, 30, 40, 50}, 2, {10, 30}},
                      {4, {1, 2, 3, 4, 5, 6}, 4, {1, 2, 4, 5}}};
  for (const Row& r : rows) {
    pixr* src = make(int32_t(r.in.size()), 1, r.depth);
    for (size_t i = 0; i < r.in.size(); ++i) setPixelAt(src, int32_t(i), 0, r.in[i]);
    pixr* out = nullptr;
    ASSERT_EQ(0u, w_rescalePixr(state, src, r.width, 1, &out));
    owned.push_back(out);
    EXPECT_TRUE(pixelsAre(out, 0, [&](int32_t x, int32_t) { return r.out[x]; })) << r.depth;
    EXPECT_TRUE(frameIsClear(out));
  }
  // Three rows to seven sample rows 0 0 0 1 1 2 2.
  pixr* three = make(4, 3, 8);
  for (int32_t y = 0; y < 3; ++y) setPixelAt(three, 0, y, 100 + y);
  pixr* seven = nullptr;
  ASSERT_EQ(0u, w_rescalePixr(state, three, 4, 7, &seven));
  owned.push_back(seven);
  const uint32_t want[] = {100, 100, 100, 101, 101, 102, 102};
  for (int32_t y = 0; y < 7; ++y) EXPECT_EQ(want[y], pixelAt(seven, 0, y));

  // Whole dots per inch from the sizes; the rational form keeps the fraction.
  pixr* wide = make(1000, 2, 1);
  wide->xRes = uint32_t(299.5 * 65536);
  pixr* narrow = nullptr;
  ASSERT_EQ(0u, w_rescalePixr(state, wide, 333, 2, &narrow));
  owned.push_back(narrow);
  EXPECT_EQ(99u << 16, narrow->xRes);
  pixr* at301 = make(6, 6, 8);
  at301->xRes = at301->yRes = 301u << 16;
  pixr* twoThirds = nullptr;
  ASSERT_EQ(0u, w_rescalePixrGeneral(state, at301, 2, 3, 2, 3, 0, &twoThirds));
  owned.push_back(twoThirds);
  EXPECT_EQ(uint32_t(301.0 * 65536 * 2 / 3 + 0.5), twoThirds->xRes);
  pixr* five = make(5, 5, 4);
  pixr* half = nullptr;
  ASSERT_EQ(0u, w_rescalePixrGeneral(state, five, 1, 2, 1, 2, 0, &half));
  owned.push_back(half);
  EXPECT_EQ(3, half->width);
}

TEST_P(Rescale, TablesWindowsAndTheirRefusals) {
  uint32_t size = 0;
  ASSERT_EQ(0u, i_getRescaleTableSize(state, 4, 100, 50, &size));
  EXPECT_EQ(724u, size);
  ASSERT_EQ(0u, i_getRescaleTableSize(state, 8, 100, 50, &size));
  EXPECT_EQ(624u, size);
  EXPECT_EQ(kIpBadParam, i_getRescaleTableSize(state, 1, 0, 50, &size));
  EXPECT_EQ(kIpBadDepth, i_getRescaleTableSize(state, 2, 100, 50, &size));

  std::mt19937 rng(5);
  pixr* src = make(41, 17, 4);
  fillRandom(src, rng);
  RescaleTables* tables = nullptr;
  ASSERT_EQ(0u, w_makeRescaleTables(state, src, 90, 40, &tables));
  ASSERT_EQ(0u, w_makeRescaleTables(state, src, 90, 40, &tables));  // the first is released
  // Windows of the scaled image, at the table's right edge included.
  for (const IPRect r :
       {IPRect{nullptr, nullptr, 0, 0, 90, 40, 0}, IPRect{nullptr, nullptr, 77, 9, 13, 31, 0},
        IPRect{nullptr, nullptr, 3, 39, 9, 1, 0}}) {
    IPRect rect = r;
    pixr* window = nullptr;
    ASSERT_EQ(0u, w_rescaleWithTables(state, src, &rect, tables, &window));
    owned.push_back(window);
    EXPECT_TRUE(pixelsAre(window, 0, [&](int32_t x, int32_t y) {
      return sampled(src, 0, 90, 40, x + r.x, y + r.y);
    }));
    EXPECT_TRUE(frameIsClear(window));
  }
  IPRect past{nullptr, nullptr, 78, 0, 13, 4, 0};
  pixr* none = nullptr;
  EXPECT_EQ(kIpBadParam, w_rescaleWithTables(state, src, &past, tables, &none));
  // A kept output of a neighbouring size is refused for a window.
  IPRect exact{nullptr, nullptr, 0, 0, 10, 10, 0};
  pixr* neighbour = make(11, 10, 4);
  neighbour->xRes = (300u * 90 / 41) << 16;  // the resolution of the whole scaled image
  neighbour->yRes = (300u * 40 / 17) << 16;
  EXPECT_EQ(kIpBadParam, w_rescaleWithTables(state, src, &exact, tables, &neighbour));
  // Tables of this source used with a smaller one are not recognised as foreign, but a window
  // whose entries reach past that source is refused, as are tables without shift entries.
  pixr* smaller = make(20, 17, 4);
  pixr* inside = nullptr;
  EXPECT_EQ(0u, w_rescaleWithTables(state, smaller, &exact, tables, &inside));
  owned.push_back(inside);
  IPRect wide{nullptr, nullptr, 40, 0, 50, 4, 0};
  pixr* out = nullptr;
  EXPECT_EQ(kIpBadParam, w_rescaleWithTables(state, smaller, &wide, tables, &out));
  RescaleTables* eight = nullptr;
  pixr* src8 = make(41, 17, 8);
  ASSERT_EQ(0u, w_makeRescaleTables(state, src8, 90, 40, &eight));
  EXPECT_EQ(kIpBadParam, w_rescaleWithTables(state, src, &exact, eight, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(0u, w_freeRescaleTables(state, &eight));
  EXPECT_EQ(0u, w_freeRescaleTables(state, &tables));
  EXPECT_EQ(nullptr, tables);
}

// Ratio tables sample column floor(k x den / num) whatever the extent they are made for (a
// layer at 100 dpi under a 300 dpi page of 1240 columns: 414 columns, the last reaching past
// the page, cut to it), and refuse an extent whose last entry would fall outside the source.
TEST_P(Rescale, RatioTablesSampleByTheirRatio) {
  std::mt19937 rng(11);
  for (int32_t depth : {1, 4, 8}) {
    pixr* src = make(414, 7, depth);
    fillRandom(src, rng);
    RescaleTables* tables = nullptr;
    ASSERT_EQ(0u, w_makeRatioRescaleTables(state, src, 3, 1, 5, 2, 1240, 17, &tables));
    for (const IPRect r : {IPRect{nullptr, nullptr, 0, 0, 1240, 17, 0},
                           IPRect{nullptr, nullptr, 1201, 3, 39, 14, 0}}) {
      IPRect rect = r;
      pixr* window = nullptr;
      ASSERT_EQ(0u, w_rescaleWithTables(state, src, &rect, tables, &window));
      owned.push_back(window);
      EXPECT_TRUE(pixelsAre(window, 0, [&](int32_t x, int32_t y) {
        return pixelAt(src, (x + r.x) / 3, (y + r.y) * 2 / 5);
      })) << depth;
    }
    EXPECT_EQ(0u, w_freeRescaleTables(state, &tables));
    EXPECT_EQ(kIpBadParam, w_makeRatioRescaleTables(state, src, 3, 1, 5, 2, 1243, 17, &tables));
    EXPECT_EQ(kIpBadParam, w_makeRatioRescaleTables(state, src, 3, 1, 5, 2, 1240, 19, &tables));
    EXPECT_EQ(kIpBadParam, w_makeRatioRescaleTables(state, src, 0, 1, 5, 2, 10, 10, &tables));
    EXPECT_EQ(nullptr, tables);
  }
}

// Windows of every depth at columns off the word grid and on it, for the identity map and
// enlargements (the copy, shuffle and word paths of the row loop meet at the window's edges).
TEST_P(Rescale, WindowsOffAndOnTheWordGrid) {
  std::mt19937 rng(9);
  const struct {
    int32_t srcW, outW;
  } maps[] = {{300, 300}, {100, 300}, {97, 290}, {250, 263}, {7000, 7000}, {2400, 7000}};
  for (int32_t depth : {1, 4, 8}) {
    for (const auto& m : maps) {
      pixr* src = make(m.srcW, 5, depth);
      fillRandom(src, rng);
      RescaleTables* tables = nullptr;
      ASSERT_EQ(0u, w_makeRescaleTables(state, src, m.outW, 9, &tables));
      for (const int32_t x : {0, 1, 3, 4, 13, 32, 35, 64}) {
        for (const int32_t w : {1, 11, 12, 17, 33, m.outW - x}) {
          if (x + w > m.outW) continue;
          IPRect rect{nullptr, nullptr, x, 2, w, 6, 0};
          pixr* window = nullptr;
          ASSERT_EQ(0u, w_rescaleWithTables(state, src, &rect, tables, &window));
          owned.push_back(window);
          ASSERT_TRUE(pixelsAre(
              window, 0,
              [&](int32_t px, int32_t py) { return sampled(src, 0, m.outW, 9, px + x, py + 2); }))
              << depth << " bits, " << m.srcW << " to " << m.outW << ", window " << x << " + " << w;
          ASSERT_TRUE(frameIsClear(window));
        }
      }
      EXPECT_EQ(0u, w_freeRescaleTables(state, &tables));
    }
  }
}

TEST_P(Rescale, KeptOutputsSizesBelowOneAndInterpolation) {
  std::mt19937 rng(9);
  pixr* src = make(50, 20, 8);
  fillRandom(src, rng);
  // Kept 3 narrower: scaled to its own width, the 3 frame columns right of it read 0.
  pixr* kept = make(97, 40, 8);
  kept->xRes = kept->yRes = 600u << 16;
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 97; x < 100; ++x) setPixelAt(kept, x, y, 0xEE);
  }
  ASSERT_EQ(0u, w_rescalePixr(state, src, 100, 40, &kept));
  EXPECT_TRUE(
      pixelsAre(kept, 0, [&](int32_t x, int32_t y) { return sampled(src, 0, 97, 40, x, y); }));
  EXPECT_TRUE(frameIsClear(kept));
  pixr* tooNarrow = make(67, 40, 8);
  tooNarrow->xRes = tooNarrow->yRes = 600u << 16;
  EXPECT_EQ(kIpBadDimensions, w_rescalePixr(state, src, 100, 40, &tooNarrow));

  // Unchanged sizes are copied in every mode; a size of 0 makes the output and scales nothing.
  pixr* copy = nullptr;
  ASSERT_EQ(0u, w_rescalePixrGeneral(state, src, 3, 3, 1, 1, 1, &copy));
  owned.push_back(copy);
  EXPECT_TRUE(pixelsAre(copy, 0, [&](int32_t x, int32_t y) { return pixelAt(src, x, y); }));
  pixr* grey = nullptr;
  ASSERT_EQ(0u, w_rescalePixrGray(state, src, 50, 20, &grey));
  owned.push_back(grey);
  pixr* empty = nullptr;
  EXPECT_EQ(0u, w_rescalePixr(state, src, 0, 20, &empty));
  owned.push_back(empty);

  // Interpolation is not provided: 6, or 8 at depth 1; the made output is destroyed again.
  pixr* out = nullptr;
  EXPECT_EQ(kIpNotImplemented, w_rescalePixrGeneral(state, src, 1, 2, 1, 2, 1, &out));
  EXPECT_EQ(kIpBadDepth, w_rescalePixrGeneral(state, make(8, 8, 1), 1, 2, 1, 2, 1, &out));
  EXPECT_EQ(kIpNotImplemented, w_rescalePixrGray(state, src, 25, 10, &out));
  EXPECT_EQ(kIpPixrDepth, w_rescalePixrGray(state, make(8, 8, 1), 4, 4, &out));
  EXPECT_EQ(kIpBadParam, w_rescalePixrGeneral(state, src, 1, 0, 1, 2, 0, &out));
  EXPECT_EQ(nullptr, out);
}

INSTANTIATE_BOTH_WORD_SIZES(Rescale);

uint32_t answerFive(void*) {
  return 5;
}
uint32_t answerFiveOnThirdCall(void* arg) {
  return ++*static_cast<int*>(arg) == 3 ? 5u : 0u;
}

TEST_F(IpTest, RescaleYieldAnswers) {
  pixr* src = make(20, 20, 8);
  pixr* out = nullptr;
  // At the checked level the answer itself comes back.
  ASSERT_EQ(0u, w_setYieldFunc(state, 1, answerFive, nullptr));
  EXPECT_EQ(5u, w_rescalePixr(state, src, 10, 10, &out));
  EXPECT_EQ(nullptr, out);
  // From the 8-bit row loop, 14.
  int calls = 0;
  ASSERT_EQ(0u, i_setYieldFunc(state, 1000000, answerFiveOnThirdCall, &calls));
  pixr* dst = make(10, 10, 8);
  EXPECT_EQ(kIpAborted, i_rescaleFramed(state, src->data, 84, 84, src->bytesPerLine, 8, dst->data,
                                        74, 74, dst->bytesPerLine, 8));
  EXPECT_EQ(3, calls);
}

}  // namespace
