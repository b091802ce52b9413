// TIFF-FX strips: where strips lie (RowsPerStrip or StripRowCounts), the strip cache, absent
// strips and DefaultImageColor, the inversion rule, Lab strips, refused image types and
// layouts, strips as stored, layer composition, and the library state a decode borrows.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "doclayer/tiff/tfx_internal.h"
#include "faxenc.h"
#include "imagelib/pixr.h"
#include "tests/doclayer/tiff/tfx_fixture.h"
#include "tools/docwriter/docwriter.h"

using namespace tfxtest;

namespace {

uint8_t sample(uint32_t row, uint32_t byte) {
  return static_cast<uint8_t>(row * 7 + byte * 3 + 1);
}

struct Layout {
  uint32_t width = 4, height = 100;
  uint32_t bits = 8, samples = 1;
  uint32_t photometric = 0;  // WhiteIsZero: 8-bit rows arrive as stored
  uint32_t compression = 1;
  int rowsPerStrip = 40;            // -1: no tag
  std::vector<uint32_t> rowCounts;  // StripRowCounts instead of RowsPerStrip
  std::vector<int> absent;          // strips of 0 bytes
  std::vector<uint32_t> extra[4];   // {tag, type, values...} entries
};

// An uncompressed image whose byte k of row r is sample(r, k), one strip per rows-per-strip.
std::vector<uint8_t> build(const Layout& l, bool bigEndian = false) {
  TiffBuilder b(bigEndian);
  int ifd = b.addIfd();
  b.add(ifd, kTagImageWidth, kLong, {l.width});
  b.add(ifd, kTagImageLength, kLong, {l.height});
  b.add(ifd, kTagBitsPerSample, kShort, std::vector<uint32_t>(l.samples, l.bits));
  b.add(ifd, kTagCompression, kShort, {l.compression});
  b.add(ifd, kTagPhotometric, kShort, {l.photometric});
  b.add(ifd, kTagSamplesPerPixel, kShort, {l.samples});
  uint32_t rowBytes = (l.width * l.bits * l.samples + 7) / 8;
  std::vector<uint32_t> rows = l.rowCounts;
  if (rows.empty()) {
    for (uint32_t r = 0; r < l.height; r += l.rowsPerStrip) {
      rows.push_back(std::min<uint32_t>(l.rowsPerStrip, l.height - r));
    }
    if (l.rowsPerStrip >= 0) b.add(ifd, kTagRowsPerStrip, kLong, {uint32_t(l.rowsPerStrip)});
  } else {
    b.add(ifd, kTagStripRowCounts, kLong, rows);
  }
  std::vector<int> blocks;
  std::vector<uint32_t> counts;
  uint32_t first = 0;
  for (size_t k = 0; k < rows.size(); ++k) {
    std::vector<uint8_t> data;
    for (uint32_t r = 0; r < rows[k]; ++r) {
      for (uint32_t x = 0; x < rowBytes; ++x) data.push_back(sample(first + r, x));
    }
    first += rows[k];
    bool gone = std::find(l.absent.begin(), l.absent.end(), int(k)) != l.absent.end();
    if (gone) data.clear();
    counts.push_back(static_cast<uint32_t>(data.size()));
    if (data.empty()) data.push_back(0);  // every block names a byte of the file
    blocks.push_back(b.addData(data));
  }
  b.addDataRefs(ifd, kTagStripOffsets, blocks);
  b.add(ifd, kTagStripByteCounts, kLong, counts);
  for (const auto& e : l.extra) {
    if (e.empty()) continue;
    b.add(ifd, static_cast<uint16_t>(e[0]), static_cast<uint16_t>(e[1]),
          std::vector<uint32_t>(e.begin() + 2, e.end()));
  }
  return b.build();
}

struct Opened {
  explicit Opened(std::vector<uint8_t> bytes) : s(std::move(bytes)) {
    std::vector<uint32_t> counts;
    pageResult = s.page(0, &page, &counts);
    for (uint32_t l = 0; l < counts.size() && layer == 0; ++l) {
      if (counts[l] != 0) layer = l + 1;
    }
    if (page != nullptr) infoResult = describe(page, layer, 0, &d);
  }
  // Reads rows [first, first + count) into one buffer per channel, rowBytes a row.
  uint32_t read(uint32_t first, uint32_t count, uint32_t rowBytes, uint32_t channels,
                std::vector<std::vector<uint8_t>>* out, uint32_t* rows) {
    out->assign(channels, std::vector<uint8_t>(size_t{rowBytes} * count, 0xEE));
    uint8_t* planes[3] = {};
    for (uint32_t c = 0; c < channels; ++c) planes[c] = (*out)[c].data();
    return TFX_ImageReadStrip(d.image, first, count, planes, rowBytes, 0, rows);
  }
  Session s;
  TfxPage* page = nullptr;
  uint32_t layer = 0;
  uint32_t pageResult = 0, infoResult = 0;
  ImageDesc d;
};

// Byte k of a row handed out in 32-bit words.
uint8_t at(const std::vector<uint8_t>& rows, uint32_t rowBytes, uint32_t r, uint32_t k) {
  return rows[size_t{r} * rowBytes + (k ^ 3)];
}

TEST(TfxStrips, RowsPerStripCutsTheImage) {
  Opened o(build(Layout{}));
  ASSERT_EQ(o.infoResult, 0u);
  EXPECT_EQ(o.d.rows, 40u);
  TfxImage* im = o.d.image;
  uint32_t size = 0;
  EXPECT_EQ(TFX_GetCompressedStripSize(im, 80, &size), 0u);
  EXPECT_EQ(size, 80u);  // the last strip holds 20 rows
  EXPECT_EQ(TFX_GetCompressedStripSize(im, 20, &size), kIoBadParam);
  EXPECT_EQ(TFX_GetCompressedStripSize(im, 120, &size), kIoBadParam);
  ASSERT_EQ(TFX_ImageReadStart(im, 0), 0u);
  EXPECT_EQ(TFX_ImageReadStart(im, 0), kIoSequence);
  std::vector<std::vector<uint8_t>> out;
  uint32_t rows = 0;
  // 40 rows from row 20 start inside a strip that nothing has decoded.
  EXPECT_EQ(o.read(20, 40, 4, 1, &out, &rows), kIoBadParam);
  ASSERT_EQ(o.read(40, 40, 4, 1, &out, &rows), 0u);
  EXPECT_EQ(rows, 40u);
  for (uint32_t r = 0; r < 40; ++r) {
    for (uint32_t k = 0; k < 4; ++k) ASSERT_EQ(at(out[0], 4, r, k), sample(40 + r, k));
  }
  // Rows past the end are cut at the height.
  ASSERT_EQ(o.read(80, 40, 4, 1, &out, &rows), 0u);
  EXPECT_EQ(rows, 20u);
  EXPECT_EQ(TFX_ImageReadFinish(im), 0u);
  EXPECT_EQ(TFX_ImageReadFinish(im), kIoSequence);
  EXPECT_EQ(o.read(0, 4, 4, 1, &out, &rows), kIoSequence);
}

TEST(TfxStrips, StripRowCountsLocateVariableStrips) {
  Layout l;
  l.rowCounts = {30, 0, 70};  // the empty strip holds nothing and is passed over
  Opened o(build(l));
  ASSERT_EQ(o.infoResult, 0u);
  EXPECT_EQ(o.d.rows, 0u);
  TfxImage* im = o.d.image;
  uint32_t size = 0;
  EXPECT_EQ(TFX_GetCompressedStripSize(im, 30, &size), 0u);
  EXPECT_EQ(size, 280u);
  EXPECT_EQ(TFX_GetCompressedStripSize(im, 31, &size), kIoBadParam);
  uint32_t strip = 0, first = 0, count = 0;
  ASSERT_EQ(TFX_LocateStripRows(im, 50, &strip, &first, &count), 0u);
  EXPECT_EQ(first, 30u);
  ASSERT_EQ(TFX_ImageReadStart(im, 0), 0u);
  std::vector<std::vector<uint8_t>> out;
  uint32_t rows = 0;
  EXPECT_EQ(o.read(31, 10, 4, 1, &out, &rows), kIoSequence);
  ASSERT_EQ(o.read(30, 70, 4, 1, &out, &rows), 0u);
  EXPECT_EQ(rows, 70u);
  EXPECT_EQ(at(out[0], 4, 0, 1), sample(30, 1));
  EXPECT_EQ(at(out[0], 4, 69, 3), sample(99, 3));
  // Whole strips as stored: the row must start one, the count be its own.
  uint8_t* buffer = nullptr;
  uint32_t capacity = 0, bytes = 0;
  EXPECT_EQ(TFX_CompressedReadStrip(im, 30, 40, &buffer, &capacity, &bytes), kIoBadParam);
  ASSERT_EQ(TFX_CompressedReadStrip(im, 0, 30, &buffer, &capacity, &bytes), 0u);
  EXPECT_EQ(bytes, 120u);
  EXPECT_EQ(buffer[5], sample(1, 1));
  tfxFree(o.s.instance, buffer);
  EXPECT_EQ(TFX_ImageReadFinish(im), 0u);
}

TEST(TfxStrips, TheCacheServesRowsOfItsStrip) {
  Layout l;
  l.height = 40;
  l.rowsPerStrip = 16;
  Opened o(build(l));
  ASSERT_EQ(o.infoResult, 0u);
  TfxImage* im = o.d.image;
  ASSERT_EQ(TFX_ImageReadStart(im, 0), 0u);
  std::vector<std::vector<uint8_t>> out;
  uint32_t rows = 0;
  EXPECT_EQ(o.read(10, 10, 4, 1, &out, &rows), kIoBadParam);  // nothing cached yet
  o.s.stream.reads = 0;
  ASSERT_EQ(o.read(0, 10, 4, 1, &out, &rows), 0u);
  uint32_t afterFirst = o.s.stream.reads;
  EXPECT_GT(afterFirst, 0u);
  // Rows 10 to 15 come from the cache, 16 to 19 from strip 1.
  ASSERT_EQ(o.read(10, 10, 4, 1, &out, &rows), 0u);
  EXPECT_EQ(rows, 10u);
  for (uint32_t r = 0; r < 10; ++r) ASSERT_EQ(at(out[0], 4, r, 2), sample(10 + r, 2));
  uint32_t afterSecond = o.s.stream.reads;
  // Rows of strip 1 again: no read at all.
  ASSERT_EQ(o.read(20, 12, 4, 1, &out, &rows), 0u);
  EXPECT_EQ(o.s.stream.reads, afterSecond);
  EXPECT_EQ(TFX_ImageReadFinish(im), 0u);
}

TEST(TfxStrips, AbsentStripsTakeTheDefaultImageColor) {
  struct Case {
    uint32_t bits, samples;
    std::vector<uint32_t> color;  // DefaultImageColor, empty: none
    uint8_t fill;
  } cases[] = {
      {1, 1, {1}, 0xFF},          {1, 1, {0}, 0x00},
      {1, 1, {}, 0x00},           {8, 3, {255, 128, 96}, 0xFF},  // T.42 Lab white
      {8, 3, {0, 128, 96}, 0x00}, {8, 1, {}, 0x00},
  };
  for (const Case& c : cases) {
    Layout l;
    l.width = 32;
    l.height = 30;
    l.rowsPerStrip = 10;
    l.bits = c.bits;
    l.samples = c.samples;
    l.photometric = c.samples == 3 ? 2 : 0;
    l.absent = {1};
    if (!c.color.empty()) {
      l.extra[0] = {434, kShort};
      l.extra[0].insert(l.extra[0].end(), c.color.begin(), c.color.end());
    }
    Opened o(build(l));
    ASSERT_EQ(o.infoResult == 0 || o.infoResult >= kIoWrongKind, true);
    uint32_t rowBytes = 32 * c.bits / 8;
    ASSERT_EQ(TFX_ImageReadStart(o.d.image, 0), 0u);
    std::vector<std::vector<uint8_t>> out;
    uint32_t rows = 0;
    ASSERT_EQ(o.read(0, 30, rowBytes, c.samples, &out, &rows), 0u) << c.bits;
    for (uint32_t ch = 0; ch < c.samples; ++ch) {
      for (uint32_t r = 0; r < 30; ++r) {
        for (uint32_t k = 0; k < rowBytes; ++k) {
          bool filled = r >= 10 && r < 20;
          if (!filled && c.samples == 3) continue;  // chunky bytes spread over the planes
          uint8_t want = filled ? c.fill : sample(r, k);
          ASSERT_EQ(at(out[ch], rowBytes, r, k), want) << c.bits << " " << ch << " " << r;
        }
      }
    }
    EXPECT_EQ(TFX_ImageReadFinish(o.d.image), 0u);
  }
}

// An absent strip is filled straight in rows that hold its rows: the width's pixels take the
// colour, those past it in the last word stay clear, and no framed strip image is made (for a
// one-row strip 65 rows of the width).
TEST(TfxStrips, AnAbsentStripFillsTheCallersRowsStraight) {
  for (uint32_t bits : {1u, 8u}) {
    Layout l;
    l.width = 100004;
    l.height = 1;
    l.rowsPerStrip = 1;
    l.bits = bits;
    l.absent = {0};
    if (bits == 1) l.extra[0] = {434, kShort, 1};  // black; grey takes 0 without the tag
    Opened o(build(l));
    ASSERT_EQ(o.infoResult == 0 || o.infoResult >= kIoWrongKind, true);
    const uint32_t rowBytes = (l.width * bits + 31) / 32 * 4;
    ASSERT_EQ(TFX_ImageReadStart(o.d.image, 0), 0u);
    const uint64_t before = o.s.instance->debug.peak;
    std::vector<std::vector<uint8_t>> out;
    uint32_t rows = 0;
    ASSERT_EQ(o.read(0, 1, rowBytes, 1, &out, &rows), 0u) << bits;
    ASSERT_EQ(rows, 1u);
    EXPECT_LT(o.s.instance->debug.peak - before, 4096u) << bits;
    const uint8_t fill = bits == 1 ? 0xFF : 0;  // over rows first set to 0xEE
    const uint32_t full = l.width * bits / 8;   // bytes wholly inside the width
    for (uint32_t k = 0; k < rowBytes; ++k) {
      ASSERT_EQ(at(out[0], rowBytes, 0, k), k < full ? fill : (bits == 1 && k == full ? 0xF0 : 0))
          << bits << " byte " << k;
    }
    EXPECT_EQ(TFX_ImageReadFinish(o.d.image), 0u);
  }
}

TEST(TfxStrips, WhoseSamplesAreInverted) {
  // 8-bit grey comes out inverted when BlackIsZero (the reader inverts it back); 4-bit grey and
  // bilevel come out as libtiff shows them; read mode 4 turns the rule round.
  struct Case {
    uint32_t bits, photometric, mode;
    bool inverted;
  } cases[] = {
      {8, 1, 0, true}, {8, 0, 0, false}, {8, 1, 4, false}, {8, 0, 4, true},  {4, 1, 0, false},
      {4, 0, 0, true}, {4, 1, 4, true},  {1, 1, 0, true},  {1, 0, 0, false}, {1, 0, 4, true},
  };
  for (const Case& c : cases) {
    Layout l;
    l.width = 32;
    l.height = 8;
    l.rowsPerStrip = 8;
    l.bits = c.bits;
    l.photometric = c.photometric;
    Opened o(build(l));
    ASSERT_EQ(o.infoResult, 0u);
    uint32_t rowBytes = 32 * c.bits / 8;
    ASSERT_EQ(TFX_ImageReadStart(o.d.image, c.mode), 0u);
    std::vector<std::vector<uint8_t>> out;
    uint32_t rows = 0;
    ASSERT_EQ(o.read(0, 8, rowBytes, 1, &out, &rows), 0u);
    uint8_t want = c.inverted ? static_cast<uint8_t>(~sample(3, 1)) : sample(3, 1);
    EXPECT_EQ(at(out[0], rowBytes, 3, 1), want)
        << c.bits << " bits, photometric " << c.photometric << ", mode " << c.mode;
    EXPECT_EQ(TFX_ImageReadFinish(o.d.image), 0u);
  }
}

TEST(TfxStrips, LabStripsArriveAsRgbOrGrey) {
  struct Case {
    uint32_t samples, photometric;
    std::vector<uint32_t> decode;  // SRATIONAL pairs
    uint8_t stored[2][3];
    uint8_t shown[2][3];
  } cases[] = {
      {3, 8, {}, {{128, 40, 226}, {255, 0, 0}}, {{162, 94, 171}, {255, 255, 255}}},
      {3, 9, {}, {{128, 168, 98}, {0, 128, 128}}, {{162, 94, 171}, {0, 0, 0}}},
      {3, 10, {}, {{0, 0, 0}, {0, 128, 96}}, {{0, 40, 110}, {0, 0, 0}}},
      {3,
       10,
       {0, 1, 100, 1, uint32_t(-100), 1, 100, 1, uint32_t(-50), 1, 150, 1},
       {{128, 64, 192}, {255, 128, 43}},
       {{57, 138, 0}, {255, 255, 255}}},
      // Grey ITULab: inverted first, then L 0 to 50 gives L* units.
      {1, 10, {0, 1, 50, 1}, {{255}, {0}}, {{0}, {50}}},
  };
  for (const Case& c : cases) {
    TiffBuilder b;
    int ifd = b.addIfd();
    uint32_t rowBytes = 2 * c.samples;
    b.add(ifd, kTagImageWidth, kLong, {2});
    b.add(ifd, kTagImageLength, kLong, {1});
    b.add(ifd, kTagBitsPerSample, kShort, std::vector<uint32_t>(c.samples, 8));
    b.add(ifd, kTagCompression, kShort, {1});
    b.add(ifd, kTagPhotometric, kShort, {c.photometric});
    b.add(ifd, kTagSamplesPerPixel, kShort, {c.samples});
    b.add(ifd, kTagRowsPerStrip, kLong, {1});
    std::vector<uint8_t> data;
    for (int x = 0; x < 2; ++x) {
      for (uint32_t k = 0; k < c.samples; ++k) data.push_back(c.stored[x][k]);
    }
    b.addDataRefs(ifd, kTagStripOffsets, {b.addData(data)});
    b.add(ifd, kTagStripByteCounts, kLong, {rowBytes});
    if (!c.decode.empty()) b.add(ifd, kTagDecode, kSRational, c.decode);
    Opened o(b.build());
    ASSERT_TRUE(o.infoResult == 0 || o.infoResult >= kIoWrongKind) << o.infoResult;
    ASSERT_EQ(TFX_ImageReadStart(o.d.image, 0), 0u);
    std::vector<std::vector<uint8_t>> out;
    uint32_t rows = 0;
    ASSERT_EQ(o.read(0, 1, 4, c.samples, &out, &rows), 0u);
    for (uint32_t ch = 0; ch < c.samples; ++ch) {
      for (int x = 0; x < 2; ++x) {
        EXPECT_EQ(out[ch][x ^ 3], c.shown[x][ch])
            << "photometric " << c.photometric << " pixel " << x << " channel " << ch;
      }
    }
    EXPECT_EQ(TFX_ImageReadFinish(o.d.image), 0u);
  }
}

TEST(TfxStrips, RequestsThatCannotBeServed) {
  struct Case {
    const char* name;
    uint32_t bits, samples, compression, planar, mode;
    uint32_t rc;
  } cases[] = {
      {"three 4-bit samples", 4, 3, 1, 1, 0, kIoNotSupported},
      {"four 4-bit samples", 4, 4, 1, 1, 0, kIoNotSupported},
      {"four 8-bit samples", 8, 4, 1, 1, 0, kIoNotSupported},
      {"modified Huffman", 1, 1, 2, 1, 0, kIoNotSupported},
      {"planes asked of planar RGB", 8, 3, 1, 2, 8, kIoNotSupported},
      {"chunky RGB in T.6", 8, 3, 4, 1, 0, kIoNotSupported},
      {"a host codec's strip", 8, 1, 5, 1, 0, kIoNotSupported},
      {"token strip", 1, 1, 34667, 1, 0, kIoNotSupported},
  };
  for (const Case& c : cases) {
    Layout l;
    l.width = 8;
    l.height = 4;
    l.rowsPerStrip = 4;
    l.bits = c.bits;
    l.samples = c.samples;
    l.compression = c.compression;
    l.photometric = c.samples >= 3 ? 2 : 0;
    if (c.planar == 2) l.extra[0] = {284, kShort, 2};
    Opened o(build(l));
    ASSERT_NE(o.d.image, nullptr) << c.name;
    ASSERT_EQ(TFX_ImageReadStart(o.d.image, c.mode), 0u);
    std::vector<std::vector<uint8_t>> out;
    uint32_t rows = 99;
    EXPECT_EQ(o.read(0, 4, 32, 3, &out, &rows), c.rc) << c.name;
    EXPECT_EQ(rows, 0u) << c.name;
    EXPECT_EQ(TFX_ImageReadFinish(o.d.image), 0u);
  }
}

TEST(TfxStrips, StoredStripsAsTheFileHoldsThem) {
  Layout l;
  l.width = 32;
  l.height = 8;
  l.rowsPerStrip = 4;
  l.bits = 1;
  l.extra[0] = {266, kShort, 2};  // FillOrder 2: the bytes come out bit-reversed
  Opened o(build(l));
  ASSERT_EQ(o.infoResult, 0u);
  TfxImage* im = o.d.image;
  uint8_t* buffer = nullptr;
  uint32_t capacity = 0, bytes = 0;
  EXPECT_EQ(TFX_CompressedReadStrip(im, 0, 4, &buffer, &capacity, &bytes), kIoSequence);
  ASSERT_EQ(TFX_ImageReadStart(im, 0), 0u);
  EXPECT_EQ(TFX_CompressedReadStrip(im, 2, 4, &buffer, &capacity, &bytes), kIoBadParam);
  ASSERT_EQ(TFX_CompressedReadStrip(im, 4, 4, &buffer, &capacity, &bytes), 0u);
  ASSERT_EQ(bytes, 16u);
  EXPECT_EQ(capacity, 16u);
  uint8_t b = sample(4, 0), reversed = 0;
  for (int k = 0; k < 8; ++k) reversed = static_cast<uint8_t>(reversed | ((b >> k) & 1) << (7 - k));
  EXPECT_EQ(buffer[0], reversed);
  // The buffer is reused while it is large enough.
  uint8_t* same = buffer;
  ASSERT_EQ(TFX_CompressedReadStrip(im, 0, 4, &buffer, &capacity, &bytes), 0u);
  EXPECT_EQ(buffer, same);
  tfxFree(o.s.instance, buffer);
  EXPECT_EQ(TFX_ImageReadFinish(im), 0u);

  // A strip that runs past the end of the file fails at the stream (this stream answers a seek
  // past its end with its end: 2002) before anything is allocated.
  std::vector<uint8_t> file = build(l);
  file.resize(file.size() - 8);
  Opened cut(file);
  ASSERT_EQ(TFX_ImageReadStart(cut.d.image, 0), 0u);
  buffer = nullptr;
  capacity = 0;
  EXPECT_EQ(TFX_CompressedReadStrip(cut.d.image, 4, 4, &buffer, &capacity, &bytes), kIoSeekFailed);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(TFX_ImageReadFinish(cut.d.image), 0u);
}

TEST(TfxStrips, ADecodeGivesTheCallersStateBack) {
  // A T.6 strip made of bytes that are no T.6 stream: the decode fails inside.
  Layout l;
  l.width = 32;
  l.height = 8;
  l.rowsPerStrip = 8;
  l.bits = 1;
  l.compression = 4;
  Opened o(build(l));
  ASSERT_EQ(o.infoResult, 0u);
  IPWState* own = nullptr;
  ASSERT_EQ(wp_TfxIPWState(o.s.doc, &own), 0u);
  IPWState* caller = nullptr;
  ASSERT_EQ(w_createState(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &caller),
            0u);
  pixr* target = nullptr;
  ASSERT_EQ(w_createPixr(caller, 32, 8, 1, 300u << 16, 300u << 16, kPixrFrame, &target), 0u);
  ASSERT_EQ(TFX_ImageReadStart(o.d.image, 0), 0u);
  uint32_t done = 0;
  EXPECT_NE(wp_TfxDecodeStrip(caller, o.d.image, 0, 8, target, 0, &done), 0u);
  EXPECT_EQ(o.s.instance->state, own);
  // Rows from inside a strip go through the cache, which belongs to the instance.
  EXPECT_NE(wp_TfxDecodeStrip(caller, o.d.image, 2, 4, target, 0, &done), 0u);
  EXPECT_EQ(o.s.instance->state, own);
  EXPECT_EQ(TFX_ImageReadFinish(o.d.image), 0u);
  w_destroyPixr(caller, &target);
  w_destroyState(&caller);
}

// A TIFF-FX mask layer of two bilevel images, the page image (width x height, G4) and a raw
// 32 x 8 image at (16, 4) whose row 3 is black.
docwriter::Document composedMask(uint32_t width, uint32_t height, const faxenc::Bitmap& page) {
  docwriter::Document doc;
  doc.kind = docwriter::Kind::kTiffFx;
  docwriter::Page p;
  p.image.width = width;
  p.image.height = height;
  p.image.compression = 4;
  p.image.rowsPerStrip = height;
  p.image.strips = {faxenc::encodeT6(page)};
  docwriter::Image second;
  second.width = 32;
  second.height = 8;
  second.rowsPerStrip = 8;
  second.hasPosition = true;
  second.xPosition = {16, 300};
  second.yPosition = {4, 300};
  second.layer = 2;
  second.order = 1;
  second.strips = docwriter::rawStrips(32, 8, 1, 1, 8, [](uint32_t row, uint32_t) {
    return static_cast<uint8_t>(row == 3 ? 0xFF : 0);
  });
  p.layers = {second};
  doc.pages = {p};
  return doc;
}

// The layer reads as the union of its images, whatever rows the caller gives: word rows take
// the composition straight, rows of another stride through a copy.  Bytes of a row beyond the
// layer's words are the caller's.
TEST(TfxLayers, ImagesOfALayerAreComposed) {
  faxenc::Bitmap left(64, 16);
  for (int y = 0; y < 16; ++y) left.at(y, y) = 1;
  Session s(docwriter::write(composedMask(64, 16, left)).bytes);
  TfxPage* page = nullptr;
  std::vector<uint32_t> counts;
  ASSERT_EQ(s.page(0, &page, &counts), 0u);
  ASSERT_GE(counts.size(), 2u);
  ASSERT_EQ(counts[1], 2u);
  ImageDesc d;
  ASSERT_EQ(describe(page, 2, 0, &d), 0u);
  for (uint32_t stride : {8u, 12u, 9u}) {
    std::vector<uint8_t> rows(stride * 16 + 4, 0xA5);  // not cleared: the read clears its rows
    uint8_t* planes[1] = {rows.data()};
    uint32_t written = 0;
    EXPECT_EQ(TFX_ImageReadLayer(d.image, 15, planes, stride, &written), kIoBadParam);
    ASSERT_EQ(TFX_ImageReadLayer(d.image, 16, planes, stride, &written), 0u) << stride;
    EXPECT_EQ(written, 16u);
    for (uint32_t y = 0; y < 16; ++y) {
      for (uint32_t x = 0; x < 64; ++x) {
        bool black = (rows[y * stride + ((x / 8) ^ 3)] >> (7 - x % 8)) & 1;
        bool want = x == y || (y == 7 && x >= 16 && x < 48);
        ASSERT_EQ(black, want) << stride << ": " << x << "," << y;
      }
    }
    if (stride == 12) {
      EXPECT_EQ(rows[8], 0xA5);
    }
  }
  // The layer's other image is not the one to ask for the layer.
  ImageDesc other;
  ASSERT_EQ(describe(page, 2, 1, &other), 0u);
  uint8_t row[8 * 16];
  uint8_t* planes[1] = {row};
  uint32_t written = 0;
  EXPECT_EQ(TFX_ImageReadLayer(other.image, 16, planes, 8, &written), kIoInternal);
}

// Grey and colour layers of two raw images side by side read the same into word rows (composed
// in a view of them) as into rows of another stride (composed apart and copied).
TEST(TfxLayers, GreyAndColourLayersComposeAlikeInAnyRows) {
  struct Case {
    uint32_t layer;
    uint16_t samples;
    uint16_t photometric;
  };
  for (const Case& c : {Case{1, 1, 1}, Case{3, 3, 2}}) {
    docwriter::Document doc;
    doc.kind = docwriter::Kind::kTiffFx;
    docwriter::Page p;
    faxenc::Bitmap mask(32, 12);
    p.image.width = 32;
    p.image.height = 12;
    p.image.compression = 4;
    p.image.rowsPerStrip = 12;
    p.image.strips = {faxenc::encodeT6(mask)};
    for (uint32_t k = 0; k < 2; ++k) {
      docwriter::Image im;
      im.width = 16;
      im.height = 12;
      im.bitsPerSample = 8;
      im.samplesPerPixel = c.samples;
      im.photometric = c.photometric;
      im.rowsPerStrip = 12;
      im.hasPosition = true;
      im.xPosition = {16 * k, 300};
      im.yPosition = {0, 300};
      im.layer = c.layer;
      im.order = k;
      im.strips = docwriter::rawStrips(16, 12, 8, c.samples, 12, [](uint32_t row, uint32_t byte) {
        return static_cast<uint8_t>(17 * row + 5 * byte + 1);
      });
      p.layers.push_back(im);
    }
    doc.pages = {p};
    Session s(docwriter::write(doc).bytes);
    TfxPage* page = nullptr;
    std::vector<uint32_t> counts;
    auto fine = [](uint32_t rc) { return rc == kIoOk || rc >= kIoWrongKind; };  // or a warning
    ASSERT_TRUE(fine(s.page(0, &page, &counts)));
    ASSERT_EQ(counts[c.layer - 1], 2u) << c.layer;
    ImageDesc d;
    ASSERT_TRUE(fine(describe(page, c.layer, 0, &d)));
    std::vector<uint8_t> read[2];
    const uint32_t strides[2] = {32, 33};
    for (uint32_t k = 0; k < 2; ++k) {
      std::vector<std::vector<uint8_t>> rows(c.samples, std::vector<uint8_t>(33 * 12));
      uint8_t* planes[3] = {};
      for (uint32_t ch = 0; ch < c.samples; ++ch) planes[ch] = rows[ch].data();
      uint32_t written = 0;
      ASSERT_EQ(TFX_ImageReadLayer(d.image, 12, planes, strides[k], &written), 0u) << c.layer;
      ASSERT_EQ(written, 12u);
      for (uint32_t ch = 0; ch < c.samples; ++ch) {
        for (uint32_t r = 0; r < 12; ++r) {
          const uint8_t* row = rows[ch].data() + r * strides[k];
          read[k].insert(read[k].end(), row, row + 32);
        }
      }
    }
    EXPECT_EQ(read[0], read[1]) << c.layer;
    EXPECT_NE(read[0][16 ^ 3], 0) << c.layer;  // the second image, in its place
  }
}

// A layer read into word rows takes no layer-sized image of its own: the reader's memory
// holds the largest of its images (here the page image) beside the caller's rows, never a
// second copy of the layer.
TEST(TfxLayers, ALayerIsComposedInTheCallersRows) {
  constexpr uint32_t kSide = 2048;
  faxenc::Bitmap blank(kSide, kSide);
  Session s(docwriter::write(composedMask(kSide, kSide, blank)).bytes);
  TfxPage* page = nullptr;
  ASSERT_EQ(s.page(0, &page), 0u);
  ImageDesc d;
  ASSERT_EQ(describe(page, 2, 0, &d), 0u);
  const uint32_t stride = kSide / 8;
  std::vector<uint8_t> rows(size_t{stride} * kSide);
  uint8_t* planes[1] = {rows.data()};
  uint32_t written = 0;
  ASSERT_EQ(TFX_ImageReadLayer(d.image, kSide, planes, stride, &written), 0u);
  ASSERT_EQ(written, kSide);
  EXPECT_EQ(rows[7 * stride + (2 ^ 3)], 0xFF);  // row 7, x 16 to 23: the second image
  // The page image decoded in a framed image of its own, and little else.
  const uint64_t framed = uint64_t{kSide + 64} / 8 * (kSide + 64);
  EXPECT_LT(s.instance->debug.peak, framed * 5 / 4);
}

}  // namespace

