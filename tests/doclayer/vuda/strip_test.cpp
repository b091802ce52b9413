// VUDA strips decoded into the caller's rows: raw rows in the library's word order, the strip
// cache, empty and short strips, the photometric check and bilevel layer composition.

#include <gtest/gtest.h>

#include <vector>

#include "tests/doclayer/vuda/vuda_fixture.h"
#include "tests/support/docwalk.h"
#include "tools/docwriter/docwriter.h"

using docwriter::Document;
using docwriter::Image;
using docwriter::Kind;

namespace {

uint8_t pattern(uint32_t row, uint32_t byte) {
  return static_cast<uint8_t>(row * 16 + byte + 1);
}
uint8_t ones(uint32_t, uint32_t) {
  return 0xFF;
}

using Fixture = VudaPage;

Image rawImage(uint32_t w, uint32_t h, uint32_t rps, uint32_t bits = 1, uint32_t samples = 1) {
  Image im;
  im.width = w;
  im.height = h;
  im.bitsPerSample = static_cast<uint16_t>(bits);
  im.samplesPerPixel = static_cast<uint16_t>(samples);
  im.photometric = bits == 1 ? 0 : (samples == 3 ? 2 : 1);
  im.rowsPerStrip = rps;
  im.strips = docwriter::rawStrips(w, h, bits, samples, rps, pattern);
  return im;
}

// Reads rows [first, first + count) of an image into one buffer per channel.
uint32_t readRows(IoImage* image, uint32_t first, uint32_t count, uint32_t bytesPerRow,
                  std::vector<std::vector<uint8_t>>& out, uint32_t channels, uint32_t* rows) {
  out.assign(channels, std::vector<uint8_t>(uint64_t{bytesPerRow} * count, 0xEE));
  uint8_t* planes[3] = {};
  for (uint32_t c = 0; c < channels; ++c) planes[c] = out[c].data();
  return IO_ImageReadStrip(image, first, count, planes, bytesPerRow, 0, rows);
}

TEST(VudStrip, RawRowsArriveInWordOrder) {
  for (bool mm : {false, true}) {
    Document doc = pageWith(rawImage(64, 40, 16));
    doc.bigEndian = mm;
    Fixture f(doc);
    ASSERT_EQ(f.pageResult, 0u);
    IoImage* im = f.image(2, 0);
    ASSERT_EQ(IO_ImageReadStart(im, 0), 0u);
    std::vector<std::vector<uint8_t>> out;
    uint32_t rows = 0;
    // A first row inside a strip that the cache does not hold is refused.
    EXPECT_EQ(readRows(im, 10, 16, 8, out, 1, &rows), kIoBadParam);
    ASSERT_EQ(readRows(im, 0, 10, 8, out, 1, &rows), 0u);
    EXPECT_EQ(rows, 10u);
    // Rows 10 to 25: the end of strip 0 from the cache, then strip 1.
    ASSERT_EQ(readRows(im, 10, 16, 8, out, 1, &rows), 0u);
    EXPECT_EQ(rows, 16u);
    for (uint32_t r = 0; r < 16; ++r) {
      for (uint32_t k = 0; k < 8; ++k) {
        // Byte k of the stored row sits at byte k ^ 3 of its word.
        EXPECT_EQ(out[0][r * 8 + (k ^ 3)], pattern(10 + r, k)) << r << " " << k;
      }
    }
    EXPECT_EQ(readRows(im, 33, 2, 8, out, 1, &rows), kIoBadParam);
    // Rows past the end are cut at the height.
    ASSERT_EQ(readRows(im, 32, 20, 8, out, 1, &rows), 0u);
    EXPECT_EQ(rows, 8u);
    EXPECT_EQ(IO_ImageReadFinish(im), 0u);
    EXPECT_EQ(f.d.finish(), 0u);
  }
}

TEST(VudStrip, EmptyAndShortStripsServeClearedRows) {
  Image im = rawImage(32, 30, 10);
  im.strips[1].clear();    // strip 1 stores nothing
  im.strips[2].resize(5);  // strip 2 stops inside its second row
  Fixture f(pageWith(im));
  ASSERT_EQ(f.pageResult, 0u);
  IoImage* image = f.image(2, 0);
  ASSERT_EQ(IO_ImageReadStart(image, 0), 0u);
  std::vector<std::vector<uint8_t>> out;
  uint32_t rows = 0;
  ASSERT_EQ(readRows(image, 0, 30, 4, out, 1, &rows), 0u);
  EXPECT_EQ(rows, 30u);
  for (uint32_t r = 0; r < 30; ++r) {
    for (uint32_t k = 0; k < 4; ++k) {
      uint8_t want = 0;
      if (r < 10) want = pattern(r, k);
      if (r == 20 || (r == 21 && k == 0)) want = pattern(r, k);
      EXPECT_EQ(out[0][r * 4 + (k ^ 3)], want) << r << " " << k;
    }
  }
  EXPECT_EQ(IO_ImageReadFinish(image), 0u);
}

TEST(VudStrip, ChannelsOfAnRgbStrip) {
  Image rgb = rawImage(8, 4, 4, 8, 3);
  rgb.layer = 3;
  Fixture f(pageWith(rawImage(64, 16, 16), {rgb}));
  ASSERT_EQ(f.pageResult, 0u);
  IoImage* image = f.image(3, 0);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(IO_ImageReadStart(image, 0), 0u);
  std::vector<std::vector<uint8_t>> out;
  uint32_t rows = 0;
  ASSERT_EQ(readRows(image, 0, 4, 8, out, 3, &rows), 0u);
  for (uint32_t c = 0; c < 3; ++c) {
    for (uint32_t r = 0; r < 4; ++r) {
      for (uint32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(out[c][r * 8 + (k ^ 3)], pattern(r, c * 8 + k)) << c << " " << r << " " << k;
      }
    }
  }
  EXPECT_EQ(IO_ImageReadFinish(image), 0u);
}

TEST(VudStrip, PhotometricForms) {
  // Bilevel rows (1 black) and 4-bit grey rows come out as stored; 8-bit grey rows (0 black)
  // come out inverted, as the TIFF-FX reader hands out BlackIsZero strips, over the image's
  // pixels only (the pad bytes of a 6-pixel row stay clear).  The other forms are refused.
  struct Case {
    uint32_t bits, width;
    uint16_t photometric;
    uint32_t rc;
    bool inverted;
  } cases[] = {{1, 8, 0, 0, false},
               {1, 8, 1, kIoNotSupported, false},
               {8, 6, 1, 0, true},
               {8, 8, 0, kIoNotSupported, false},
               {4, 8, 1, 0, false}};
  for (const Case& c : cases) {
    Image grey = rawImage(c.width, 4, 4, c.bits);
    grey.photometric = c.photometric;
    grey.layer = 1;
    Fixture f(pageWith(rawImage(64, 16, 16), {grey}));
    IoImage* image = f.image(1, 0);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(IO_ImageReadStart(image, 0), 0u);
    std::vector<std::vector<uint8_t>> out;
    uint32_t rows = 0;
    EXPECT_EQ(readRows(image, 0, 4, 8, out, 1, &rows), c.rc) << c.bits << " " << c.photometric;
    const uint32_t rowBytes = (c.width * c.bits + 7) / 8;
    for (uint32_t r = 0; c.rc == 0 && r < 4; ++r) {
      for (uint32_t k = 0; k < 4 * ((rowBytes + 3) / 4); ++k) {
        uint8_t want = k < rowBytes ? pattern(r, k) : 0;
        if (c.inverted && k < rowBytes) want = static_cast<uint8_t>(255 - want);
        EXPECT_EQ(out[0][r * 8 + (k ^ 3)], want) << c.bits << " bits, row " << r << " byte " << k;
      }
    }
    EXPECT_EQ(IO_ImageReadFinish(image), 0u);
  }
}

TEST(VudStrip, StripsPastTheEndAndUnknownDecoders) {
  Image im = rawImage(32, 8, 8);
  Document doc = pageWith(im);
  docwriter::Written w = docwriter::write(doc);
  ASSERT_TRUE(docwriter::applyFault(w, docwriter::Fault::kStripPastEnd));
  OpenedDoc d(w.bytes);
  uint32_t* counts = nullptr;
  uint32_t layers = 0;
  uint16_t annotations = 0;
  IoPage* page = nullptr;
  ASSERT_EQ(IO_GetPageInfo(d.doc(), 0, &counts, &layers, &annotations, &page), 0u);
  IoImage* image = nullptr;
  ASSERT_EQ(IO_GetImageInfo(page, 2, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, &image),
            0u);
  ASSERT_EQ(IO_ImageReadStart(image, 0), 0u);
  std::vector<std::vector<uint8_t>> out;
  uint32_t rows = 0;
  EXPECT_EQ(readRows(image, 0, 8, 4, out, 1, &rows), kIoShortRead);
  uint8_t* buffer = nullptr;
  uint32_t capacity = 0, count = 0;
  EXPECT_EQ(IO_CompressedReadStrip(image, 0, 8, &buffer, &capacity, &count), kIoShortRead);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(IO_ImageReadFinish(image), 0u);

  // Bytes that are no T.6 strip do not decode.
  Image t6 = rawImage(32, 8, 8);
  t6.compression = 4;
  Fixture f(pageWith(t6));
  IoImage* g4 = f.image(2, 0);
  ASSERT_NE(g4, nullptr);
  ASSERT_EQ(IO_ImageReadStart(g4, 0), 0u);
  uint32_t rc = readRows(g4, 0, 8, 4, out, 1, &rows);
  EXPECT_EQ(rc, kIoCorrupt);
  EXPECT_EQ(IO_ImageReadFinish(g4), 0u);
}

TEST(VudStrip, BilevelLayerIsComposedByOr) {
  // Layer 2 holds the page image and a second image: the layer reads as their union.
  Image pageImage;
  pageImage.width = 64;
  pageImage.height = 16;
  pageImage.rowsPerStrip = 16;
  pageImage.strips = docwriter::rawStrips(
      64, 16, 1, 1, 16, [](uint32_t, uint32_t b) -> uint8_t { return b == 0 ? 0x80 : 0; });
  Image second;
  second.width = 32;
  second.height = 8;
  second.rowsPerStrip = 8;
  second.strips = docwriter::rawStrips(32, 8, 1, 1, 8, ones);
  second.hasPosition = true;
  second.xPosition = {32, 300};
  second.yPosition = {8, 300};
  second.layer = 2;
  second.order = 1;
  Fixture f(pageWith(pageImage, {second}));
  ASSERT_EQ(f.pageResult, 0u);
  uint32_t u[8];
  uint8_t palette[768];
  IoImage* first = nullptr;
  ASSERT_EQ(IO_GetLayerInfo(f.page, 2, &u[0], &u[1], &u[2], &u[3], &u[4], &u[5], &u[6], &u[7],
                            palette, &first),
            0u);
  EXPECT_EQ(u[4], 64u);
  EXPECT_EQ(u[5], 16u);
  std::vector<uint8_t> out(8 * 16, 0xEE);
  uint8_t* planes[1] = {out.data()};
  uint32_t rows = 0;
  ASSERT_EQ(IO_ImageReadLayer(first, 16, planes, 8, &rows), 0u);
  EXPECT_EQ(rows, 16u);
  for (uint32_t r = 0; r < 16; ++r) {
    for (uint32_t k = 0; k < 8; ++k) {
      uint8_t want = k == 0 ? 0x80 : 0;
      if (r >= 8 && k >= 4) want = 0xFF;
      EXPECT_EQ(out[r * 8 + (k ^ 3)], want) << r << " " << k;
    }
  }
  EXPECT_EQ(IO_ImageReadLayer(first, 15, planes, 8, &rows), kIoBadParam);
  EXPECT_EQ(f.d.finish(), 0u);
}

}  // namespace
