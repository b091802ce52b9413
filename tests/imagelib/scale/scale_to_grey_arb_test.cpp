// Tests of the scale-to-grey reduction by any factor: random bilevel pages against a reference
// written from the window rule (the half-window offset, frame pixels read as white) and the box
// weights floor(15 x white / window), under both word sizes; the worked windows; the table
// builders' refusals; and the checks of tables and bands that would read or write outside.

#include <cmath>
#include <random>

#include "imagelib/pixr.h"
#include "tests/imagelib/bandfixture.h"

namespace {

class ScaleToGrey : public WordSizeTest {
 protected:
  // Tables for reducing src to tw x th with windows of at most maxW x maxH.
  void tables(pixr* src, int32_t tw, int32_t th, int32_t maxW, int32_t maxH) {
    ASSERT_EQ(0u,
              w_makeAreaMapTable(state, tw, src->width, th, src->height, 4, maxW, maxH, &areaMap));
    ASSERT_EQ(0u, w_makeScaleToGrayArbTable(state, areaMap, 0, tw, tw, src, &columns));
  }
  void TearDown() override {
    w_freeAreaMapTable(state, &areaMap);
    w_freeScaleToGrayArbTable(state, &columns);
    WordSizeTest::TearDown();
  }
  AreaMapTable* areaMap = nullptr;
  ScaleToGrayArbTable* columns = nullptr;
};

// Output pixel (x, y) by the window rule, for steps that are exact in binary.
uint32_t reference(pixr* src, int32_t tw, int32_t th, int32_t ww, int32_t wh, int32_t x,
                   int32_t y) {
  const double xStep = double(src->width) / tw, yStep = double(src->height) / th;
  const auto x0 = int32_t(std::floor(x * xStep - ww / 2 + 0.00001));
  const auto y0 = int32_t(std::floor(y * yStep - wh / 2 + 0.00001));
  int32_t white = 0;
  for (int32_t j = 0; j < wh; ++j) {
    for (int32_t i = 0; i < ww; ++i) white += pixelAt(src, x0 + i, y0 + j) == 0 ? 1 : 0;
  }
  return uint32_t(15 * white / (ww * wh));
}

TEST_P(ScaleToGrey, RandomPagesFollowTheWindowRule) {
  std::mt19937 rng(51);
  struct Case {
    int32_t w, h, tw, th, maxW, maxH, ww, wh;
  };
  const Case cases[] = {
      {64, 30, 32, 15, 8, 3, 2, 2}, {99, 30, 33, 10, 8, 3, 3, 3}, {100, 40, 25, 10, 8, 3, 4, 3},
      {50, 20, 20, 8, 8, 3, 3, 3},  {40, 9, 40, 9, 8, 3, 1, 1},   {100, 30, 10, 10, 8, 3, 8, 3},
      {45, 10, 36, 20, 8, 3, 2, 1}, {77, 13, 77, 13, 8, 3, 1, 1},
  };
  for (const Case& c : cases) {
    pixr* src = make(c.w, c.h, 1);
    fillRandom(src, rng);
    tables(src, c.tw, c.th, c.maxW, c.maxH);
    EXPECT_EQ(c.ww, areaMap->windowWidth);
    EXPECT_EQ(c.wh, areaMap->windowHeight);
    pixr* grey = make(c.tw, c.th, 4);
    ASSERT_EQ(0u, w_scaleToGrayArb(state, src, 0, areaMap, columns, grey));
    EXPECT_TRUE(pixelsAre(
        grey, 0,
        [&](int32_t x, int32_t y) { return reference(src, c.tw, c.th, c.ww, c.wh, x, y); }))
        << c.w << "x" << c.h << " to " << c.tw << "x" << c.th;
    EXPECT_TRUE(frameIsClear(grey));
    // A band of rows gives the same rows.
    pixr* band = make(c.tw, 3, 4);
    ASSERT_EQ(0u, w_scaleToGrayArbBand(state, src, c.th - 3, 3, areaMap, columns, band));
    EXPECT_TRUE(
        pixelsAre(band, 0, [&](int32_t x, int32_t y) { return pixelAt(grey, x, y + c.th - 3); }));
    w_freeAreaMapTable(state, &areaMap);
    w_freeScaleToGrayArbTable(state, &columns);
  }
}

TEST_P(ScaleToGrey, WorkedWindows) {
  // 1/2: output (1, 1) covers columns 1, 2 and rows 1, 2; one white of four gives 3, three
  // give 11; output (0, 0) reads the frame's white column -1 and row -1.
  pixr* src = make(8, 4, 1);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 8; ++x) setPixelAt(src, x, y, 1);
  }
  tables(src, 4, 2, 8, 3);
  pixr* grey = make(4, 2, 4);
  setPixelAt(src, 2, 2, 0);
  ASSERT_EQ(0u, w_scaleToGrayArb(state, src, 0, areaMap, columns, grey));
  EXPECT_EQ(3u, pixelAt(grey, 1, 1));
  EXPECT_EQ(11u, pixelAt(grey, 0, 0));  // three of four in the frame
  setPixelAt(src, 1, 1, 0);
  setPixelAt(src, 2, 1, 0);
  ASSERT_EQ(0u, w_scaleToGrayArb(state, src, 0, areaMap, columns, grey));
  EXPECT_EQ(11u, pixelAt(grey, 1, 1));
  w_freeAreaMapTable(state, &areaMap);
  w_freeScaleToGrayArbTable(state, &columns);

  // 1/3 on a 3 x 3 window: three white of nine give 5, two give 3.
  pixr* nine = make(6, 6, 1);
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 0; x < 6; ++x) setPixelAt(nine, x, y, 1);
  }
  setPixelAt(nine, 2, 2, 0);
  setPixelAt(nine, 3, 3, 0);
  setPixelAt(nine, 4, 4, 0);
  tables(nine, 2, 2, 8, 3);
  pixr* two = make(2, 2, 4);
  ASSERT_EQ(0u, w_scaleToGrayArb(state, nine, 0, areaMap, columns, two));
  EXPECT_EQ(5u, pixelAt(two, 1, 1));  // columns 2 .. 4, rows 2 .. 4
  setPixelAt(nine, 4, 4, 1);
  ASSERT_EQ(0u, w_scaleToGrayArb(state, nine, 0, areaMap, columns, two));
  EXPECT_EQ(3u, pixelAt(two, 1, 1));
  w_freeAreaMapTable(state, &areaMap);
  w_freeScaleToGrayArbTable(state, &columns);

  // A destination 13 pixels wide: a full word, then 5 pixels in the top 20 bits.
  pixr* page = make(13, 1, 1);
  tables(page, 13, 1, 8, 3);
  pixr* wide = make(13, 1, 4);
  ASSERT_EQ(0u, w_scaleToGrayArb(state, page, 0, areaMap, columns, wide));
  uint32_t second = 0;
  memcpy(&second, wide->data + 32 * wide->bytesPerLine + 16 + 4, 4);
  EXPECT_EQ(0xFFFFF000u, second);
}

