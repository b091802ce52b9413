// VUDA images whose strips are T.6 or JPEG decode through the document layer: T.6 strips from
// the test fax encoder and from libtiff's encoder, JPEG strips from cjpeg compared with djpeg,
// and the streams a target cannot take.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <string>
#include <vector>

#include "faxenc.h"
#include "imagelib/pixr.h"
#include "tests/doclayer/tiff/tfx_fixture.h"
#include "tests/doclayer/vuda/vuda_fixture.h"
#include "tests/support/docwalk.h"
#include "tests/support/tempdir.h"
#include "tests/support/tifftools.h"
#include "tools/docwriter/docwriter.h"

using docwriter::Document;
using docwriter::Image;
using docwriter::Kind;

namespace {

using Opened = VudaPage;

// Reads all rows of an image into one buffer per channel of bytesPerRow bytes a row.
uint32_t readAll(IoImage* image, uint32_t height, uint32_t rps, uint32_t bytesPerRow,
                 uint32_t channels, std::vector<std::vector<uint8_t>>* out) {
  out->assign(channels, std::vector<uint8_t>(size_t{bytesPerRow} * height, 0xEE));
  uint32_t rc = IO_ImageReadStart(image, 0);
  for (uint32_t row = 0; rc == 0 && row < height; row += rps) {
    uint8_t* planes[3] = {};
    for (uint32_t c = 0; c < channels; ++c) planes[c] = (*out)[c].data();
    uint32_t rows = 0;
    rc = IO_ImageReadStrip(image, row, rps, planes, bytesPerRow, row, &rows);
  }
  uint32_t finish = IO_ImageReadFinish(image);
  return rc != 0 ? rc : finish;
}

faxenc::Bitmap drawing(int32_t w, int32_t h) {
  faxenc::Bitmap b(w, h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      bool disc = (x - 30) * (x - 30) + (y - 20) * (y - 20) < 15 * 15;
      b.at(x, y) = disc || (x + 2 * y) % 23 == 0 || y == h - 1 ? 1 : 0;
    }
  }
  return b;
}

bool pixelOf(const std::vector<uint8_t>& rows, uint32_t bytesPerRow, uint32_t x, uint32_t y) {
  uint8_t byte = rows[size_t{y} * bytesPerRow + ((x / 8) ^ 3)];
  return (byte >> (7 - x % 8)) & 1;
}

TEST(VudCodec, T6StripsFromTheFaxEncoder) {
  const int32_t w = 70, h = 40, rps = 16;
  faxenc::Bitmap all = drawing(w, h);
  for (bool mm : {false, true}) {
    Image im;
    im.width = w;
    im.height = h;
    im.compression = 4;
    im.photometric = 0;
    im.rowsPerStrip = rps;
    for (int32_t top = 0; top < h; top += rps) {
      int32_t rows = std::min(rps, h - top);
      faxenc::Bitmap part(w, rows);
      for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < w; ++x) part.at(x, y) = all.at(x, top + y);
      }
      im.strips.push_back(faxenc::encodeT6(part, top == 0));  // EOFB on the first strip only
    }
    Opened o(pageWith(im, {}, mm));
    ASSERT_EQ(o.pageResult, 0u);
    std::vector<std::vector<uint8_t>> out;
    ASSERT_EQ(readAll(o.image(2), h, rps, 12, 1, &out), 0u);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        ASSERT_EQ(pixelOf(out[0], 12, x, y), all.at(x, y) != 0) << x << "," << y << " mm " << mm;
      }
    }
    EXPECT_EQ(o.d.finish(), 0u);
  }
}

TEST(VudCodec, AT6StripThatEndsBeforeItsRows) {
  faxenc::Bitmap b = drawing(70, 40);
  std::vector<uint8_t> t6 = faxenc::encodeT6(b, false);
  t6.resize(t6.size() / 2);
  Image im;
  im.width = 70;
  im.height = 40;
  im.compression = 4;
  im.rowsPerStrip = 40;
  im.strips = {t6};
  Opened o(pageWith(im));
  ASSERT_EQ(o.pageResult, 0u);
  std::vector<std::vector<uint8_t>> out;
  EXPECT_EQ(readAll(o.image(2), 40, 40, 12, 1, &out), kIoCorrupt);
  EXPECT_EQ(o.d.finish(), 0u);
}

