// LD cell strips: round trips through the test encoder over a table of images and options,
// streams worked out by hand from the code tables, the same strip fed in pieces, the zero-bit
// reading of missing input, bounded run lengths, pad bits, pattern phases and refused calls.

#include "codecs/ld/ld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "faxenc.h"
#include "ldenc.h"

namespace {

// A framed 1-bit buffer of rows image rows (32 frame rows and pixels on every side), filled
// with a marker so that untouched words show.
struct Framed {
  uint32_t width, rows, stride;
  std::vector<uint32_t> words;
  Framed(uint32_t w, uint32_t r)
      : width(w),
        rows(r),
        stride((w + 64 + 31) / 32 * 4),
        words((r + 64) * stride / 4, 0xA5A5A5A5u) {}
  uint8_t* base() { return reinterpret_cast<uint8_t*>(words.data()); }
  bool pixel(uint32_t x, uint32_t y) const {
    return (words[(y + 32) * stride / 4 + 1 + x / 32] >> (31 - x % 32)) & 1;
  }
  uint32_t word(uint32_t k, uint32_t y) const { return words[(y + 32) * stride / 4 + 1 + k]; }
};

struct Result {
  uint32_t rc = 0, done = 0, usedUp = 0, percent = 0, consumed = 0;
};

std::vector<uint8_t> stateFor(uint32_t width) {
  uint32_t size = 0;
  EXPECT_EQ(i_getLDStateSize(nullptr, static_cast<int32_t>(width + 64), &size), 0u);
  std::vector<uint8_t> buf(size);
  EXPECT_EQ(i_initLDState(nullptr, reinterpret_cast<LDDecodeState*>(buf.data()),
                          static_cast<int32_t>(width + 64), size),
            0u);
  return buf;
}

// Decodes one strip in one call with final set, into buffer row 32 on.
Result decodeWhole(std::vector<uint8_t>& st, Framed& f, const std::vector<uint8_t>& data,
                   int32_t dstRow = 32) {
  Result r;
  static const uint8_t kNothing = 0;
  r.rc = i_decodeLDStrip(nullptr, reinterpret_cast<LDDecodeState*>(st.data()), f.base(), dstRow,
                         f.rows, f.stride, data.empty() ? &kNothing : data.data(),
                         static_cast<uint32_t>(data.size()), 0, 0, 1, &r.done, &r.usedUp,
                         &r.percent, &r.consumed);
  return r;
}

void expectPixels(const Framed& f, const faxenc::Bitmap& want, const std::string& what) {
  for (uint32_t y = 0; y < f.rows; ++y) {
    for (uint32_t x = 0; x < f.width; ++x) {
      ASSERT_EQ(f.pixel(x, y), want.at(static_cast<int32_t>(x), static_cast<int32_t>(y)) != 0)
          << what << " at " << x << "," << y;
    }
  }
}

std::vector<uint8_t> bitsOf(const std::string& text) {
  faxenc::BitWriter w;
  w.bits(text);
  return w.bytes();
}

ldenc::CellImage randomCells(uint32_t w, uint32_t h, uint32_t seed, uint32_t changeEvery) {
  ldenc::CellImage c(w, h);
  std::mt19937 rng(seed);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t k = 0; k < c.cellsPerRow(); ++k) {
      const bool keep = y > 0 && rng() % changeEvery != 0;
      c.at(k, y) = keep ? c.at(k, y - 1) : static_cast<uint8_t>(rng() % 47);
    }
  }
  return c;
}

struct RoundTrip {
  const char* name;
  uint32_t width, height, changeEvery;
  ldenc::Options options;
};

class LdRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(LdRoundTrip, DecodesWhatTheEncoderCoded) {
  const RoundTrip& c = GetParam();
  ldenc::CellImage cells = randomCells(c.width, c.height, c.width * 31 + c.height, c.changeEvery);
  // Long runs of one value reach the + 7 bits and group-coded lengths.
  for (uint32_t k = 0; k < cells.cellsPerRow() && c.height > 2; ++k) cells.at(k, 2) = 3;
  std::vector<uint8_t> data = ldenc::encodeStrip(cells, 0, c.height, c.options);
  Framed f(c.width, c.height);
  std::vector<uint8_t> st = stateFor(c.width);
  Result r = decodeWhole(st, f, data);
  ASSERT_EQ(r.rc, 0u);
  EXPECT_EQ(r.done, 1u);
  EXPECT_EQ(r.usedUp, 1u);
  EXPECT_EQ(r.consumed, data.size());
  expectPixels(f, ldenc::render(cells, c.height), c.name);
  // The frame around the image words is untouched.
  for (uint32_t y = 0; y < c.height; ++y) {
    EXPECT_EQ(f.words[(y + 32) * f.stride / 4], 0xA5A5A5A5u);
  }
  EXPECT_EQ(f.words[31 * f.stride / 4 + 1], 0xA5A5A5A5u);
}

