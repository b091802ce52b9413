// Tests of the colour spaces: single colours through the contexts, whole images between RGB
// and 8-bit L*a*b* (against a transcription of the formulas, and round trips), the prebuilt
// table with its mask, and the chroma table and mask.

#include "imagelib/colour_spaces.h"

#include <cmath>
#include <cstdlib>

#include "imagelib/pixr.h"
#include "tests/imagelib/ipfixture.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// The 8-bit encoding written out from the formulas: shares of X, Y and Z in units of 1/2048 of
// the white (0.964, 1.0, 0.824), the f function at those units, then L8, a8 and b8.
Rgb referenceLab(Rgb c, bool byTable) {
  const double m[3][3] = {{0.468682, 0.356608, 0.13862},
                          {0.252939, 0.684458, 0.062603},
                          {0.022318, 0.109283, 0.693103}};
  const double white[3] = {0.964, 1.0, 0.824};
  const uint8_t v[3] = {c.r, c.g, c.b};
  int32_t index[3] = {};
  for (int row = 0; row < 3; ++row) {
    for (int ch = 0; ch < 3; ++ch) {
      const double k = m[row][ch] / white[row];
      index[row] += byTable ? int32_t(v[ch] * (1.0 / 255) * 2048 * k)
                            : int32_t(v[ch] * (1.0 / 255) * (2048 * k));
    }
  }
  auto f = [](int32_t i) {
    return i < 18 ? i / 2048.0 * 7.787 + 0.137931034 : std::pow(i / 2048.0, 0.3333);
  };
  auto clamp = [](double x) { return uint8_t(x < 0 ? 0 : x > 255 ? 255 : x); };
  const double fx = f(index[0]), fy = f(index[1]), fz = f(index[2]);
  return Rgb{clamp(std::trunc(295.8 * fy - 40.3)), clamp(std::trunc(500 * (fx - fy) + 128.5)),
             clamp(std::trunc(200 * (fy - fz) + 128.5))};
}

class ColourTest : public IpTest {
 protected:
  pixr* image(const std::vector<Rgb>& pixels, int32_t width, uint32_t colorSpace = kPixrColorRgb) {
    const int32_t height = int32_t(pixels.size()) / width;
    pixr* p = make(width, height, 8, kPixrFrame, 3);
    p->channels[0]->colorSpace = colorSpace;
    for (size_t i = 0; i < pixels.size(); ++i) {
      const int32_t x = int32_t(i) % width, y = int32_t(i) / width;
      setPixelAt(p->channels[0], x, y, pixels[i].r);
      setPixelAt(p->channels[1], x, y, pixels[i].g);
      setPixelAt(p->channels[2], x, y, pixels[i].b);
    }
    return p;
  }
  Rgb at(pixr* p, int32_t x, int32_t y) {
    return Rgb{uint8_t(pixelAt(p->channels[0], x, y)), uint8_t(pixelAt(p->channels[1], x, y)),
               uint8_t(pixelAt(p->channels[2], x, y))};
  }
  pixr* keep(pixr* p) {
    owned.push_back(p);
    return p;
  }
};

std::vector<Rgb> sampleColours() {
  std::vector<Rgb> v = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                        {0, 0, 255},   {1, 1, 1},       {5, 3, 9},     {128, 128, 128},
                        {200, 30, 90}, {12, 240, 160},  {255, 255, 0}, {90, 0, 255}};
  for (int i = 0; i < 20; ++i)
    v.push_back(Rgb{uint8_t(i * 13), uint8_t(255 - i * 11), uint8_t(i * 7 + 3)});
  return v;
}