TEST(VudCodec, T6StripsFromLibtiffAgreeWithLibtiff) {
  TempDir dir;
  std::string error;
  ToolRecipe recipe{"vuda-g4", "tiffcp -r 24 -c g4 bw.tif out.tif && tiffset -s 262 0 out.tif"};
  std::string path = makeToolTiff(dir.path(), recipe, &error);
  ASSERT_FALSE(path.empty()) << error;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  Image im;
  im.width = w;
  im.height = h;
  im.compression = 4;
  im.photometric = 0;
  im.rowsPerStrip = 24;
  std::vector<std::vector<uint8_t>> decoded;
  for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
    std::vector<uint8_t> raw(1 << 16), rows(TIFFStripSize(tif));
    tmsize_t n = TIFFReadRawStrip(tif, s, raw.data(), static_cast<tmsize_t>(raw.size()));
    ASSERT_GT(n, 0);
    raw.resize(static_cast<size_t>(n));
    im.strips.push_back(raw);
    ASSERT_GT(TIFFReadEncodedStrip(tif, s, rows.data(), static_cast<tmsize_t>(rows.size())), 0);
    decoded.push_back(rows);
  }
  TIFFClose(tif);
  Opened o(pageWith(im));
  ASSERT_EQ(o.pageResult, 0u);
  uint32_t bpr = (w + 31) / 32 * 4;
  std::vector<std::vector<uint8_t>> out;
  ASSERT_EQ(readAll(o.image(2), h, 24, bpr, 1, &out), 0u);
  uint32_t rowBytes = (w + 7) / 8;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const std::vector<uint8_t>& strip = decoded[y / 24];
      bool theirs = (strip[(y % 24) * rowBytes + x / 8] >> (7 - x % 8)) & 1;
      ASSERT_EQ(pixelOf(out[0], bpr, x, y), theirs) << x << "," << y;
    }
  }
}

// Writes a strip of an image as JPEG with cjpeg; the pixels djpeg decodes from it go to *pixels
// (samples interleaved, one byte each).
std::vector<uint8_t> jpegStrip(const TempDir& dir, const std::string& source, uint32_t width,
                               uint32_t top, uint32_t rows, bool colour,
                               std::vector<uint8_t>* pixels) {
  std::string n = std::to_string(top);
  std::string ext = colour ? ".ppm" : ".pgm";
  std::string cmd = "cd '" + dir.path() + "' && /usr/bin/convert " + source + " -crop " +
                    std::to_string(width) + "x" + std::to_string(rows) + "+0+" + n + " +repage " +
                    (colour ? "" : "-colorspace Gray ") + "s" + n + ext + " && cjpeg -quality 85 " +
                    (colour ? "" : "-grayscale ") + "s" + n + ext + " > s" + n +
                    ".jpg && djpeg -pnm s" + n + ".jpg > d" + n + ext;
  int status = 0;
  runCommand(cmd + " 2>&1", &status);
  EXPECT_EQ(status, 0) << cmd;
  std::vector<uint8_t> jpeg = tfxtest::readFile(dir.file("s" + n + ".jpg"));
  std::vector<uint8_t> pnm = tfxtest::readFile(dir.file("d" + n + ext));
  size_t samples = size_t{width} * rows * (colour ? 3 : 1);
  pixels->assign(pnm.end() - static_cast<std::ptrdiff_t>(samples), pnm.end());
  return jpeg;
}

