// Symbol dictionaries and text regions decoded by the library and by jbig2dec, pixel for pixel:
// seeded random streams over every REFCORNER, TRANSPOSED on and off, each combination
// operator over overlapping symbols, strips, raw and MMR collective bitmaps, standard tables
// and tables segments of their own.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "jb2enc.h"
#include "tests/jbig2/support/jbig2dec_page.h"
#include "tests/jbig2/support/page_decoders.h"
#include "tests/jbig2/support/random_content.h"

namespace {

using jb2enc::Bitmap;
using jb2enc::Bytes;

// Sorted by height (one height class per height); by width too when the width table has no
// negative deltas.
std::vector<jb2enc::Symbol> randomSymbols(std::mt19937& rng, int n, int maxSize, bool byWidth) {
  std::vector<jb2enc::Symbol> symbols;
  for (int i = 0; i < n; ++i) {
    const int32_t w = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(maxSize));
    const int32_t h = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(maxSize));
    Bitmap b(w, h);
    for (uint8_t& p : b.px) p = (rng() % 3) == 0;
    symbols.push_back({b});
  }
  std::stable_sort(symbols.begin(), symbols.end(),
                   [byWidth](const jb2enc::Symbol& a, const jb2enc::Symbol& b) {
                     if (a.bitmap.height != b.bitmap.height)
                       return a.bitmap.height < b.bitmap.height;
                     return byWidth && a.bitmap.width < b.bitmap.width;
                   });
  return symbols;
}

// A custom table for the symbol widths (with OOB) over -4 .. 27 and beyond.
jb2enc::CustomTable widthTable() {
  jb2enc::CustomTable t;
  t.low = -4;
  t.high = 28;
  t.ordinary = {{3, 2, 0}, {2, 3, 0}, {2, 3, 0}, {3, 3, 0}, {4, 2, 0}};
  t.lowPreflen = 5;
  t.highPreflen = 5;
  t.oob = true;
  t.oobPreflen = 4;
  return t;
}

// A custom table without OOB over -64 .. 63 and beyond (heights, S and T deltas).
jb2enc::CustomTable deltaTable(bool oob) {
  jb2enc::CustomTable t;
  t.low = -64;
  t.high = 64;
  t.ordinary = {{4, 5, 0}, {3, 5, 0}, {2, 5, 0}, {2, 5, 0}};
  t.lowPreflen = 4;
  t.highPreflen = 3;
  t.oob = oob;
  t.oobPreflen = oob ? 4 : 0;
  if (oob) t.highPreflen = 4;
  return t;
}

struct Built {
  Bytes stream;
  std::string what;
};