namespace {

// Strip bytes the caller hands in decode alike into word rows (straight, through a view of
// them, below the first row asked) and into rows of another stride (a framed image of the strip
// and a copy); word rows take no framed image, whose 64 frame rows would be most of a short
// strip of a wide image.
TEST(TfxStrips, CallerBytesDecodeIntoAnyRows) {
  constexpr uint32_t kWidth = 4096, kRows = 4;
  faxenc::Bitmap bitmap(kWidth, kRows);
  for (uint32_t y = 0; y < kRows; ++y) bitmap.at(y * 1000 + 7, y) = 1;
  std::vector<uint8_t> strip = faxenc::encodeT6(bitmap, false);
  TiffBuilder b;
  int ifd = b.addIfd();
  b.add(ifd, kTagImageWidth, kLong, {kWidth});
  b.add(ifd, kTagImageLength, kLong, {kRows});
  b.add(ifd, kTagCompression, kShort, {4});
  b.add(ifd, kTagPhotometric, kShort, {0});
  b.add(ifd, kTagRowsPerStrip, kLong, {kRows});
  b.add(ifd, kTagStripByteCounts, kLong, {static_cast<uint32_t>(strip.size())});
  b.addDataRefs(ifd, kTagStripOffsets, {b.addData(strip)});
  const std::vector<uint8_t> file = b.build();
  const uint32_t firstRow = 1;
  const uint32_t strides[2] = {kWidth / 8, kWidth / 8 + 1};
  uint64_t peak[2] = {};
  for (uint32_t k = 0; k < 2; ++k) {
    Session s(file);
    TfxPage* page = nullptr;
    ASSERT_EQ(s.page(0, &page), 0u);
    ImageDesc d;
    ASSERT_EQ(describe(page, 2, 0, &d), 0u);
    const uint64_t before = s.instance->debug.peak;
    std::vector<uint8_t> rows(size_t{strides[k]} * (firstRow + kRows));
    uint8_t* planes[1] = {rows.data()};
    uint32_t written = 0;
    ASSERT_EQ(TFX_Decompress(d.image, d.compression, d.type, 0, strip.data(),
                             static_cast<uint32_t>(strip.size()), firstRow, kWidth, kRows, planes,
                             strides[k], &written),
              0u)
        << strides[k];
    ASSERT_EQ(written, kRows);
    peak[k] = s.instance->debug.peak - before;
    for (uint32_t y = 0; y < kRows; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        bool black = (rows[(firstRow + y) * strides[k] + ((x / 8) ^ 3)] >> (7 - x % 8)) & 1;
        ASSERT_EQ(black, bitmap.at(x, y) != 0) << strides[k] << ": " << x << "," << y;
      }
    }
  }
  const uint64_t framed = uint64_t{kWidth + 64} / 8 * (kRows + 64);
  EXPECT_LT(peak[0] + framed * 3 / 4, peak[1]) << "word rows take no framed strip image";
}