TEST_P(ScaleToGrey, BuildersRefuse) {
  AreaMapTable* table = nullptr;
  EXPECT_EQ(kIpBadParam, w_makeAreaMapTable(state, 3, 2, 1, 2, 4, 8, 3, &table));
  EXPECT_EQ(nullptr, table);
  EXPECT_EQ(kIpBadParam, w_makeAreaMapTable(state, 1, 2, 1, 2, 6, 8, 3, &table));
  EXPECT_EQ(nullptr, table);
  uint32_t size = 99;
  EXPECT_EQ(kIpBadParam, i_makeAreaMapTableV(state, 3, 2, 1, 2, 8, 3, &size));
  EXPECT_EQ(99u, size);
  ASSERT_EQ(0u, i_makeAreaMapTableV(state, 1, 2, 1, 2, 8, 3, &size));
  EXPECT_GT(size, 4u * 8u);
  ASSERT_EQ(0u, w_makeAreaMapTable(state, 1, 2, 3, 2, 4, 8, 3, &table));
  EXPECT_EQ(1, table->windowHeight);  // a vertical ratio above 1
  AreaMapTable* kept = table;
  EXPECT_EQ(kIpBadParam, w_makeAreaMapTable(state, 1, 2, 1, 2, 4, 8, 3, &table));
  EXPECT_EQ(kept, table);
  pixr* src = make(10, 10, 1);
  ScaleToGrayArbTable* cols = nullptr;
  EXPECT_EQ(kIpInternal, w_makeScaleToGrayArbTable(state, table, 0, 0, 5, src, &cols));
  EXPECT_EQ(kIpBadParam, w_makeScaleToGrayArbTable(state, nullptr, 0, 5, 5, src, &cols));
  EXPECT_EQ(kIpPixrDepth, w_makeScaleToGrayArbTable(state, table, 0, 5, 5, make(4, 4, 8), &cols));
  EXPECT_EQ(nullptr, cols);
  EXPECT_EQ(0u, w_freeAreaMapTable(state, &table));
  EXPECT_EQ(0u, w_freeAreaMapTable(state, &table));
  EXPECT_EQ(nullptr, table);
}

TEST_P(ScaleToGrey, TablesAndBandsThatWouldReachOutsideAreRefused) {
  pixr* src = make(40, 20, 1);
  tables(src, 20, 10, 8, 3);
  pixr* grey = make(20, 10, 4);
  pixr* wider = make(21, 10, 4);
  EXPECT_EQ(kIpBadParam, w_scaleToGrayArbBand(state, src, 0, 10, areaMap, columns, wider));
  EXPECT_EQ(kIpBadParam, w_scaleToGrayArbBand(state, src, 0, 11, areaMap, columns, grey));
  EXPECT_EQ(kIpBadParam, w_scaleToGrayArbBand(state, src, 30, 10, areaMap, columns, grey));
  EXPECT_EQ(kIpBadParam, w_scaleToGrayArbBand(state, src, -1, 1, areaMap, columns, grey));
  EXPECT_EQ(kIpBadParam,
            w_scaleToGrayArbBand(state, make(80, 20, 1), 0, 10, areaMap, columns, grey));
  // A table built for 8 output bits is refused, not shifted into wrong pixels.
  AreaMapTable* eight = nullptr;
  ASSERT_EQ(0u, w_makeAreaMapTable(state, 20, 40, 10, 20, 8, 8, 3, &eight));
  EXPECT_EQ(kIpBadParam, w_scaleToGrayArbBand(state, src, 0, 10, eight, columns, grey));
  EXPECT_EQ(kIpBadParam, w_scaleToGrayArbBand(state, src, 0, 10, areaMap, nullptr, grey));
  w_freeAreaMapTable(state, &eight);
  // The rows that fit are still scaled.
  EXPECT_EQ(0u, w_scaleToGrayArbBand(state, src, 0, 10, areaMap, columns, grey));
}

INSTANTIATE_BOTH_WORD_SIZES(ScaleToGrey);

}  // namespace