Built randomStream(uint32_t seed) {
  std::mt19937 rng(seed);
  Built out;
  jb2enc::PageInfo info;
  info.width = 16 + rng() % 400;
  info.height = 16 + rng() % 300;
  info.defaultPixel = static_cast<uint8_t>(rng() % 5 == 0);
  Bytes& s = out.stream;
  uint32_t number = 0;
  jb2enc::putSegment(s, jb2enc::header(number++, kJb2PageInformation), jb2enc::pageInfoData(info));

  // One or two dictionaries; the second takes input symbols from the first.
  std::vector<Bitmap> available;  // the symbols the region can use, in export order
  std::vector<uint32_t> dictNumbers;
  const int dictCount = 1 + static_cast<int>(rng() % 2);
  for (int d = 0; d < dictCount; ++d) {
    jb2enc::SymDictOptions o;
    o.mmr = rng() & 1;
    o.dhTable = static_cast<int>(rng() % 2);
    o.dwTable = static_cast<int>(rng() % 2);
    const int symbolCount = 1 + static_cast<int>(rng() % 12);
    const int maxSize = 1 + static_cast<int>(rng() % 40);
    const auto symbols = randomSymbols(rng, symbolCount, maxSize, o.dwTable == 0);
    std::vector<uint32_t> referred;
    if (rng() % 4 == 0) {
      // Its own tables segments for the heights and widths.
      Bytes tdh, tdw;
      jb2enc::putSegment(s, jb2enc::header(number, kJb2Tables, true),
                         jb2enc::tablesSegmentData(deltaTable(false), &o.customDh));
      referred.push_back(number++);
      jb2enc::putSegment(s, jb2enc::header(number, kJb2Tables, true),
                         jb2enc::tablesSegmentData(widthTable(), &o.customDw));
      referred.push_back(number++);
      o.dhTable = 3;
      o.dwTable = 3;
    }
    std::vector<Bitmap> exported;
    if (d == 1) {
      referred.insert(referred.begin(), dictNumbers.back());
      o.inputCount = static_cast<int>(available.size());
      for (size_t i = 0; i < available.size() + symbols.size(); ++i)
        o.exportFlags.push_back(rng() % 3 != 0);
      o.exportFlags.back() = true;
      for (size_t i = 0; i < o.exportFlags.size(); ++i) {
        if (!o.exportFlags[i]) continue;
        exported.push_back(i < available.size() ? available[i]
                                                : symbols[i - available.size()].bitmap);
      }
    } else {
      for (const auto& sym : symbols) exported.push_back(sym.bitmap);
    }
    jb2enc::putSegment(s, jb2enc::header(number, kJb2SymbolDictionary, true, referred),
                       jb2enc::symbolDictionaryData(symbols, o));
    dictNumbers.push_back(number++);
    if (d == 1) available.clear();
    available.insert(available.end(), exported.begin(), exported.end());
  }

  const int regions = 1 + static_cast<int>(rng() % 3);
  for (int r = 0; r < regions; ++r) {
    const jb2enc::Region region = jb2test::randomRegion(rng, info);
    jb2enc::TextOptions o;
    o.refCorner = static_cast<int>(rng() % 4);
    o.transposed = rng() & 1;
    o.combOp = static_cast<uint8_t>(rng() % 5);
    o.defPixel = static_cast<uint8_t>(rng() % 4 == 0);
    o.logStrips = static_cast<int>(rng() % 4);
    o.dsOffset = static_cast<int>(rng() % 32) - 16;
    o.fsTable = static_cast<int>(rng() % 2);
    o.dsTable = static_cast<int>(rng() % 3);
    o.dtTable = static_cast<int>(rng() % 3);
    std::vector<uint32_t> referred(dictNumbers.end() - 1, dictNumbers.end());
    if (rng() % 5 == 0) {
      jb2enc::putSegment(s, jb2enc::header(number, kJb2Tables, true),
                         jb2enc::tablesSegmentData(deltaTable(false), &o.customFs));
      referred.push_back(number++);
      jb2enc::putSegment(s, jb2enc::header(number, kJb2Tables, true),
                         jb2enc::tablesSegmentData(deltaTable(true), &o.customDs));
      referred.push_back(number++);
      o.fsTable = 3;
      o.dsTable = 3;
    }
    std::vector<jb2enc::Placed> placed;
    const int instances = 1 + static_cast<int>(rng() % 60);
    for (int i = 0; i < instances; ++i) {
      jb2enc::Placed p;
      p.id = static_cast<int32_t>(rng() % available.size());
      const Bitmap& b = available[static_cast<size_t>(p.id)];
      // Mostly inside, some hanging over every edge (T stays at or after the region's start).
      p.x = static_cast<int32_t>(rng() % (region.width + 20)) - 10;
      p.y = static_cast<int32_t>(rng() % (region.height + 20)) - 10;
      if (!o.transposed) {
        const int32_t t = (o.refCorner == 0 || o.refCorner == 2) ? p.y + b.height - 1 : p.y;
        if (t < 0) p.y -= t;
      } else {
        const int32_t t = (o.refCorner == 2 || o.refCorner == 3) ? p.x + b.width - 1 : p.x;
        if (t < 0) p.x -= t;
      }
      placed.push_back(p);
    }
    const uint8_t type = rng() & 1 ? kJb2ImmediateTextRegion : kJb2ImmediateLosslessTextRegion;
    jb2enc::putSegment(s, jb2enc::header(number++, type, false, referred),
                       jb2enc::textRegionData(region, placed, available, o));
  }
  jb2enc::putSegment(s, jb2enc::header(number++, kJb2EndOfPage), {});
  out.what = "seed " + std::to_string(seed);
  return out;
}

TEST(TextRegionJbig2dec, ThousandSeededRandomStreamsMatch) {
  uint64_t black = 0, pixels = 0;
  for (uint32_t seed = 1; seed <= 1000; ++seed) {
    const Built b = randomStream(seed);
    const jb2test::Page ours = jb2test::decodeWithLibrary(b.stream);
    jb2test::expectSamePages(ours, jb2test::decodeWithJbig2dec(b.stream), b.what.c_str());
    if (::testing::Test::HasFatalFailure()) return;
    for (uint8_t p : ours.px) black += p;
    pixels += ours.px.size();
  }
  EXPECT_GT(black, pixels / 50);
  EXPECT_LT(black, pixels / 2);
}

// A page bitmap cut to a window holds exactly the window of the whole page.
TEST(TextRegionJbig2dec, PagesCutToAWindowMatchTheWholePage) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    const Built b = randomStream(seed);
    const jb2test::Page whole = jb2test::decodeWithLibrary(b.stream);
    ASSERT_EQ(whole.rc, 0) << b.what;
    std::mt19937 rng(seed);
    const uint32_t w = 1 + rng() % whole.width, h = 1 + rng() % whole.height;
    const jb2test::Page cut = jb2test::decodeWithLibrary(b.stream, 0, w, h);
    ASSERT_EQ(cut.rc, 0) << b.what;
    ASSERT_EQ(cut.width, w);
    ASSERT_EQ(cut.height, h);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x)
        ASSERT_EQ(cut.at(x, y), whole.at(x, y)) << b.what << " " << x << "," << y;
    }
  }
}

}  // namespace