ldenc::Options opts(bool relative, bool toEnd, uint32_t minCopy) {
  ldenc::Options o;
  o.relative = relative;
  o.toEnd = toEnd;
  o.minCopy = minCopy;
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LdRoundTrip,
    ::testing::Values(RoundTrip{"narrow", 8, 9, 3, opts(true, true, 1)},
                      RoundTrip{"oddWidth", 77, 20, 4, opts(true, true, 1)},
                      RoundTrip{"explicitLengths", 300, 17, 5, opts(false, false, 1)},
                      RoundTrip{"longLiterals", 2500, 6, 2, opts(true, false, 400)},
                      RoundTrip{"wideCopies", 2480, 12, 50, opts(false, true, 1)},
                      RoundTrip{"mostlyRelative", 640, 40, 9, opts(true, true, 2)}),
    [](const auto& p) { return std::string(p.param.name); });

// Streams worked out from the code tables alone.
struct Hand {
  const char* name;
  uint32_t width, rows;
  std::string bits;
  std::vector<std::vector<uint8_t>> cells;  // expected cell values, row by row
};

class LdHandStreams : public ::testing::TestWithParam<Hand> {};

TEST_P(LdHandStreams, DrawTheCellsTheCodesName) {
  const Hand& c = GetParam();
  Framed f(c.width, c.rows);
  std::vector<uint8_t> st = stateFor(c.width);
  Result r = decodeWhole(st, f, bitsOf(c.bits));
  ASSERT_EQ(r.rc, 0u);
  EXPECT_EQ(r.done, 1u);
  ldenc::CellImage want(c.width, c.rows);
  for (uint32_t y = 0; y < c.rows; ++y) {
    for (uint32_t k = 0; k < want.cellsPerRow(); ++k) want.at(k, y) = c.cells[y][k];
  }
  expectPixels(f, ldenc::render(want, c.rows), c.name);
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::vector<uint8_t> cellsRow(std::initializer_list<std::pair<uint32_t, uint8_t>> runs) {
  std::vector<uint8_t> row;
  for (auto [n, v] : runs) row.insert(row.end(), n, v);
  return row;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LdHandStreams,
    ::testing::Values(
        // Every row one copy to the end of the row: white.
        Hand{"copyToEnd", 20, 3, "00001111 00001111 00001111", {{4, 4, 4}, {4, 4, 4}, {4, 4, 4}}},
        // Copy 0, two literal cells 3 and 0.
        Hand{"literalPair", 16, 1, "000111 010 101 01001", {{3, 0}}},
        // Row 0: to b1 (b1 = cells - 1 = 3 from the two white rows), one literal 3.  Row 1: the
        // rows above differ from cell 3 on, so b1 = 2; to b1 + 1, one literal 6.  Row 2: b1 = 2,
        // b2 = 4; to b2 + 1 reaches past the end and ends the row.
        Hand{"relativeCopies",
             32,
             3,
             "011 1 101  11 1 111  0101",
             {{4, 4, 4, 3}, {4, 4, 4, 6}, {4, 4, 4, 6}}},
        // Copy 64 + 5 (0001101 000101), then a literal run to the end of 6 cells of value 2.
        Hand{"copyPlusSixBits",
             600,
             1,
             "0001101 000101 0000111 " + repeat("100", 6),
             {cellsRow({{69, 4}, {6, 2}})}},
        // Copy 256 + groups: 0x85 0x01 is 5 + (1 << 7) = 133, so 389 cells; then a literal run
        // of 129 + 7 bits (0000011) = 132 cells of value 3, which reaches the row's end.
        Hand{"groupCodedCopy",
             4168,
             1,
             "0000000000001 10000101 00000001 000001001 0000011 " + repeat("101", 132),
             {cellsRow({{389, 4}, {132, 3}})}},
        // Missing input reads as 0 bits: a copy of 63 cells, then a literal run of 59 cells of
        // value 21, cut at the row's end.
        Hand{"zeroBits", 560, 1, "", {cellsRow({{63, 4}, {7, 21}})}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(LdStrip, PiecesGiveTheRowsOfOneCall) {
  ldenc::CellImage cells = randomCells(2300, 10, 7, 3);
  for (uint32_t k = 0; k < cells.cellsPerRow(); ++k) cells.at(k, 4) = 3;
  std::vector<uint8_t> data = ldenc::encodeStrip(cells, 0, 10, opts(true, false, 300));
  Framed whole(2300, 10);
  std::vector<uint8_t> st = stateFor(2300);
  ASSERT_EQ(decodeWhole(st, whole, data).rc, 0u);
  for (uint32_t piece : {1u, 2u, 3u, 7u}) {
    Framed f(2300, 10);
    std::vector<uint8_t> ps = stateFor(2300);
    auto* ds = reinterpret_cast<LDDecodeState*>(ps.data());
    size_t at = 0;
    Result r;
    bool suspendedInside = false;
    for (uint32_t call = 0;; ++call) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(piece, data.size() - at));
      const uint32_t final = at + n == data.size() ? 1 : 0;
      r.rc = i_decodeLDStrip(nullptr, ds, f.base(), 32, 10, f.stride, data.data() + at, n, call > 0,
                             call > 0, final, &r.done, &r.usedUp, &r.percent, &r.consumed);
      if (r.rc != 7u) break;
      suspendedInside |= ds->resumePoint == kLDResumeCopyGroups ||
                         ds->resumePoint == kLDResumeLiteralGroups ||
                         ds->resumePoint == kLDResumeLiteralCells;
      ASSERT_EQ(r.consumed, n) << "a suspended call takes every byte";
      EXPECT_EQ(r.usedUp, 1u);
      at += r.consumed;
    }
    ASSERT_EQ(r.rc, 0u) << piece;
    EXPECT_EQ(r.done, 1u);
    EXPECT_TRUE(suspendedInside) << piece;
    EXPECT_EQ(f.words, whole.words) << piece;
  }
}

TEST(LdStrip, HugeCountsEndWithTheInput) {
  // A literal run of 257 + (2^28 - 1) cells and a copy of about 2^32 cells in a strip of a few
  // bytes: the strip completes from the bits there are.
  const std::string huge = "00000000010001 11111111 11111111 11111111 01111111 " + repeat("101", 4);
  const std::string copy = "0000000000001 " + repeat("11111111 ", 6) + "00000001";
  for (const std::string& bits : {huge, copy}) {
    Framed f(64, 300);
    std::vector<uint8_t> st = stateFor(64);
    Result r = decodeWhole(st, f, bitsOf(bits));
    EXPECT_EQ(r.rc, 0u);
    EXPECT_EQ(r.done, 1u);
    EXPECT_EQ(r.usedUp, 1u);
  }
}

// Past the end of a final strip every bit is 0: a literal run that goes on there fills the rest
// of the row at once, with the cells that zero bytes written out would decode to, and the rows
// after it follow from the same zero bits.
TEST(LdStrip, ARunPastTheInputReadsAsZeroBits) {
  const std::string run = "00000000010001 11111111 11111111 11111111 01111111 " + repeat("101", 4);
  const std::vector<uint8_t> cut = bitsOf(run);
  std::vector<uint8_t> padded = cut;
  padded.resize(cut.size() + 4096 * 20 / 8 * 2, 0);  // every bit the rows can take, as bytes
  Framed a(4096, 20), b(4096, 20);
  std::vector<uint8_t> sa = stateFor(4096), sb = stateFor(4096);
  ASSERT_EQ(decodeWhole(sa, a, cut).rc, 0u);
  ASSERT_EQ(decodeWhole(sb, b, padded).rc, 0u);
  EXPECT_EQ(a.words, b.words);
}

TEST(LdStrip, PadBitsAndPhases) {
  // Width 13: the last cell is all black but only 5 of its pixels are in the image.
  ldenc::CellImage cells(13, 9);
  for (uint32_t y = 0; y < 9; ++y) {
    cells.at(0, y) = 34;
    cells.at(1, y) = 3;
  }
  std::vector<uint8_t> data = ldenc::encodeStrip(cells, 0, 9);
  for (int32_t dstRow : {32, 35, 5, 0}) {
    Framed f(13, 9 + 40);
    std::vector<uint8_t> st = stateFor(13);
    Result r;
    r.rc = i_decodeLDStrip(nullptr, reinterpret_cast<LDDecodeState*>(st.data()), f.base(), dstRow,
                           9, f.stride, data.data(), static_cast<uint32_t>(data.size()), 0, 0, 1,
                           &r.done, &r.usedUp, &r.percent, &r.consumed);
    ASSERT_EQ(r.rc, 0u);
    const int32_t phase0 = ((dstRow - 32) % 8 + 8) % 8;
    for (uint32_t y = 0; y < 9; ++y) {
      const uint32_t row = static_cast<uint32_t>(dstRow) + y;  // buffer row
      const uint32_t w = f.words[row * f.stride / 4 + 1];
      // Cell 0 (value 34) draws AA or 55 by phase; cell 1 only its first 5 pixels.
      const uint32_t byte0 = (y + phase0) % 2 == 0 ? 0xAA : 0x55;
      EXPECT_EQ(w, byte0 << 24 | 0xF8u << 16) << "dstRow " << dstRow << " row " << y;
    }
  }
}

TEST(LdStrip, RefusedCalls) {
  uint32_t size = 0;
  EXPECT_EQ(i_getLDStateSize(nullptr, 63, &size), 2u);
  EXPECT_EQ(i_getLDStateSize(nullptr, 64, &size), 0u);
  EXPECT_EQ(size, 4u * 4 + 80);
  EXPECT_EQ(i_getLDStateSize(nullptr, 64 + 2480, &size), 0u);
  EXPECT_EQ(size, 4u * ((((2544 - 57) / 8 + 5) / 4) * 4) + 80);
  std::vector<uint8_t> buf(size);
  auto* ds = reinterpret_cast<LDDecodeState*>(buf.data());
  EXPECT_EQ(i_initLDState(nullptr, ds, 64 + 2480, size - 1), 2u);
  EXPECT_EQ(i_initLDState(nullptr, nullptr, 64 + 2480, size), 2u);
  EXPECT_EQ(i_initLDState(nullptr, ds, 40, size), 2u);
  ASSERT_EQ(i_initLDState(nullptr, ds, 64 + 2480, size), 0u);
  Framed f(2480, 2);
  const uint8_t data[2] = {0x0F, 0x0F};
  Result r;
  EXPECT_EQ(i_decodeLDStrip(nullptr, ds, nullptr, 32, 2, f.stride, data, 2, 0, 0, 1, &r.done,
                            &r.usedUp, &r.percent, &r.consumed),
            2u);
  EXPECT_EQ(i_decodeLDStrip(nullptr, ds, f.base(), 32, 2, f.stride, data, 2, 1, 0, 1, &r.done,
                            &r.usedUp, &r.percent, &r.consumed),
            2u)
      << "a continued strip that never started";
  EXPECT_EQ(i_decodeLDStrip(nullptr, ds, f.base(), 32, 2, f.stride, data, 2, 0, 1, 1, &r.done,
                            &r.usedUp, &r.percent, &r.consumed),
            2u)
      << "a continued stream that never started";
  EXPECT_EQ(i_decodeLDStrip(nullptr, ds, f.base(), 32, 2, f.stride, data, 1, 0, 0, 0, &r.done,
                            &r.usedUp, &r.percent, &r.consumed),
            7u);
  EXPECT_EQ(r.percent, 0u);
  EXPECT_EQ(i_decodeLDStrip(nullptr, ds, f.base(), 32, 2, f.stride, data + 1, 1, 1, 1, 1, &r.done,
                            &r.usedUp, &r.percent, &r.consumed),
            0u);
  EXPECT_EQ(r.done, 1u);
  // Encoder-side entry points: the record is laid out, writing is not provided.
  LDEncodeState enc[4];
  EXPECT_EQ(i_getLDEncStateSize(nullptr, 96, &size), 0u);
  EXPECT_EQ(size, 4u * 8 + 84);
  EXPECT_EQ(i_initLDEncState(nullptr, enc, 96, sizeof enc), 0u);
  EXPECT_EQ(enc[0].lineBOffset, 8u + 64);
  uint32_t written = 0;
  uint8_t out[4];
  EXPECT_EQ(i_flushLDEncoder(nullptr, enc, out, 4, &written), 6u);
  EXPECT_EQ(i_writeLDEOL(nullptr, nullptr, out, 4, &written), 2u);
}

}  // namespace