TEST(TfxStrips, CcittStripsThatEndEarly) {
  faxenc::Bitmap bitmap(48, 12);
  for (int y = 0; y < 12; ++y) bitmap.at(y * 3, y) = 1;
  std::vector<uint8_t> whole = faxenc::encodeT6(bitmap, false);
  struct Case {
    const char* name;
    size_t keep;
    uint32_t rc;
  } cases[] = {{"whole", whole.size(), 0}, {"half", whole.size() / 2, kIoCorrupt}};
  for (const Case& c : cases) {
    TiffBuilder b;
    int ifd = b.addIfd();
    b.add(ifd, kTagImageWidth, kLong, {48});
    b.add(ifd, kTagImageLength, kLong, {12});
    b.add(ifd, kTagCompression, kShort, {4});
    b.add(ifd, kTagPhotometric, kShort, {0});
    b.add(ifd, kTagRowsPerStrip, kLong, {12});
    std::vector<uint8_t> strip(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.keep));
    b.add(ifd, kTagStripByteCounts, kLong, {static_cast<uint32_t>(strip.size())});
    b.addDataRefs(ifd, kTagStripOffsets, {b.addData(strip)});
    Session s(b.build());
    TfxPage* page = nullptr;
    ASSERT_EQ(s.page(0, &page), 0u);
    ImageDesc d;
    ASSERT_EQ(describe(page, 2, 0, &d), 0u);
    ASSERT_EQ(TFX_ImageReadStart(d.image, 0), 0u);
    std::vector<uint8_t> rows(8 * 12);
    uint8_t* planes[1] = {rows.data()};
    uint32_t got = 0;
    EXPECT_EQ(TFX_ImageReadStrip(d.image, 0, 12, planes, 8, 0, &got), c.rc) << c.name;
    if (c.rc == 0) {
      for (uint32_t y = 0; y < 12; ++y) {
        for (uint32_t x = 0; x < 48; ++x) {
          bool black = (rows[y * 8 + ((x / 8) ^ 3)] >> (7 - x % 8)) & 1;
          ASSERT_EQ(black, bitmap.at(x, y) != 0) << x << "," << y;
        }
      }
    }
    EXPECT_EQ(TFX_ImageReadFinish(d.image), 0u);
  }
}

}  // namespace

namespace {

TEST(TfxStrips, AStripTooLargeToHoldIsRefused) {
  // Eight million pixels a row: the file is a few hundred bytes, the strip would need 1.9 GB.
  Layout l;
  l.width = 8388624;
  l.height = 12;
  l.rowsPerStrip = 12;
  l.samples = 3;
  l.photometric = 2;
  l.absent = {0};
  Opened o(build(l));
  ASSERT_NE(o.d.image, nullptr);
  ASSERT_EQ(TFX_ImageReadStart(o.d.image, 0), 0u);
  std::vector<std::vector<uint8_t>> out;
  uint32_t rows = 99;
  EXPECT_EQ(o.read(0, 1, 16, 3, &out, &rows), kIoNoMemory);
  EXPECT_EQ(rows, 0u);
  EXPECT_EQ(TFX_ImageReadFinish(o.d.image), 0u);
}

}  // namespace