TEST(VudCodec, JpegStripsDecodeAsDjpegDoes) {
  TempDir dir;
  int status = 0;
  runCommand("cd '" + dir.path() +
                 "' && /usr/bin/convert -seed 3 -size 48x40 plasma: -depth 8 src.png 2>&1",
             &status);
  ASSERT_EQ(status, 0);
  const uint32_t w = 48, h = 40, rps = 16;
  for (bool colour : {false, true}) {
    Image im;
    im.width = w;
    im.height = h;
    im.bitsPerSample = 8;
    im.samplesPerPixel = colour ? 3 : 1;
    im.compression = 6;  // the maker's JPEG
    im.photometric = colour ? 2 : 1;
    im.rowsPerStrip = rps;
    im.layer = colour ? 3 : 1;
    std::vector<std::vector<uint8_t>> want;
    for (uint32_t top = 0; top < h; top += rps) {
      std::vector<uint8_t> pixels;
      im.strips.push_back(
          jpegStrip(dir, "src.png", w, top, std::min(rps, h - top), colour, &pixels));
      want.push_back(pixels);
    }
    Image mask;
    mask.width = w;
    mask.height = h;
    mask.rowsPerStrip = h;
    mask.strips = {std::vector<uint8_t>(size_t{(w + 7) / 8} * h, 0)};
    Opened o(pageWith(mask, {im}));
    ASSERT_EQ(o.pageResult, 0u);
    uint32_t channels = colour ? 3 : 1;
    std::vector<std::vector<uint8_t>> out;
    ASSERT_EQ(readAll(o.image(colour ? 3 : 1), h, rps, w, channels, &out), 0u);
    // Grey rows come out inverted (the reader inverts every 8-bit grey image back), colour
    // rows as djpeg shows them.
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        for (uint32_t c = 0; c < channels; ++c) {
          uint8_t theirs = want[y / rps][((y % rps) * w + x) * channels + c];
          if (!colour) theirs = static_cast<uint8_t>(255 - theirs);
          ASSERT_EQ(out[c][y * w + (x ^ 3)], theirs) << x << "," << y << " c" << c;
        }
      }
    }
    EXPECT_EQ(o.d.finish(), 0u);
  }
}

TEST(VudCodec, JpegStreamsTheTargetCannotTake) {
  TempDir dir;
  int status = 0;
  runCommand("cd '" + dir.path() +
                 "' && /usr/bin/convert -seed 3 -size 96x40 plasma: -depth 8 src.png 2>&1",
             &status);
  ASSERT_EQ(status, 0);
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> grey40 = jpegStrip(dir, "src.png", 40, 0, 16, false, &pixels);
  std::vector<uint8_t> grey70 = jpegStrip(dir, "src.png", 70, 0, 16, false, &pixels);
  std::vector<uint8_t> grey40short = jpegStrip(dir, "src.png", 40, 0, 8, false, &pixels);
  std::vector<uint8_t> colour40 = jpegStrip(dir, "src.png", 40, 0, 16, true, &pixels);
  struct Case {
    const char* name;
    uint16_t bits;
    const std::vector<uint8_t>* strip;
    uint32_t rc;
  } cases[] = {
      {"fits", 8, &grey40, 0},
      {"wider than the width rounded up to 32", 8, &grey70, kIoCorrupt},
      {"fewer rows than the strip", 8, &grey40short, kIoCorrupt},
      {"three components for one channel", 8, &colour40, kIoCorrupt},
      {"4-bit grey", 4, &grey40, 0},
  };
  for (const Case& c : cases) {
    Image im;
    im.width = 40;
    im.height = 16;
    im.bitsPerSample = c.bits;
    im.compression = 6;  // the maker's JPEG
    im.photometric = 1;
    im.rowsPerStrip = 16;
    im.layer = 1;
    im.strips = {*c.strip};
    Image mask;
    mask.width = 40;
    mask.height = 16;
    mask.rowsPerStrip = 16;
    mask.strips = {std::vector<uint8_t>(5 * 16, 0)};
    Opened o(pageWith(mask, {im}));
    ASSERT_EQ(o.pageResult, 0u) << c.name;
    std::vector<std::vector<uint8_t>> out;
    EXPECT_EQ(readAll(o.image(1), 16, 16, 40, 1, &out), c.rc) << c.name;
    EXPECT_EQ(o.d.finish(), 0u) << c.name;
  }
  // A bilevel target has no JPEG packing: caller-supplied JPEG bytes for one are refused.
  Image bw;
  bw.width = 40;
  bw.height = 16;
  bw.rowsPerStrip = 16;
  bw.strips = {std::vector<uint8_t>(5 * 16, 0)};
  Opened o(pageWith(bw));
  ASSERT_EQ(o.pageResult, 0u);
  IPWState* state = nullptr;
  ASSERT_EQ(w_createState(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &state),
            0u);
  pixr* target = nullptr;
  ASSERT_EQ(w_createPixr(state, 40, 16, 1, 300u << 16, 300u << 16, kPixrFrame, &target), 0u);
  uint32_t rows = 0;
  EXPECT_EQ(IO_DecompressToPixr(state, o.image(2), 16, 1, 0, grey40.data(),
                                static_cast<uint32_t>(grey40.size()), 0, 40, 16, target, &rows),
            kIoNotSupported);
  w_destroyPixr(state, &target);
  w_destroyState(&state);
  EXPECT_EQ(o.d.finish(), 0u);
}

}  // namespace
