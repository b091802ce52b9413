// The fifteen standard Huffman tables (T.88 Annex B) held against a transcription made here:
// the codes are assigned from the transcribed prefix lengths by the rule of T.88 B.3, and every
// line's lowest and highest value (32-bit range lines: offsets 0 and 5; the OOB line) is coded
// with them and read back through the decoder's own table.  Two lines swapped, a range length
// or a low end changed in the decoder's tables each read as another value here.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "jb2enc.h"
#include "jbig2/jb2.h"
#include "tests/jbig2/support/page_decoders.h"

namespace {

// Each table: its lines as PREFLEN/RANGELEN/RANGELOW, the lower range line marked "lower", the
// upper one "upper" (both with a 32-bit range) and the OOB line "oob" with its PREFLEN.
const char* const kTablesAsPrinted[15] = {
    "1/4/0 2/8/16 3/16/272 upper 3/65808",
    "1/0/0 2/0/1 3/0/2 4/3/3 5/6/11 upper 6/75 oob 6",
    "8/8/-256 1/0/0 2/0/1 3/0/2 4/3/3 5/6/11 lower 8/-257 upper 7/75 oob 6",
    "1/0/1 2/0/2 3/0/3 4/3/4 5/6/12 upper 5/76",
    "7/8/-255 1/0/1 2/0/2 3/0/3 4/3/4 5/6/12 lower 7/-256 upper 6/76",
    "5/10/-2048 4/9/-1024 4/8/-512 4/7/-256 5/6/-128 5/5/-64 4/5/-32 2/7/0 3/7/128 3/8/256 "
    "4/9/512 4/10/1024 lower 6/-2049 upper 6/2048",
    "4/9/-1024 3/8/-512 4/7/-256 5/6/-128 5/5/-64 4/5/-32 4/5/0 5/5/32 5/6/64 4/7/128 3/8/256 "
    "3/9/512 3/10/1024 lower 5/-1025 upper 5/2048",
    "8/3/-15 9/1/-7 8/1/-5 9/0/-3 7/0/-2 4/0/-1 2/1/0 5/0/2 6/0/3 3/4/4 6/1/20 4/4/22 4/5/38 "
    "5/6/70 5/7/134 6/7/262 7/8/390 6/10/646 lower 9/-16 upper 9/1670 oob 2",
    "8/4/-31 9/2/-15 8/2/-11 9/1/-7 7/1/-5 4/1/-3 3/1/-1 3/1/1 5/1/3 6/1/5 3/5/7 6/2/39 4/5/43 "
    "4/6/75 5/7/139 5/8/267 6/8/523 7/9/779 6/11/1291 lower 9/-32 upper 9/3339 oob 2",
    "7/4/-21 8/0/-5 7/0/-4 5/0/-3 2/2/-2 5/0/2 6/0/3 7/0/4 8/0/5 2/6/6 5/5/70 6/5/102 6/6/134 "
    "6/7/198 6/8/326 6/9/582 6/10/1094 7/11/2118 lower 8/-22 upper 8/4166 oob 2",
    "1/0/1 2/1/2 4/0/4 4/1/5 5/1/7 5/2/9 6/2/13 7/2/17 7/3/21 7/4/29 7/5/45 7/6/77 upper 7/141",
    "1/0/1 2/0/2 3/1/3 5/0/5 5/1/6 6/1/8 7/0/10 7/1/11 7/2/13 7/3/17 7/4/25 8/5/41 upper 8/73",
    "1/0/1 3/0/2 4/0/3 5/0/4 4/1/5 3/3/7 6/1/15 6/2/17 6/3/21 6/4/29 6/5/45 7/6/77 upper 7/141",
    "3/0/-2 3/0/-1 1/0/0 3/0/1 3/0/2",
    "7/4/-24 6/2/-8 5/1/-4 4/0/-2 3/0/-1 1/0/0 3/0/1 4/0/2 5/1/3 6/2/5 7/4/9 lower 7/-25 "
    "upper 7/25",
};

enum class Kind { kOrdinary, kLower, kUpper, kOob };

struct Line {
  Kind kind = Kind::kOrdinary;
  int preflen = 0, rangelen = 0;
  int64_t rangelow = 0;
  uint32_t code = 0;
};

std::vector<Line> parse(const char* text) {
  std::vector<Line> lines;
  std::istringstream in(text);
  Kind next = Kind::kOrdinary;
  for (std::string word; in >> word;) {
    if (word == "lower" || word == "upper" || word == "oob") {
      next = word == "lower" ? Kind::kLower : word == "upper" ? Kind::kUpper : Kind::kOob;
      continue;
    }
    Line l;
    l.kind = next;
    std::istringstream fields(word);
    std::string a, b, c;
    std::getline(fields, a, '/');
    std::getline(fields, b, '/');
    std::getline(fields, c, '/');
    l.preflen = std::stoi(a);
    if (next == Kind::kOrdinary) {
      l.rangelen = std::stoi(b);
      l.rangelow = std::stoll(c);
    } else if (next != Kind::kOob) {
      l.rangelen = 32;
      l.rangelow = std::stoll(b);
    }
    lines.push_back(l);
  }
  // T.88 B.3: the first code of each length follows the codes of the shorter lengths; within a
  // length the lines take their codes in order.
  int count[33] = {};
  for (const Line& l : lines) ++count[l.preflen];
  count[0] = 0;
  uint32_t first[33] = {};
  for (int len = 1; len < 33; ++len) first[len] = (first[len - 1] + count[len - 1]) * 2;
  for (Line& l : lines) l.code = first[l.preflen]++;
  return lines;
}

struct Sample {
  std::string bits;
  int64_t value;
  bool oob;
};

std::string binary(uint64_t v, int bits) {
  std::string s;
  for (int i = bits - 1; i >= 0; --i) s += ((v >> i) & 1) ? '1' : '0';
  return s;
}

std::vector<Sample> samplesOf(const Line& l) {
  const std::string code = binary(l.code, l.preflen);
  switch (l.kind) {
    case Kind::kOob:
      return {{code, 0, true}};
    case Kind::kLower:
      return {{code + binary(0, 32), l.rangelow, false},
              {code + binary(5, 32), l.rangelow - 5, false}};
    case Kind::kUpper:
      return {{code + binary(0, 32), l.rangelow, false},
              {code + binary(5, 32), l.rangelow + 5, false}};
    default: {
      const uint64_t last = (uint64_t{1} << l.rangelen) - 1;
      return {{code + binary(0, l.rangelen), l.rangelow, false},
              {code + binary(last, l.rangelen), l.rangelow + static_cast<int64_t>(last), false}};
    }
  }
}

// The bits read through a decoder of standard table n: its value, or OOB.
Sample decode(int n, const std::string& text) {
  VekState* state = jb2test::newState(nullptr);
  jb2enc::BitOut w;
  for (char c : text) w.put(c == '1', 1);
  w.put(0, 32);  // room behind the code for the reader's loads
  std::vector<uint8_t> bytes = w.bytes();
  DataSource source{bytes.data(), static_cast<uint32_t>(bytes.size()), 0, nullptr, 0, state};
  JBitFile* bits = nullptr;
  IntDecoder* d = nullptr;
  Sample out{text, 0, false};
  EXPECT_EQ(jbfNewFromSource(&source, &bits), kJb2Ok);
  EXPECT_EQ(jb2NewIntDecoder(1, jb2StandardTable(n), bits, nullptr, nullptr, state, &d), kJb2Ok);
  uint8_t oob = 0;
  int32_t v = 0;
  EXPECT_EQ(jb2DecodeInt(d, &oob, &v), kJb2Ok) << "B." << n << " " << text;
  out.value = v;
  out.oob = oob != 0;
  jb2FreeIntDecoder(d);
  jbfCloseSource(bits);
  VekState_destroy(&state);
  return out;
}

TEST(StandardHuffmanTables, EveryLineReadsAsTranscribed) {
  for (int n = 1; n <= 15; ++n) {
    const std::vector<Line> lines = parse(kTablesAsPrinted[n - 1]);
    ASSERT_EQ(lines.size(), jb2StandardTable(n)->lineCount) << "B." << n;
    for (const Line& l : lines) {
      for (const Sample& s : samplesOf(l)) {
        const Sample got = decode(n, s.bits);
        EXPECT_EQ(got.oob, s.oob) << "B." << n << " " << s.bits;
        if (!s.oob) {
          EXPECT_EQ(got.value, static_cast<int32_t>(s.value)) << "B." << n << " " << s.bits;
        }
      }
    }
  }
}

// The test encoder's own tables agree with the transcription line by line.
TEST(StandardHuffmanTables, TheTestEncoderCarriesTheSameLines) {
  for (int n = 1; n <= 15; ++n) {
    const std::vector<Line> lines = parse(kTablesAsPrinted[n - 1]);
    const jb2enc::Table t = jb2enc::standardTable(n);
    ASSERT_EQ(t.lines.size(), lines.size()) << "B." << n;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(t.lines[i].preflen, lines[i].preflen) << "B." << n << " line " << i;
      if (lines[i].kind != Kind::kOob) {
        EXPECT_EQ(t.lines[i].rangelen, lines[i].rangelen) << "B." << n << " line " << i;
        EXPECT_EQ(t.lines[i].rangelow, lines[i].rangelow) << "B." << n << " line " << i;
      }
    }
    auto has = [&](Kind k) {
      for (const Line& l : lines) {
        if (l.kind == k) return true;
      }
      return false;
    };
    EXPECT_EQ(t.hasLow, has(Kind::kLower)) << "B." << n;
    EXPECT_EQ(t.hasHigh, has(Kind::kUpper)) << "B." << n;
    EXPECT_EQ(t.hasOOB, has(Kind::kOob)) << "B." << n;
  }
}

// A value that falls in a line without a code (PREFLEN 0) cannot be written: the test encoder
// refuses the segment with an empty result instead of writing a wrong stream or stopping.
TEST(StandardHuffmanTables, TheTestEncoderRefusesAValueWithoutACode) {
  jb2enc::Table heights;  // height deltas 1 and 2 have no code, 3 has
  heights.lines = {{0, 1, 1}, {1, 0, 3}, {1, 32, 4}};
  heights.hasHigh = true;
  jb2enc::SymDictOptions o;
  o.dhTable = 3;
  o.customDh = heights;
  jb2enc::Symbol symbol;
  symbol.bitmap = jb2enc::Bitmap(4, 1);
  EXPECT_TRUE(jb2enc::symbolDictionaryData({symbol}, o).empty());
  symbol.bitmap = jb2enc::Bitmap(4, 3);
  EXPECT_FALSE(jb2enc::symbolDictionaryData({symbol}, o).empty());
  jb2enc::BitOut w;
  EXPECT_FALSE(jb2enc::putValue(w, heights, 2));
  EXPECT_TRUE(jb2enc::putValue(w, heights, 3));
}

}  // namespace