TEST_F(ColourTest, ImageToLabFollowsTheFormulas) {
  const std::vector<Rgb> colours = sampleColours();
  pixr* src = image(colours, 4);
  pixr* lab = nullptr;
  ASSERT_EQ(0u, w_rgbToLabImage(state, src, &lab));
  keep(lab);
  uint32_t space = 0;
  ASSERT_EQ(0u, w_getPixrColorSpace(state, lab, &space));
  EXPECT_EQ(kPixrColorLab, space);

  RgbToLabTable* table = nullptr;
  ASSERT_EQ(0u, w_createRgbToLabTable(state, &table));
  for (size_t i = 0; i < colours.size(); ++i) {
    const Rgb got = at(lab, int32_t(i) % 4, int32_t(i) / 4);
    const Rgb want = referenceLab(colours[i], false);
    EXPECT_EQ(want.r, got.r) << i;
    EXPECT_EQ(want.g, got.g) << i;
    EXPECT_EQ(want.b, got.b) << i;
    // The prebuilt table: its own share rounding, and L8 from its L-table.
    Rgb byTable{};
    ip_rgbToLabPixelByTable(state, table, colours[i].r, colours[i].g, colours[i].b, &byTable.r,
                            &byTable.g, &byTable.b);
    const Rgb wantTable = referenceLab(colours[i], true);
    EXPECT_EQ(wantTable.r, byTable.r) << i;
    EXPECT_EQ(wantTable.g, byTable.g) << i;
    EXPECT_EQ(wantTable.b, byTable.b) << i;
  }
  // Textbook points: black, white and red.
  struct Known {
    Rgb rgb, lab;
  } known[] = {{{0, 0, 0}, {0, 128, 128}},
               {{255, 255, 255}, {255, 128, 128}},
               {{255, 0, 0}, {146, 205, 195}}};
  for (const Known& k : known) {
    const Rgb got = referenceLab(k.rgb, false);
    EXPECT_EQ(k.lab.r, got.r);
    EXPECT_EQ(k.lab.g, got.g);
    EXPECT_EQ(k.lab.b, got.b);
  }
  EXPECT_EQ(0u, w_destroyRgbToLabTable(state, &table));
  EXPECT_EQ(nullptr, table);
}

// The 8-bit encoding quantises lightness in steps of about 0.4 L* and a* and b* in whole units,
// and the way back truncates its shares: most colours return within 2 codes, none beyond 5.
TEST_F(ColourTest, RgbToLabAndBackStaysClose) {
  std::vector<Rgb> grid;
  for (int r = 0; r < 256; r += 17) {
    for (int g = 0; g < 256; g += 17) {
      for (int b = 0; b < 256; b += 17) grid.push_back(Rgb{uint8_t(r), uint8_t(g), uint8_t(b)});
    }
  }
  const int32_t width = 16;
  pixr* src = image(grid, width);
  pixr* lab = nullptr;
  ASSERT_EQ(0u, w_rgbToLabImage(state, src, &lab));
  keep(lab);
  pixr* back = nullptr;
  ASSERT_EQ(0u, w_labToRgbImage(state, lab, &back));
  keep(back);
  uint32_t space = 0;
  ASSERT_EQ(0u, w_getPixrColorSpace(state, back, &space));
  EXPECT_EQ(kPixrColorRgb, space);
  int worst = 0;
  size_t close = 0;
  for (size_t i = 0; i < grid.size(); ++i) {
    const int32_t x = int32_t(i) % width, y = int32_t(i) / width;
    const Rgb got = at(back, x, y);
    const Rgb lab8 = at(lab, x, y);
    // The single-pixel form rounds its shares itself: it stays within 2 codes of the tables.
    Rgb pixel{};
    ip_labToRgbPixel(state, lab8.r, lab8.g, lab8.b, &pixel.r, &pixel.g, &pixel.b);
    EXPECT_NEAR(got.r, pixel.r, 2) << i;
    EXPECT_NEAR(got.g, pixel.g, 2) << i;
    EXPECT_NEAR(got.b, pixel.b, 2) << i;
    const int error = std::max(
        {std::abs(got.r - grid[i].r), std::abs(got.g - grid[i].g), std::abs(got.b - grid[i].b)});
    worst = std::max(worst, error);
    if (error <= 2) ++close;
  }
  EXPECT_LE(worst, 5);
  EXPECT_GE(close * 10, grid.size() * 9);
  // (0, 128, 128) is black again.
  EXPECT_EQ(0, at(back, 0, 0).r + at(back, 0, 0).g + at(back, 0, 0).b);
}

// The output of an earlier call is reused by a second one; 4-bit sources and other shapes are
// refused; a failing call leaves *out as it was.
TEST_F(ColourTest, ImageConversionsReuseAndRefuse) {
  pixr* src = image({{10, 20, 30}, {200, 100, 0}}, 2);
  pixr* lab = nullptr;
  ASSERT_EQ(0u, w_rgbToLabImage(state, src, &lab));
  keep(lab);
  pixr* again = lab;
  ASSERT_EQ(0u, w_rgbToLabImage(state, src, &again));
  EXPECT_EQ(lab, again);
  pixr* rgb = nullptr;
  ASSERT_EQ(0u, w_labToRgbImage(state, lab, &rgb));
  keep(rgb);
  pixr* rgbAgain = rgb;
  EXPECT_EQ(0u, w_labToRgbImage(state, lab, &rgbAgain));
  // An RGB image still serves as the output of the forward direction.
  pixr* spare = make(2, 1, 8, kPixrFrame, 3);
  EXPECT_EQ(0u, w_rgbToLabImage(state, src, &spare));

  pixr* four = make(2, 1, 4, kPixrFrame, 3);
  pixr* grey = make(2, 1, 8);
  pixr* wrongSize = make(50, 1, 8, kPixrFrame, 3);
  pixr* out = nullptr;
  EXPECT_EQ(kIpBadParam, w_rgbToLabImage(state, four, &out));
  EXPECT_EQ(kIpBadParam, w_labToRgbImage(state, four, &out));
  EXPECT_EQ(kIpPixrChannels, w_rgbToLabImage(state, grey, &out));
  EXPECT_EQ(kIpNullPointer, w_rgbToLabImage(state, nullptr, &out));
  EXPECT_EQ(kIpNullPointer, w_rgbToLabImage(state, src, nullptr));
  EXPECT_EQ(nullptr, out);
  pixr* mismatched = wrongSize;
  EXPECT_EQ(kIpBadDimensions, w_rgbToLabImage(state, src, &mismatched));
  EXPECT_EQ(wrongSize, mismatched);
}

