// VUDA images coded with the system's own codecs, written by docwriter through the test
// encoders and read through the dispatch layer: LD strips (straight into the target and
// through the strip cache), an LD image composed into a layer of several, a decoder state
// that follows the code it is asked for, and damaged strips.

#include <gtest/gtest.h>

#include <vector>

#include "imagelib/pixr.h"
#include "imagelib/strel.h"
#include "ldenc.h"
#include "tests/doclayer/vuda/vuda_fixture.h"
#include "tools/docwriter/codec_images.h"
#include "tools/docwriter/docwriter.h"

using docwriter::Document;
using docwriter::Image;
using docwriter::Kind;

namespace {

using Fixture = VudaPage;

bool pixelOf(const std::vector<uint8_t>& rows, uint32_t bytesPerRow, uint32_t x, uint32_t y) {
  const uint8_t byte = rows[size_t{y} * bytesPerRow + ((x / 8) ^ 3)];
  return (byte >> (7 - x % 8)) & 1;
}

// Reads rows [first, first + count) in requests of step rows.
uint32_t readRows(IoImage* image, uint32_t first, uint32_t count, uint32_t step,
                  uint32_t bytesPerRow, std::vector<uint8_t>* out) {
  out->assign(size_t{bytesPerRow} * (first + count), 0xEE);
  uint32_t rc = IO_ImageReadStart(image, 0);
  for (uint32_t row = first; rc == 0 && row < first + count; row += step) {
    uint8_t* planes[1] = {out->data()};
    uint32_t rows = 0;
    rc = IO_ImageReadStrip(image, row, std::min(step, first + count - row), planes, bytesPerRow,
                           row, &rows);
  }
  const uint32_t finish = IO_ImageReadFinish(image);
  return rc != 0 ? rc : finish;
}

void expectRows(const std::vector<uint8_t>& rows, uint32_t bytesPerRow, const faxenc::Bitmap& want,
                uint32_t first, uint32_t count, const char* what) {
  for (uint32_t y = first; y < first + count; ++y) {
    for (uint32_t x = 0; x < static_cast<uint32_t>(want.width); ++x) {
      ASSERT_EQ(pixelOf(rows, bytesPerRow, x, y),
                want.at(static_cast<int32_t>(x), static_cast<int32_t>(y)) != 0)
          << what << " at " << x << "," << y;
    }
  }
}

TEST(VudOwnCodecs, LdStripsStraightAndThroughTheCache) {
  const ldenc::CellImage cells = docwriter::ownCodecsCells();
  const faxenc::Bitmap want = ldenc::render(cells, 24);
  const uint32_t bytesPerRow = (cells.width + 31) / 32 * 4;
  for (bool mm : {false, true}) {
    Fixture f(docwriter::ownCodecsDocument(mm));
    ASSERT_EQ(f.pageResult, 0u);
    IoImage* im = f.image(2);
    std::vector<uint8_t> out;
    // Whole strips go straight into the target; requests of 5 rows through the cache.
    for (uint32_t step : {24u, 5u}) {
      ASSERT_EQ(readRows(im, 0, cells.height, step, bytesPerRow, &out), 0u) << step;
      expectRows(out, bytesPerRow, want, 0, cells.height, mm ? "MM" : "II");
    }
    EXPECT_EQ(f.d.finish(), 0u);
  }
}

TEST(VudOwnCodecs, TruncatedLdStripDecodesFromZeroBits) {
  // Missing input of an LD strip reads as 0 bits: the strip is short, not damaged.
  ldenc::CellImage cells(64, 16);
  for (uint32_t y = 0; y < 16; ++y) cells.at(y % 8, y) = 3;
  Image im = docwriter::ldImage(cells, 16);
  im.strips[0].resize(im.strips[0].size() / 2);
  Fixture f(pageWith(im));
  std::vector<uint8_t> out;
  EXPECT_EQ(readRows(f.image(2), 0, 16, 16, 8, &out), 0u);
  EXPECT_EQ(f.d.finish(), 0u);
}

TEST(VudOwnCodecs, DecoderStateFollowsTheCode) {
  // An image read as T.6 first, then handed an LD strip through IO_Decompress: the LD strip
  // gets a state of its own, not the T.6 one.
  ldenc::CellImage cells(96, 8);
  for (uint32_t k = 0; k < 12; ++k) cells.at(k, 3) = static_cast<uint8_t>(k + 20);
  const std::vector<uint8_t> ld = ldenc::encodeStrip(cells, 0, 8);
  const faxenc::Bitmap want = ldenc::render(cells, 8);
  faxenc::Bitmap black(96, 8);
  for (auto& p : black.px) p = 1;
  Image t6;
  t6.width = 96;
  t6.height = 8;
  t6.compression = 4;
  t6.rowsPerStrip = 8;
  t6.strips = {faxenc::encodeT6(black)};
  Fixture f(pageWith(t6));
  IoImage* im = f.image(2);
  std::vector<uint8_t> out;
  ASSERT_EQ(IO_ImageReadStart(im, 0), 0u);
  uint8_t* planes[1] = {nullptr};
  out.assign(12 * 8, 0);
  planes[0] = out.data();
  uint32_t rows = 0;
  ASSERT_EQ(IO_ImageReadStrip(im, 0, 8, planes, 12, 0, &rows), 0u);
  EXPECT_EQ(out[0], 0xFF);
  ASSERT_EQ(IO_Decompress(im, 256, 1, 0, ld.data(), static_cast<uint32_t>(ld.size()), 0, 96, 8,
                          planes, 12, &rows),
            0u);
  EXPECT_EQ(rows, 8u);
  expectRows(out, 12, want, 0, 8, "LD after T.6");
  ASSERT_EQ(IO_ImageReadFinish(im), 0u);
  EXPECT_EQ(f.d.finish(), 0u);
}

TEST(VudOwnCodecs, LdImageInALayerTogglesItsOpenedPart) {
  // Layer 2: a raw page image, and an LD image over its right half: a solid block (which
  // survives the opening) and a fine pattern (which does not).
  Image pageImage;
  pageImage.width = 64;
  pageImage.height = 32;
  pageImage.rowsPerStrip = 32;
  pageImage.strips = docwriter::rawStrips(
      64, 32, 1, 1, 32, [](uint32_t r, uint32_t b) -> uint8_t { return b % 2 ? 0xF0 : 0x3C; });
  ldenc::CellImage cells(32, 32);
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t k = 0; k < 4; ++k) cells.at(k, y) = (y < 20 && k < 3) ? 3 : 5;
  }
  Image ld = docwriter::ldImage(cells, 16);
  ld.hasPosition = true;
  ld.xPosition = {32, 300};
  ld.yPosition = {0, 300};
  ld.layer = 2;
  ld.order = 1;
  Fixture f(pageWith(pageImage, {ld}));
  ASSERT_EQ(f.pageResult, 0u);
  IoImage* first = f.image(2);
  std::vector<uint8_t> out(8 * 32, 0xEE);
  uint8_t* planes[1] = {out.data()};
  uint32_t rows = 0;
  ASSERT_EQ(IO_ImageReadLayer(first, 32, planes, 8, &rows), 0u);

  // The opening by the library's element 41, worked out on the LD pixels beside the reader.
  IPWState* state = nullptr;
  ASSERT_EQ(w_createState(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &state),
            0u);
  ASSERT_EQ(w_makeStdStrels(state), 0u);
  Strel* strel = nullptr;
  ASSERT_EQ(w_getStrel(state, 41, &strel), 0u);
  pixr* part = nullptr;
  ASSERT_EQ(w_createPixr(state, 32, 32, 1, 300u << 16, 300u << 16, kPixrFrame, &part), 0u);
  const faxenc::Bitmap ldPixels = ldenc::render(cells, 16);
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 32; ++x) w_setPixel(state, part, x, y, ldPixels.at(x, y));
  }
  pixr* opened = nullptr;
  ASSERT_EQ(w_openBinary(state, part, strel, &opened), 0u);
  uint32_t openedCount = 0;
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      const uint8_t rawByte = (x / 8) % 2 ? 0xF0 : 0x3C;
      bool want = (rawByte >> (7 - x % 8)) & 1;
      if (x >= 32) {
        uint32_t o = 0, l = 0;
        w_getPixel(state, opened, static_cast<int32_t>(x - 32), static_cast<int32_t>(y), &o);
        w_getPixel(state, part, static_cast<int32_t>(x - 32), static_cast<int32_t>(y), &l);
        openedCount += o;
        want = (want != (o != 0)) || (l != 0 && o == 0);
      }
      ASSERT_EQ(pixelOf(out, 8, x, y), want) << x << "," << y;
    }
  }
  EXPECT_GT(openedCount, 0u);
  w_destroyPixr(state, &opened);
  w_destroyPixr(state, &part);
  w_destroyState(&state);
  EXPECT_EQ(f.d.finish(), 0u);
}

}  // namespace
