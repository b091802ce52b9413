// jb2enc.cpp: the test-side JBIG2 segment writer.

#include "jb2enc.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "jbig2/jb2.h"  // segment type numbers

namespace jb2enc {

namespace {

// Builds JBIG2 segments in memory as big-endian byte vectors, up to a whole text page paired with
// the bitmap it describes. The data functions each return the data part of a segment, and
// putSegment writes a header and appends that data to the caller's buffer. Huffman-coded data goes
// through a BitOut: putValue picks the table line for a value, and codesOf derives the codes from
// the prefix lengths. The symbol dictionary and text region writers pass each putValue result to a
// CodeCheck, so one uncodable value empties their output. textPage runs the whole chain.
void put32(Bytes& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}
void put16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

}  // namespace

// Appends to out, so segments written one after another into the same buffer form a stream. The
// fields are variable in size: the count, the referred-to numbers and the page number each have a
// short and a long form, chosen below.
void putSegment(Bytes& out, const Header& h, const Bytes& data) {
  put32(out, h.number);
  out.push_back(static_cast<uint8_t>((h.type & 0x3F) | (h.longPage ? 0x40 : 0)));
  const size_t n = h.referred.size();
  if (n <= 4 && !h.longForm) {
    // The short form packs the count into the top three bits, where the value 7 marks the long
    // form, so a count of 2 with retain set gives 0x41.
    out.push_back(static_cast<uint8_t>(n << 5 | (h.retain ? 1 : 0)));
  } else {
    put32(out, 0xE0000000u | static_cast<uint32_t>(n));
    // One retention bit for this segment plus one for each referred-to segment, rounded up to
    // bytes: 7 references need 1 byte, 8 need 2. Bit 0 of the first byte belongs to this segment;
    // the others stay 0.
    Bytes flags((n + 8) / 8, 0);
    if (h.retain) flags[0] |= 1;
    for (size_t b = 0; b < flags.size(); ++b) out.push_back(flags[b]);
  }
  // The size of a reference follows from this segment's own number, not from the number referred
  // to. A segment refers to lower numbers, so segment 256 can name at most 255, which still fits
  // one byte.
  const int width = h.number <= 256 ? 1 : h.number <= 65536 ? 2 : 4;
  for (uint32_t r : h.referred) {
    if (width == 1) {
      out.push_back(static_cast<uint8_t>(r));
    } else if (width == 2) {
      put16(out, r);
    } else {
      put32(out, r);
    }
  }
  if (h.longPage) {
    put32(out, h.page);
  } else {
    out.push_back(static_cast<uint8_t>(h.page));
  }
  // With unknownLength just the length field changes; the data is still appended in full.
  put32(out, h.unknownLength ? 0xFFFFFFFFu : static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

Bytes pageInfoData(const PageInfo& p) {
  Bytes d;
  put32(d, p.width);
  put32(d, p.height);
  put32(d, p.xRes);
  put32(d, p.yRes);
  // Bit 2 is the default pixel, bits 3 and 4 the default operator and bit 6 the permission for
  // regions to override it.
  d.push_back(static_cast<uint8_t>((p.defaultPixel & 1) << 2 | (p.defaultCombOp & 3) << 3 |
                                   (p.combOpOverridden ? 0x40 : 0)));
  // The top bit marks a striped page and the low 15 bits hold the maximum stripe height; an
  // unstriped page writes 0 and ignores maxStripe.
  put16(d, p.striped ? 0x8000u | (p.maxStripe & 0x7FFF) : 0);
  return d;
}

void putRegionInfo(Bytes& out, const Region& r) {
  put32(out, r.width);
  put32(out, r.height);
  put32(out, r.x);
  put32(out, r.y);
  out.push_back(r.combOp);
}

Bytes genericMmrData(const Bitmap& bitmap, const Region& r) {
  Bytes d;
  putRegionInfo(d, r);
  // The flags byte has just its MMR bit set. An MMR region carries no adaptive template pixels, so
  // the coded rows follow at once.
  d.push_back(1);  // MMR
  const Bytes coded = faxenc::encodeT6(bitmap, true);
  d.insert(d.end(), coded.begin(), coded.end());
  return d;
}

// Writes the low n bits of value, highest first, and writes nothing when n is 0. A new byte is
// added when a bit needs it, so bytes() never ends in an untouched byte.
void BitOut::put(uint32_t value, int n) {
  for (int i = n - 1; i >= 0; --i) {
    if (used_ == 8) {
      bytes_.push_back(0);
      used_ = 0;
    }
    if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> used_);
    ++used_;
  }
}

void BitOut::align() {
  // Marks the last byte as full without adding one, so a second call changes nothing. The next put
  // opens a fresh byte, which also lets a caller append raw bytes to bytes() after aligning and
  // then go on with put.
  used_ = 8;
}

namespace {

// Canonical codes of a table's lines (T.88 B.3), 0 for a line without a code.
std::vector<uint32_t> codesOf(const Table& t) {
  int count[33] = {};
  for (const Line& l : t.lines) ++count[l.preflen];
  // Lines without a code must not take up code space, or the codes of all longer lengths would
  // shift.
  count[0] = 0;
  uint32_t first[33] = {};
  // The first code of a length follows the last code of the length before, with a 0 bit added. For
  // prefix lengths 1, 2, 3, 3 the first codes are 0, 2 and 6, giving 0, 10, 110 and 111.
  for (int len = 1; len < 33; ++len) first[len] = (first[len - 1] + count[len - 1]) * 2;
  std::vector<uint32_t> codes;
  // Lines of equal length take consecutive codes in line order, so the order of a table's lines is
  // part of its meaning.
  for (const Line& l : t.lines) codes.push_back(l.preflen > 0 ? first[l.preflen]++ : 0);
  return codes;
}

// The high-level writers write only what their tables can code: a value that falls in a line
// without a code (PREFLEN 0), or in no line, refuses the whole segment (an empty result and a
// message), so that a test can ask for it and see the refusal.
struct CodeCheck {
  // Once false it stays false. The writers carry on after a failed value, and result() then drops
  // what they wrote.
  bool all = true;
  void operator()(bool coded) { all = all && coded; }
  Bytes result(Bytes data) const {
    if (all) return data;
    std::fprintf(stderr, "jb2enc: a value the table cannot code\n");
    return {};
  }
};

}  // namespace

Table standardTable(int index) {
  // T.88 Annex B, this encoder's own transcription: the ordinary lines, then the lower range,
  // upper range and OOB lines of the tables that have them (range lines: RANGELEN 32).
  struct Standard {
    bool low, high, oob;
    std::vector<Line> lines;
  };
  static const Standard kStandard[15] = {
      {false, true, false, {{1, 4, 0}, {2, 8, 16}, {3, 16, 272}, {3, 32, 65808}}},
      {false,
       true,
       true,
       {{1, 0, 0}, {2, 0, 1}, {3, 0, 2}, {4, 3, 3}, {5, 6, 11}, {6, 32, 75}, {6, 0, 0}}},
      {true,
       true,
       true,
       {{8, 8, -256},
        {1, 0, 0},
        {2, 0, 1},
        {3, 0, 2},
        {4, 3, 3},
        {5, 6, 11},
        {8, 32, -257},
        {7, 32, 75},
        {6, 0, 0}}},
      {false, true, false, {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 3, 4}, {5, 6, 12}, {5, 32, 76}}},
      {true,
       true,
       false,
       {{7, 8, -255},
        {1, 0, 1},
        {2, 0, 2},
        {3, 0, 3},
        {4, 3, 4},
        {5, 6, 12},
        {7, 32, -256},
        {6, 32, 76}}},
      {true,
       true,
       false,
       {{5, 10, -2048},
        {4, 9, -1024},
        {4, 8, -512},
        {4, 7, -256},
        {5, 6, -128},
        {5, 5, -64},
        {4, 5, -32},
        {2, 7, 0},
        {3, 7, 128},
        {3, 8, 256},
        {4, 9, 512},
        {4, 10, 1024},
        {6, 32, -2049},
        {6, 32, 2048}}},
      {true,
       true,
       false,
       {{4, 9, -1024},
        {3, 8, -512},
        {4, 7, -256},
        {5, 6, -128},
        {5, 5, -64},
        {4, 5, -32},
        {4, 5, 0},
        {5, 5, 32},
        {5, 6, 64},
        {4, 7, 128},
        {3, 8, 256},
        {3, 9, 512},
        {3, 10, 1024},
        {5, 32, -1025},
        {5, 32, 2048}}},
      {true, true, true, {{8, 3, -15}, {9, 1, -7},  {8, 1, -5},   {9, 0, -3},   {7, 0, -2},
                          {4, 0, -1},  {2, 1, 0},   {5, 0, 2},    {6, 0, 3},    {3, 4, 4},
                          {6, 1, 20},  {4, 4, 22},  {4, 5, 38},   {5, 6, 70},   {5, 7, 134},
                          {6, 7, 262}, {7, 8, 390}, {6, 10, 646}, {9, 32, -16}, {9, 32, 1670},
                          {2, 0, 0}}},
      {true, true, true, {{8, 4, -31},   {9, 2, -15}, {8, 2, -11}, {9, 1, -7},    {7, 1, -5},
                          {4, 1, -3},    {3, 1, -1},  {3, 1, 1},   {5, 1, 3},     {6, 1, 5},
                          {3, 5, 7},     {6, 2, 39},  {4, 5, 43},  {4, 6, 75},    {5, 7, 139},
                          {5, 8, 267},   {6, 8, 523}, {7, 9, 779}, {6, 11, 1291}, {9, 32, -32},
                          {9, 32, 3339}, {2, 0, 0}}},
      {true, true, true, {{7, 4, -21}, {8, 0, -5},    {7, 0, -4},    {5, 0, -3},   {2, 2, -2},
                          {5, 0, 2},   {6, 0, 3},     {7, 0, 4},     {8, 0, 5},    {2, 6, 6},
                          {5, 5, 70},  {6, 5, 102},   {6, 6, 134},   {6, 7, 198},  {6, 8, 326},
                          {6, 9, 582}, {6, 10, 1094}, {7, 11, 2118}, {8, 32, -22}, {8, 32, 4166},
                          {2, 0, 0}}},
      {false,
       true,
       false,
       {{1, 0, 1},
        {2, 1, 2},
        {4, 0, 4},
        {4, 1, 5},
        {5, 1, 7},
        {5, 2, 9},
        {6, 2, 13},
        {7, 2, 17},
        {7, 3, 21},
        {7, 4, 29},
        {7, 5, 45},
        {7, 6, 77},
        {7, 32, 141}}},
      {false,
       true,
       false,
       {{1, 0, 1},
        {2, 0, 2},
        {3, 1, 3},
        {5, 0, 5},
        {5, 1, 6},
        {6, 1, 8},
        {7, 0, 10},
        {7, 1, 11},
        {7, 2, 13},
        {7, 3, 17},
        {7, 4, 25},
        {8, 5, 41},
        {8, 32, 73}}},
      {false,
       true,
       false,
       {{1, 0, 1},
        {3, 0, 2},
        {4, 0, 3},
        {5, 0, 4},
        {4, 1, 5},
        {3, 3, 7},
        {6, 1, 15},
        {6, 2, 17},
        {6, 3, 21},
        {6, 4, 29},
        {6, 5, 45},
        {7, 6, 77},
        {7, 32, 141}}},
      {false, false, false, {{3, 0, -2}, {3, 0, -1}, {1, 0, 0}, {3, 0, 1}, {3, 0, 2}}},
      {true,
       true,
       false,
       {{7, 4, -24},
        {6, 2, -8},
        {5, 1, -4},
        {4, 0, -2},
        {3, 0, -1},
        {1, 0, 0},
        {3, 0, 1},
        {4, 0, 2},
        {5, 1, 3},
        {6, 2, 5},
        {7, 4, 9},
        {7, 32, -25},
        {7, 32, 25}}},
  };
  // The index is not checked and must lie in 1 to 15. The caller gets its own copy, with the flags
  // that tell putValue which trailing lines are special.
  const Standard& s = kStandard[index - 1];
  Table t;
  t.lines = s.lines;
  t.hasLow = s.low;
  t.hasHigh = s.high;
  t.hasOOB = s.oob;
  return t;
}

// Writes the prefix code of the line that holds value, then the offset within that line. With
// standard table 1, the value 20 falls in the line from 16 with 8 offset bits, so it writes 10 and
// then 4 in 8 bits. On failure nothing is written; with oob set, value is ignored.
bool putValue(BitOut& w, const Table& t, int64_t value, bool oob) {
  const std::vector<uint32_t> codes = codesOf(t);
  const size_t specials = size_t{t.hasLow} + t.hasHigh + t.hasOOB;
  const size_t ordinary = t.lines.size() - specials;
  // The special lines sit after the ordinary ones in the fixed order lower, upper, OOB, and an
  // absent one takes no place. The flags must match the lines, or an ordinary line would be taken
  // for a special one.
  size_t next = ordinary;
  const size_t low = t.hasLow ? next++ : SIZE_MAX;
  const size_t high = t.hasHigh ? next++ : SIZE_MAX;
  const size_t oobLine = t.hasOOB ? next : SIZE_MAX;
  auto emit = [&](size_t i, uint32_t bits, int n) {
    if (t.lines[i].preflen == 0) return false;
    w.put(codes[i], t.lines[i].preflen);
    if (n > 0) w.put(bits, n);
    return true;
  };
  if (oob) return oobLine != SIZE_MAX && emit(oobLine, 0, 0);
  for (size_t i = 0; i < ordinary; ++i) {
    const Line& l = t.lines[i];
    // The sum is done in 64 bits because a line's upper bound can pass the 32-bit range.
    if (value >= l.rangelow && value < l.rangelow + (int64_t{1} << l.rangelen)) {
      return emit(i, static_cast<uint32_t>(value - l.rangelow), l.rangelen);
    }
  }
  if (low != SIZE_MAX && value <= t.lines[low].rangelow) {
    // The lower range counts downwards from its start: in standard table 3 that line starts at
    // -257, so -260 is written as offset 3.
    return emit(low, static_cast<uint32_t>(t.lines[low].rangelow - value), 32);
  }
  if (high != SIZE_MAX && value >= t.lines[high].rangelow) {
    return emit(high, static_cast<uint32_t>(value - t.lines[high].rangelow), 32);
  }
  return false;
}

// Returns the coded table and, through table, the same lines in the form putValue takes, so data
// can be written with it at once. The ranges of the ordinary lines should add up to high - low,
// which is not checked here.
Bytes tablesSegmentData(const CustomTable& custom, Table* table) {
  int ps = 1, rs = 1;
  // Number of bits that hold v, at least 1: need(4) is 3 and need(0) is 1. The widest value sets
  // the field width for all prefix lengths, and likewise for all range lengths.
  auto need = [](int v) {
    int n = 1;
    while ((1 << n) <= v) ++n;
    return n;
  };
  for (const Line& l : custom.ordinary) {
    ps = std::max(ps, need(l.preflen));
    rs = std::max(rs, need(l.rangelen));
  }
  ps = std::max({ps, need(custom.lowPreflen), need(custom.highPreflen), need(custom.oobPreflen)});
  Bytes d;
  // Both widths are stored less one in three bits, so each must stay within 1 to 8. Widths of 3
  // and 3 without OOB give 0x24.
  d.push_back(static_cast<uint8_t>((custom.oob ? 1 : 0) | (ps - 1) << 1 | (rs - 1) << 4));
  put32(d, static_cast<uint32_t>(custom.low));
  put32(d, static_cast<uint32_t>(custom.high));
  BitOut w;
  Table t;
  // Each line starts where the one before ended, which is why the stream holds no start values and
  // the rangelow of the caller's lines is ignored.
  int64_t cur = custom.low;
  for (const Line& l : custom.ordinary) {
    w.put(static_cast<uint32_t>(l.preflen), ps);
    w.put(static_cast<uint32_t>(l.rangelen), rs);
    t.lines.push_back({l.preflen, l.rangelen, static_cast<int32_t>(cur)});
    cur += int64_t{1} << l.rangelen;
  }
  w.put(static_cast<uint32_t>(custom.lowPreflen), ps);
  w.put(static_cast<uint32_t>(custom.highPreflen), ps);
  if (custom.oob) w.put(static_cast<uint32_t>(custom.oobPreflen), ps);
  // The stream carries the lower and upper prefix lengths even when they are 0, but the Table
  // leaves such lines out. That does not disturb the other codes, since a line of length 0 gets
  // none.
  if (custom.lowPreflen != 0) {
    t.lines.push_back({custom.lowPreflen, 32, custom.low - 1});
    t.hasLow = true;
  }
  if (custom.highPreflen != 0) {
    t.lines.push_back({custom.highPreflen, 32, custom.high});
    t.hasHigh = true;
  }
  if (custom.oob) {
    t.lines.push_back({custom.oobPreflen, 0, 0});
    t.hasOOB = true;
  }
  d.insert(d.end(), w.bytes().begin(), w.bytes().end());
  if (table != nullptr) *table = t;
  return d;
}

// Each height class is written as a height difference, the width differences, an OOB, a bitmap
// size and one collective bitmap holding the class's symbols side by side. The export runs come
// last.
Bytes symbolDictionaryData(const std::vector<Symbol>& symbols, const SymDictOptions& o) {
  const Table dh = o.dhTable == 3 ? o.customDh : standardTable(o.dhTable == 0 ? 4 : 5);
  const Table dw = o.dwTable == 3 ? o.customDw : standardTable(o.dwTable == 0 ? 2 : 3);
  const Table bm = o.bmsizeTable == 1 ? o.customBmsize : standardTable(1);
  const Table runs = standardTable(1);
  std::vector<bool> flags = o.exportFlags;
  if (flags.empty()) {
    flags.assign(static_cast<size_t>(o.inputCount), false);
    flags.resize(flags.size() + symbols.size(), true);
  }
  uint32_t exported = 0;
  for (bool f : flags) exported += f ? 1 : 0;
  Bytes d;
  // Bit 0 selects Huffman coding; the table selectors follow at bits 2, 4 and 6.
  put16(d, 1u | static_cast<uint32_t>(o.dhTable) << 2 | static_cast<uint32_t>(o.dwTable) << 4 |
               static_cast<uint32_t>(o.bmsizeTable) << 6);
  put32(d, exported);
  put32(d, static_cast<uint32_t>(symbols.size()));
  CodeCheck must;
  BitOut w;
  int32_t height = 0;
  for (size_t i = 0; i < symbols.size();) {
    size_t end = i;
    while (end < symbols.size() && symbols[end].bitmap.height == symbols[i].bitmap.height) ++end;
    // Standard table 4 starts at 1, so with it the heights must rise from class to class; a fall
    // in height refuses the dictionary.
    must(putValue(w, dh, symbols[i].bitmap.height - height));
    height = symbols[i].bitmap.height;
    int32_t width = 0, total = 0;
    for (size_t k = i; k < end; ++k) {
      // The width difference restarts from 0 in each class. Standard table 2 has no negative
      // values, so with it the widths within a class must not decrease.
      must(putValue(w, dw, symbols[k].bitmap.width - width));
      width = symbols[k].bitmap.width;
      total += width;
    }
    // OOB in place of a width difference ends the class, so a custom width table needs an OOB line
    // with a code.
    must(putValue(w, dw, 0, true));
    Bitmap collective(total, height);
    int32_t x = 0;
    for (size_t k = i; k < end; ++k) {
      const Bitmap& b = symbols[k].bitmap;
      for (int32_t yy = 0; yy < b.height; ++yy) {
        for (int32_t xx = 0; xx < b.width; ++xx) collective.at(x + xx, yy) = b.at(xx, yy);
      }
      x += b.width;
    }
    Bytes body;
    if (o.mmr) {
      body = faxenc::encodeT6(collective, true);
    } else {
      for (int32_t yy = 0; yy < height; ++yy) {
        for (int32_t b = 0; b < (total + 7) / 8; ++b) {
          uint8_t v = 0;
          // The last byte of a row may be partly used: a total width of 14 gives 2 bytes with 2
          // padding bits.
          for (int32_t bit = 0; bit < 8 && b * 8 + bit < total; ++bit) {
            if (collective.at(b * 8 + bit, yy)) v |= static_cast<uint8_t>(0x80 >> bit);
          }
          body.push_back(v);
        }
      }
    }
    // Size 0 announces an uncompressed bitmap, whose length follows from its width and height; an
    // MMR bitmap states its length in bytes.
    must(putValue(w, bm, o.mmr ? static_cast<int64_t>(body.size()) : 0));
    // The bitmap starts on a byte boundary, and since it is whole bytes the next class can go on
    // with put straight after it.
    w.align();
    w.bytes().insert(w.bytes().end(), body.begin(), body.end());
    i = end;
  }
  // Export runs over the input and new symbols, starting with a run of symbols not exported.
  bool current = false;
  // The runs alternate between not exported and exported. Three new symbols and no input symbols
  // give the runs 0 and 3; the leading 0 is needed to reach the exported state.
  size_t k = 0;
  while (k < flags.size()) {
    size_t run = 0;
    while (k + run < flags.size() && flags[k + run] == current) ++run;
    must(putValue(w, runs, static_cast<int64_t>(run)));
    k += run;
    current = !current;
  }
  d.insert(d.end(), w.bytes().begin(), w.bytes().end());
  return must.result(std::move(d));
}

// Turns top-left positions into the coordinates of the reference corner, groups them into strips
// and writes the differences a decoder adds up again. Each id must be a valid index into symbols,
// in the order in which the decoder will number them.
Bytes textRegionData(const Region& r, const std::vector<Placed>& placed,
                     const std::vector<Bitmap>& symbols, const TextOptions& o) {
  const Table fs = o.fsTable == 3 ? o.customFs : standardTable(o.fsTable == 0 ? 6 : 7);
  const Table ds = o.dsTable == 3 ? o.customDs : standardTable(8 + o.dsTable);
  const Table dt = o.dtTable == 3 ? o.customDt : standardTable(11 + o.dtTable);
  Bytes d;
  putRegionInfo(d, r);
  // A negative offset is kept as five-bit two's complement, so -1 becomes 31.
  const uint32_t dsBits = static_cast<uint32_t>(o.dsOffset & 0x1F);
  put16(d, 1u | static_cast<uint32_t>(o.logStrips) << 2 | static_cast<uint32_t>(o.refCorner) << 4 |
               (o.transposed ? 0x40u : 0) | static_cast<uint32_t>(o.combOp) << 7 |
               static_cast<uint32_t>(o.defPixel) << 9 | dsBits << 10);
  put16(d, static_cast<uint32_t>(o.fsTable) | static_cast<uint32_t>(o.dsTable) << 2 |
               static_cast<uint32_t>(o.dtTable) << 4);
  put32(d, static_cast<uint32_t>(placed.size()));
  CodeCheck must;
  BitOut w;
  // Symbol ID table: every run code 6 bits long, then equal code lengths for all symbols
  // (the first one as a length, the rest by run code 32 where it fits).
  for (int i = 0; i < 35; ++i) w.put(6, 4);
  // The smallest length that gives each symbol a code, at least 1: 60 symbols need 6 bits. With 35
  // run codes all 6 bits long, the canonical code of a run code is its own number, so the loop
  // below writes those numbers directly.
  int32_t len = 1;
  while ((size_t{1} << len) < symbols.size()) ++len;
  size_t done = 0;
  while (done < symbols.size()) {
    const size_t left = symbols.size() - done;
    // Run code 32 repeats the previous length 3 to 6 times, so it needs a length before it and at
    // least 3 symbols left. Ten symbols are written as one length, a repeat of 6 and a repeat of
    // 3.
    if (done > 0 && left >= 3) {
      const size_t repeat = std::min<size_t>(left, 6);
      w.put(32, 6);
      w.put(static_cast<uint32_t>(repeat - 3), 2);
      done += repeat;
    } else {
      w.put(static_cast<uint32_t>(len), 6);
      ++done;
    }
  }
  w.align();
  const bool right = o.refCorner == 2 || o.refCorner == 3;
  const bool bottom = o.refCorner == 0 || o.refCorner == 2;
  const int64_t strips = int64_t{1} << o.logStrips;
  struct Coded {
    int64_t strip, t, s;
    int32_t id;
  };
  std::vector<Coded> coded;
  for (const Placed& p : placed) {
    const int64_t wi = symbols[static_cast<size_t>(p.id)].width;
    const int64_t hi = symbols[static_cast<size_t>(p.id)].height;
    // S runs along the text and T across it; transposing swaps which of x and y feeds each. A
    // right or bottom corner lies on the symbol's last column or row, hence the - 1.
    int64_t si, ti;
    if (!o.transposed) {
      si = right ? p.x + wi - 1 : p.x;
      ti = bottom ? p.y + hi - 1 : p.y;
    } else {
      ti = right ? p.x + wi - 1 : p.x;
      si = bottom ? p.y + hi - 1 : p.y;
    }
    // Rounds down to a multiple of the strip height for negative T as well, so the remainder is
    // never negative. With strips of 4, T 5 gives strip 4 and remainder 1, and T -1 gives strip -4
    // and remainder 3.
    const int64_t strip = (ti >= 0 ? ti / strips : -((-ti + strips - 1) / strips)) * strips;
    coded.push_back({strip, ti - strip, si, p.id});
  }
  // Strips must go out in ascending order because their differences are coded. Within a strip the
  // stable sort keeps the caller's order, so S may step backwards there.
  std::stable_sort(coded.begin(), coded.end(),
                   [](const Coded& a, const Coded& b) { return a.strip < b.strip; });
  // The decoder negates this first value and scales it by the strip height, which is why stripT
  // starts at -strips. The standard tables here start at 1, so strip 0 is then reached with a
  // codable difference of 1, while a strip above the page is refused.
  must(putValue(w, dt, 1));
  int64_t stripT = -strips;
  int64_t firstS = 0;
  for (size_t i = 0; i < coded.size();) {
    const int64_t strip = coded[i].strip;
    must(putValue(w, dt, (strip - stripT) / strips));
    stripT = strip;
    int64_t curS = 0;
    bool first = true;
    for (; i < coded.size() && coded[i].strip == strip; ++i, first = false) {
      const Coded& c = coded[i];
      const int64_t wi = symbols[static_cast<size_t>(c.id)].width;
      const int64_t hi = symbols[static_cast<size_t>(c.id)].height;
      // For a corner on the far side along S, the decoder adds the symbol's extent less one before
      // placing it, so that amount is taken off the coded value.
      const int64_t adjust = !o.transposed ? (right ? wi - 1 : 0) : (bottom ? hi - 1 : 0);
      if (first) {
        // The first S of a strip is relative to the first S of the strip before, not to where that
        // strip ended.
        must(putValue(w, fs, c.s - adjust - firstS));
        firstS = c.s - adjust;
      } else {
        // The decoder adds dsOffset to each later difference, so it is taken off here.
        must(putValue(w, ds, c.s - adjust - curS - o.dsOffset));
      }
      if (o.logStrips != 0) w.put(static_cast<uint32_t>(c.t), o.logStrips);
      // All symbol codes have the same length, so the canonical code of a symbol is its id.
      w.put(static_cast<uint32_t>(c.id), len);
      // After each instance curS is the symbol's far edge, whichever corner is used. A symbol 9
      // wide at x 2 leaves curS at 10, so one at x 12 is coded as 2 before the offset.
      curS = c.s;
      if (!o.transposed && !right) curS = c.s + wi - 1;
      if (o.transposed && !bottom) curS = c.s + hi - 1;
    }
    must(putValue(w, ds, 0, true));
  }
  d.insert(d.end(), w.bytes().begin(), w.bytes().end());
  return must.result(std::move(d));
}

// The same options give the same page, since all choices come from one generator seeded by o.seed.
// At least one symbol is needed when there are instances, because next() divides by the number of
// glyphs.
TextPage textPage(const TextPageOptions& o) {
  uint32_t state = o.seed * 2654435761u + 1;
  auto next = [&state](uint32_t n) {
    state = state * 1664525u + 1013904223u;
    // The lowest bits of such a generator repeat after short periods, so they are dropped before
    // the remainder is taken.
    return (state >> 8) % n;
  };
  // Glyph-like symbols 6 to 24 pixels wide and 8 to 30 high: a few strokes each.
  std::vector<Symbol> symbols;
  for (int i = 0; i < o.symbols; ++i) {
    const auto w = static_cast<int32_t>(6 + next(19));
    const auto h = static_cast<int32_t>(8 + next(23));
    Bitmap b(w, h);
    for (int stroke = 0; stroke < 3; ++stroke) {
      const bool vertical = next(2) == 0;
      const auto at = static_cast<int32_t>(next(static_cast<uint32_t>(vertical ? w : h)));
      for (int32_t k = 0; k < (vertical ? h : w); ++k) {
        if (vertical) {
          b.at(at, k) = 1;
        } else {
          b.at(k, at) = 1;
        }
      }
    }
    symbols.push_back({b});
  }
  // The default dictionary tables can code neither a falling height nor a falling width within a
  // height class. Sorting comes before glyphs is filled, so the ids below match the dictionary's
  // order.
  std::stable_sort(symbols.begin(), symbols.end(), [](const Symbol& a, const Symbol& b) {
    if (a.bitmap.height != b.bitmap.height) return a.bitmap.height < b.bitmap.height;
    return a.bitmap.width < b.bitmap.width;
  });
  std::vector<Bitmap> glyphs;
  for (const Symbol& sym : symbols) glyphs.push_back(sym.bitmap);
  TextPage out;
  SymDictOptions dict;
  dict.mmr = o.mmr;
  putSegment(out.dictionary, header(0, kJb2SymbolDictionary, true),
             symbolDictionaryData(symbols, dict));
  PageInfo info;
  info.width = static_cast<uint32_t>(o.width);
  info.height = static_cast<uint32_t>(o.height);
  putSegment(out.page, header(1, kJb2PageInformation), pageInfoData(info));
  // Lines of text: instances left to right along baselines 40 pixels apart.
  std::vector<Placed> placed;
  out.expected = Bitmap(o.width, o.height);
  int32_t x = 0, line = 0;
  for (int i = 0; i < o.instances; ++i) {
    const auto id = static_cast<int32_t>(next(static_cast<uint32_t>(glyphs.size())));
    const Bitmap& g = glyphs[static_cast<size_t>(id)];
    if (x + g.width >= o.width) {
      x = 0;
      ++line;
    }
    const int32_t y = (line * 40) % std::max(1, o.height - 32);
    placed.push_back({id, x, y});
    for (int32_t yy = 0; yy < g.height && y + yy < o.height; ++yy) {
      for (int32_t xx = 0; xx < g.width && x + xx < o.width; ++xx) {
        // Setting black pixels without clearing any matches the region's default OR operator, so
        // the reordering into strips cannot change the expected image.
        if (g.at(xx, yy)) out.expected.at(x + xx, y + yy) = 1;
      }
    }
    x += g.width + static_cast<int32_t>(next(4));
  }
  TextOptions text;
  // Strips are 4 rows high, so each instance carries 2 bits for its row within the strip.
  text.logStrips = 2;
  putSegment(out.page, header(2, kJb2ImmediateTextRegion, false, {0}),
             textRegionData({info.width, info.height, 0, 0, 0}, placed, glyphs, text));
  putSegment(out.page, header(3, kJb2EndOfPage), {});
  return out;
}

}  // namespace jb2enc