TEST_F(ColourTest, TableConversionHonoursTheMask) {
  RgbToLabTable* table = nullptr;
  EXPECT_EQ(kIpNullPointer, w_createRgbToLabTable(state, nullptr));
  ASSERT_EQ(0u, w_createRgbToLabTable(state, &table));
  RgbToLabTable* held = table;
  EXPECT_EQ(kIpExpectedNull, w_createRgbToLabTable(state, &held));

  // Pixels 0 and 9 selected (both black), the rest not.
  pixr* src = image(std::vector<Rgb>(12, Rgb{0, 0, 0}), 12);
  pixr* mask = make(12, 1, 1);
  setPixelAt(mask, 0, 0, 1);
  setPixelAt(mask, 9, 0, 1);
  pixr* out = nullptr;
  ASSERT_EQ(0u, w_rgbToLabImageByTable(state, table, src, mask, &out));
  keep(out);
  for (int32_t x = 0; x < 12; ++x) {
    const Rgb v = at(out, x, 0);
    if (x == 0 || x == 9) {
      EXPECT_EQ(2, v.r) << x;  // a selected pixel keeps a lightness of at least 2
      EXPECT_EQ(128, v.g) << x;
    } else {
      EXPECT_EQ(0, v.r + v.g + v.b) << x;
    }
  }
  // Unselected pixels keep what a reused output held.
  setPixelAt(out->channels[0], 3, 0, 77);
  pixr* reused = out;
  ASSERT_EQ(0u, w_rgbToLabImageByTable(state, table, src, mask, &reused));
  EXPECT_EQ(77, at(out, 3, 0).r);

  // The mask must cover the image; a table must have been built.
  pixr* small = make(8, 1, 1);
  pixr* none = nullptr;
  EXPECT_EQ(kIpBadDimensions, w_rgbToLabImageByTable(state, table, src, small, &none));
  EXPECT_EQ(kIpPixrNull, w_rgbToLabImageByTable(state, table, src, nullptr, &none));
  EXPECT_EQ(nullptr, none);
  RgbToLabTable unbuilt{};
  EXPECT_EQ(kIpBadParam, w_rgbToLabImageByTable(state, &unbuilt, src, mask, &none));
  EXPECT_EQ(kIpNullPointer, w_rgbToLabImageByTable(state, nullptr, src, mask, &none));

  EXPECT_EQ(0u, w_destroyRgbToLabTable(state, &table));
  EXPECT_EQ(kIpNullPointer, w_destroyRgbToLabTable(state, &table));
}

