// CCITT strips written by libtiff (Group 3 one- and two-dimensional, with and without EOL
// fill bits, Group 4) decode bit for bit as libtiff's TIFFReadEncodedStrip decodes them:
// whole, one byte per call, and without a destination.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <random>
#include <string>

#include "faxenc.h"
#include "tests/support/ccittrows.h"
#include "tools/memtiff/memtiff.h"

namespace {

enum class Coding { kG3OneD, kG3OneDFill, kG3TwoD, kG3TwoDFill, kG4 };

struct Case {
  Coding coding;
  uint32_t width;
  uint32_t rowsPerStrip;  // 0: the whole image
};

const char* codingName(Coding c) {
  switch (c) {
    case Coding::kG3OneD:
      return "g3_1d";
    case Coding::kG3OneDFill:
      return "g3_1d_fill";
    case Coding::kG3TwoD:
      return "g3_2d";
    case Coding::kG3TwoDFill:
      return "g3_2d_fill";
    case Coding::kG4:
      return "g4";
  }
  return "";
}

// Rows of many kinds: shifted copies of the row above (vertical modes), short and long
// random runs, white, black, alternating pixels (the most runs a row can hold), runs of every
// length (make-up and extended make-up codes), lone pixels, text-like strokes.
PackedBitmap makeImage(uint32_t width, uint32_t height, uint32_t seed) {
  std::mt19937 rng(seed);
  faxenc::Bitmap img(static_cast<int32_t>(width), static_cast<int32_t>(height));
  const int32_t w = img.width;
  for (int32_t y = 0; y < img.height; ++y) {
    uint8_t* row = &img.at(0, y);
    auto runs = [&](int32_t maxWhite, int32_t maxBlack) {
      int32_t x = 0;
      uint8_t colour = rng() % 2;
      while (x < w) {
        int32_t len = 1 + static_cast<int32_t>(rng() % (colour ? maxBlack : maxWhite));
        for (int32_t i = 0; i < len && x < w; ++i) row[x++] = colour;
        colour ^= 1;
      }
    };
    switch (y == 0 ? 7 : rng() % 9) {
      case 0: {  // the row above moved by up to 2 pixels, with a stray run
        const int32_t shift = static_cast<int32_t>(rng() % 5) - 2;
        for (int32_t x = 0; x < w; ++x) {
          const int32_t from = x - shift;
          row[x] = from >= 0 && from < w ? img.at(from, y - 1) : 0;
        }
        if (rng() % 2) {
          const int32_t at = static_cast<int32_t>(rng() % width);
          for (int32_t x = at; x < w && x < at + 9; ++x) row[x] ^= 1;
        }
        break;
      }
      case 1:
        runs(12, 12);
        break;
      case 2:
        runs(w, w);
        break;
      case 3:
        break;
      case 4:
        for (int32_t x = 0; x < w; ++x) row[x] = 1;
        break;
      case 5: {
        // Starting black gives the most runs a row can hold; libtiff's own run buffer is one
        // run short for such a row when the width is a multiple of 32.
        const uint8_t phase = width % 32 == 0 ? 0 : rng() % 2;
        for (int32_t x = 0; x < w; ++x) row[x] = static_cast<uint8_t>((x + phase) % 2);
        break;
      }
      case 6: {  // black runs of a length that walks through 0 to the width
        const int32_t black = static_cast<int32_t>((y * 97u + seed) % (width + 1));
        const int32_t white = static_cast<int32_t>((y * 1301u) % (width + 1)) / 2 + 1;
        for (int32_t x = white; x < w;) {
          for (int32_t i = 0; i < black && x < w; ++i) row[x++] = 1;
          x += white;
        }
        break;
      }
      case 7: {  // strokes of 1 to 6 pixels in words of text
        int32_t x = static_cast<int32_t>(rng() % 40);
        while (x < w) {
          const int32_t word = 20 + static_cast<int32_t>(rng() % 80);
          for (int32_t end = x + word; x < end && x < w;) {
            const int32_t stroke = 1 + static_cast<int32_t>(rng() % 6);
            for (int32_t i = 0; i < stroke && x < w; ++i) row[x++] = 1;
            x += 1 + static_cast<int32_t>(rng() % 9);
          }
          x += 10 + static_cast<int32_t>(rng() % 60);
        }
        break;
      }
      case 8:
        row[rng() % width] = 1;
        break;
    }
  }
  PackedBitmap out;
  out.width = width;
  out.height = height;
  out.bytes.assign(static_cast<size_t>(out.bytesPerRow()) * height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      if (img.at(static_cast<int32_t>(x), static_cast<int32_t>(y)) != 0) {
        out.bytes[y * out.bytesPerRow() + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
      }
    }
  }
  return out;
}

class CcittStrips : public ::testing::TestWithParam<Case> {};

TEST_P(CcittStrips, DecodeAsReadEncodedStrip) {
  const Case c = GetParam();
  const uint32_t height = 36 + c.width % 11;
  const PackedBitmap image = makeImage(c.width, height, c.width * 7919u + c.rowsPerStrip);
  const bool mmr = c.coding == Coding::kG4;
  const bool twoD = c.coding == Coding::kG3TwoD || c.coding == Coding::kG3TwoDFill;
  const bool fill = c.coding == Coding::kG3OneDFill || c.coding == Coding::kG3TwoDFill;
  const uint32_t options = (twoD ? GROUP3OPT_2DENCODING : 0) | (fill ? GROUP3OPT_FILLBITS : 0);
  const std::vector<uint8_t> file =
      writeBilevelTiff(image, mmr ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3, options,
                       c.rowsPerStrip == 0 ? height : c.rowsPerStrip);
  ASSERT_FALSE(file.empty());
  MemTiffReader tiff(file);
  ASSERT_TRUE(tiff.ok());

  // As the TIFF-FX reader sets the decoder up: EOL mode 0 with fill bits, else 2.
  const int32_t eolMode = fill ? 0 : 2;
  for (Feed feed : {Feed::kWhole, Feed::kByteByByte, Feed::kNoDestination}) {
    SCOPED_TRACE(feed == Feed::kWhole ? "whole" : feed == Feed::kByteByByte ? "bytes" : "null");
    StateBuffer state;  // one state serves every strip of the image
    ASSERT_TRUE(makeState(state, c.width, mmr || twoD ? 1 : 0, eolMode));
    FramedRows dst(c.width, height);
    uint32_t firstRow = 0;
    for (uint32_t s = 0; s < tiff.strips(); ++s) {
      SCOPED_TRACE("strip " + std::to_string(s));
      const uint32_t rows = tiff.rowsInStrip(s);
      const std::vector<uint8_t> raw = tiff.rawStrip(s);
      std::vector<uint8_t> expected;
      ASSERT_GT(tiff.decodedStrip(s, expected), 0);
      const StripResult r = feedStrip(mmr, state.get(), dst, firstRow, rows, raw, feed);
      ASSERT_EQ(r.result, 0u);
      EXPECT_EQ(r.done, 1u);
      EXPECT_LE(r.consumed, raw.size());
      EXPECT_TRUE(r.piecesAsDocumented);
      if (feed != Feed::kNoDestination) {
        const PackedBitmap got = dst.packed(firstRow, rows);
        expected.resize(got.bytes.size());
        ASSERT_EQ(got.bytes, expected);
      }
      firstRow += rows;
    }
    EXPECT_TRUE(dst.frameIntact());
    if (feed == Feed::kNoDestination) {
      EXPECT_EQ(dst.packed(0, height).bytes, std::vector<uint8_t>(image.bytes.size(), 0));
    }
  }
}

std::vector<Case> allCases() {
  std::vector<Case> cases;
  const uint32_t widths[] = {1,    2,    7,    31,   32,   33,   63,   65,   127,  1000,
                             1728, 1729, 2480, 2561, 2623, 2625, 3001, 4097, 4999, 5000};
  for (Coding coding :
       {Coding::kG3OneD, Coding::kG3OneDFill, Coding::kG3TwoD, Coding::kG3TwoDFill, Coding::kG4}) {
    for (uint32_t w : widths) {
      for (uint32_t rps : {1u, 16u, 0u}) cases.push_back(Case{coding, w, rps});
    }
  }
  return cases;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  const Case& c = info.param;
  return std::string(codingName(c.coding)) + "_w" + std::to_string(c.width) + "_rps" +
         (c.rowsPerStrip == 0 ? std::string("all") : std::to_string(c.rowsPerStrip));
}

INSTANTIATE_TEST_SUITE_P(libtiff, CcittStrips, ::testing::ValuesIn(allCases()), caseName);

}  // namespace