TEST_F(ColourTest, ContextsAndSingleColours) {
  ColorContext* luv = nullptr;
  ASSERT_EQ(0u, w_createLuvContext(state, 0, 0, 0, &luv));
  EXPECT_EQ(kIpExpectedNull, w_createLuvContext(state, 0, 0, 0, &luv));
  double l = -1, u = -1, v = -1;
  ASSERT_EQ(0u, w_rgbToLuv(state, 0, 0, 0, luv, &l, &u, &v));
  EXPECT_EQ(0.0, l);
  EXPECT_EQ(0.0, u);
  EXPECT_EQ(0.0, v);
  ASSERT_EQ(0u, w_rgbToLuv(state, 255, 255, 255, luv, &l, &u, &v));
  EXPECT_NEAR(100.0, l, 0.01);
  EXPECT_NEAR(0.0, u, 0.5);
  EXPECT_NEAR(0.0, v, 0.5);
  EXPECT_EQ(kIpNullPointer, w_rgbToLuv(state, 1, 2, 3, luv, &l, nullptr, &v));
  EXPECT_EQ(0u, w_destroyColorContext(state, &luv));
  EXPECT_EQ(nullptr, luv);

  ColorContext* lab = nullptr;
  EXPECT_EQ(kIpBadParam, w_createLabContext(state, 96.42, 0, 82.49, &lab));
  EXPECT_EQ(nullptr, lab);
  ASSERT_EQ(0u, w_createLabContext(state, 0, 0, 0, &lab));
  EXPECT_EQ(96.42, lab->xn);
  EXPECT_EQ(100.0, lab->yn);
  EXPECT_EQ(82.49, lab->zn);
  double a = 9, b = 9;
  ASSERT_EQ(0u, w_rgbToLab(state, 100, 100, 100, lab, &l, &a, &b));
  EXPECT_NEAR(100.0, l, 0.05);
  EXPECT_NEAR(0.0, a, 0.1);
  EXPECT_NEAR(0.0, b, 0.1);
  ASSERT_EQ(0u, w_rgbToLab(state, 0, 0, 0, lab, &l, &a, &b));
  EXPECT_EQ(0.0, l);
  // Across 0.008856 the linear piece meets the cube root: a grey of Y = 1 against whites that
  // put fy just below and just above the threshold (fz held far below its own).
  ColorContext probe = *lab;
  probe.zn = 1e9;
  double lLow = 0, lHigh = 0, bLow = 0, bHigh = 0;
  probe.yn = 1.0 / 0.0088559;
  ASSERT_EQ(0u, i_rgbToLab(state, 1, 1, 1, &probe, &lLow, &a, &bLow));
  probe.yn = 1.0 / 0.0088561;
  ASSERT_EQ(0u, i_rgbToLab(state, 1, 1, 1, &probe, &lHigh, &a, &bHigh));
  EXPECT_LT(std::fabs(bHigh - bLow) / 200.0, 0.001);  // f(fy)
  EXPECT_LT(std::fabs(lHigh - lLow), 0.01);
  EXPECT_EQ(0u, w_destroyColorContext(state, &lab));
  EXPECT_EQ(kIpNullPointer, w_destroyColorContext(state, nullptr));
}

TEST_F(ColourTest, ChromaTableAndMask) {
  ChromaTable* all = nullptr;
  ASSERT_EQ(0u, w_makeChromaTable(state, -1.0, 0.0, &all));
  ChromaTable* none = nullptr;
  ASSERT_EQ(0u, w_makeChromaTable(state, 1e12, 0.5, &none));
  ChromaTable* some = nullptr;
  ASSERT_EQ(0u, w_makeChromaTable(state, 400.0, 0.5, &some));
  EXPECT_EQ(kIpExpectedNull, w_makeChromaTable(state, 1.0, 0.0, &some));
  for (int i = 0; i < 128; ++i) {
    EXPECT_EQ(0xFFFFFFFFu, all->words[i]) << i;
    EXPECT_EQ(0u, none->words[i]) << i;
  }
  int32_t chromatic = -1;
  ASSERT_EQ(0u, w_isChromaticColor(state, some, 250, 10, 10, &chromatic));
  EXPECT_EQ(1, chromatic);
  ASSERT_EQ(0u, w_isChromaticColor(state, some, 128, 128, 128, &chromatic));
  EXPECT_EQ(0, chromatic);
  // Components past 255 still land inside the cube.
  ASSERT_EQ(0u, w_isChromaticColor(state, none, 1000, -5, 1 << 30, &chromatic));
  EXPECT_EQ(0, chromatic);
  EXPECT_EQ(kIpNullPointer, w_isChromaticColor(state, some, 0, 0, 0, nullptr));

  // 33 pixels: the 33rd pixel's bit is the top bit of the row's second word.
  std::vector<Rgb> row(33, Rgb{128, 128, 128});
  row[0] = Rgb{250, 10, 10};
  row[32] = Rgb{10, 10, 250};
  pixr* src = image(row, 33);
  pixr* mask = nullptr;
  ASSERT_EQ(0u, w_makeChromaMask(state, some, src, &mask));
  keep(mask);
  EXPECT_EQ(1, mask->depth);
  uint8_t* start = nullptr;
  ASSERT_EQ(0u, w_getPixrImageStart(state, mask, &start));
  uint32_t words[2];
  memcpy(words, start, 8);
  EXPECT_EQ(0x80000000u, words[0]);
  EXPECT_EQ(0x80000000u, words[1]);
  pixr* four = make(33, 1, 4, kPixrFrame, 3);
  pixr* out = nullptr;
  EXPECT_EQ(kIpBadParam, w_makeChromaMask(state, some, four, &out));
  EXPECT_EQ(kIpNullPointer, w_makeChromaMask(state, nullptr, src, &out));
  for (ChromaTable* t : {all, none, some}) ip_freeHeader(state, t);
}

}  // namespace
