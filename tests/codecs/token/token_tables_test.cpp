// The token codec's code tables held against their printed form, transcribed here as printed and
// parsed, never taken from the decoder: for every line of every table of the dictionaries and
// strips, its lowest and highest value (with its code and extra bits) and, for an escape line,
// counts of N from 0 up, each read through the table the decoder reads with.  The escape check
// comes first, so a line whose bits spell the escape is read as the escape.

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/token/token_codes.h"
#include "faxenc.h"

namespace {

// ---- the printed tables ----

const char kPrintedDeltas[] = R"(
| code | value |
|---|---|
| 0 | 0 |
| 10 | 1 |
| 110 | 2 |
| 1110 + 3 bits | 3 to 10 |
| 1111 + N | 10 + N (escape) |
)";

const char kPrintedSinglePageUses[] = R"(
| code | value |
|---|---|
| 100 | 0 |
| 0 | 1 |
| 101 | 2 |
| 110 + 5 bits | 3 to 34 |
| 111 + N | 35 + N (escape) |
)";

const char kPrintedMultiPageUses[] = R"(
| code | value |
|---|---|
| 0 | 2 |
| 100 | 3 |
| 1010 | 4 |
| 1011 + 1 bit | 5 to 6 |
| 1100 + 2 bits | 7 to 10 |
| 11110 + 2 bits | 11 to 14 |
| 1101 + 4 bits | 15 to 30 |
| 1110 + 6 bits | 31 to 94 |
| 11111 + N | 95 + N (escape) |
)";

const char kPrintedFirstS0[] = R"(
| code | values |
|---|---|
| 1110111110 + N | -2048 - N |
| 1010 + 10 bits | -2047 to -1024 |
| 1011 + 9 bits | -1023 to -512 |
| 1100 + 8 bits | -511 to -256 |
| 1101 + 7 bits | -255 to -128 |
| 11110 + 6 bits | -127 to -64 |
| 11111 + 5 bits | -63 to -32 |
| 1110 + 5 bits | -31 to 0 |
| 00 + 7 bits | 0 to 127 |
| 010 + 7 bits | 128 to 255 |
| 011 + 8 bits | 256 to 511 |
| 1000 + 9 bits | 512 to 1023 |
| 1001 + 10 bits | 1024 to 2047 |
| 1110111111 + N | 2048 + N |
)";

const char kPrintedFirstS1[] = R"(
| code | values |
|---|---|
| 1011111110 + N | -1024 - N |
| 000 + 9 bits | -1023 to -512 |
| 001 + 8 bits | -511 to -256 |
| 1010 + 7 bits | -255 to -128 |
| 11100 + 6 bits | -127 to -64 |
| 11101 + 5 bits | -63 to -32 |
| 1011 + 5 bits | -31 to 0 |
| 1100 + 5 bits | 0 to 31 |
| 11110 + 5 bits | 32 to 63 |
| 11111 + 6 bits | 64 to 127 |
| 1101 + 7 bits | 128 to 255 |
| 010 + 8 bits | 256 to 511 |
| 011 + 9 bits | 512 to 1023 |
| 100 + 10 bits | 1024 to 2047 |
| 1011111111 + N | 2048 + N |
)";

const char kPrintedDeltaS0[] = R"(
| code | values |
|---|---|
| 11111001110 + N | -15 - N |
| 1111100 + 3 bits | -14 to -7 |
| 111111110 + 1 bit | -7 to -6 |
| 11111110 + 1 bit | -5 to -4 |
| 111111111 | -3 |
| 1111101 | -2 |
| 1010 | -1 |
| 01 + 1 bit | 0 to 1 |
| 11010 | 2 |
| 111010 | 3 |
| 100 + 4 bits | 4 to 19 |
| 111011 + 1 bit | 20 to 21 |
| 1011 + 4 bits | 22 to 37 |
| 1100 + 5 bits | 38 to 69 |
| 11011 + 6 bits | 70 to 133 |
| 11100 + 7 bits | 134 to 261 |
| 111100 + 7 bits | 262 to 389 |
| 1111110 + 8 bits | 390 to 645 |
| 111101 + 10 bits | 646 to 1669 |
| 11111001111 + N | 1670 + N |
)";

const char kPrintedDeltaS1[] = R"(
| code | values |
|---|---|
| 11111001110 + N | -30 - N |
| 1111100 + 4 bits | -29 to -14 |
| 111111110 + 2 bits | -15 to -12 |
| 11111110 + 2 bits | -11 to -8 |
| 111111111 + 1 bit | -7 to -6 |
| 1111101 + 1 bit | -5 to -4 |
| 1010 + 1 bit | -3 to -2 |
| 010 + 1 bit | -1 to 0 |
| 011 + 1 bit | 1 to 2 |
| 11010 + 1 bit | 3 to 4 |
| 111010 + 1 bit | 5 to 6 |
| 100 + 5 bits | 7 to 38 |
| 111011 + 2 bits | 39 to 42 |
| 1011 + 5 bits | 43 to 74 |
| 1100 + 6 bits | 75 to 138 |
| 11011 + 7 bits | 139 to 266 |
| 11100 + 8 bits | 267 to 522 |
| 111100 + 8 bits | 523 to 778 |
| 1111110 + 9 bits | 779 to 1290 |
| 111101 + 11 bits | 1291 to 3338 |
| 11111001111 + N | 3339 + N |
)";

const char kPrintedDeltaS2[] = R"(
| code | values |
|---|---|
| 1101101110 + N | -20 - N |
| 110110 + 4 bits | -19 to -4 |
| 11111110 | -5 |
| 1111100 | -4 |
| 11000 | -3 |
| 01 + 2 bits | -2 to 1 |
| 11001 | 2 |
| 110111 | 3 |
| 1111101 | 4 |
| 11111111 | 5 |
| 10 + 6 bits | 6 to 69 |
| 11010 + 5 bits | 70 to 101 |
| 111000 + 5 bits | 102 to 133 |
| 111001 + 6 bits | 134 to 197 |
| 111010 + 7 bits | 198 to 325 |
| 111011 + 8 bits | 326 to 581 |
| 111100 + 9 bits | 582 to 1093 |
| 111101 + 10 bits | 1094 to 2117 |
| 1111110 + 11 bits | 2118 to 4165 |
| 1101101111 + N | 4166 + N |
)";

const char kPrintedDeltaT[] = R"(
| table 0 code | values | table 1 code | values | table 2 code | values |
|---|---|---|---|---|---|
| 0 | 1 | 0 | 1 | 0 | 1 |
| 10 + 1 bit | 2 to 3 | 10 | 2 | 100 | 2 |
| 1100 | 4 | 110 + 1 bit | 3 to 4 | 1100 | 3 |
| 1101 + 1 bit | 5 to 6 | 11100 | 5 | 11100 | 4 |
| 11100 + 1 bit | 7 to 8 | 11101 + 1 bit | 6 to 7 | 1101 + 1 bit | 5 to 6 |
| 11101 + 2 bits | 9 to 12 | 111100 + 1 bit | 8 to 9 | 101 + 3 bits | 7 to 14 |
| 111100 + 2 bits | 13 to 16 | 1111010 | 10 | 111010 + 1 bit | 14 to 15 |
| 1111010 + 2 bits | 17 to 20 | 1111011 + 1 bit | 11 to 12 | 111011 + 2 bits | 16 to 19 |
| 1111011 + 3 bits | 21 to 28 | 1111100 + 2 bits | 13 to 16 | 111100 + 3 bits | 20 to 27 |
| 1111100 + 4 bits | 29 to 44 | 1111101 + 3 bits | 17 to 24 | 111101 + 4 bits | 28 to 43 |
| 1111101 + 5 bits | 45 to 76 | 1111110 + 4 bits | 25 to 40 | 111110 + 5 bits | 44 to 75 |
| 1111110 + 6 bits | 77 to 140 | 11111110 + 5 bits | 41 to 72 | 111111 + 6 bits | 76 to 139 |
| 1111111 + N | 141 + N | 11111111 + N | 73 + N | 101111 + N | 140 + N |
)";

// ---- reading them ----

// A printed line: code, extra bits (escape lines: N follows) and the lowest and highest value.
struct Line {
  std::string code;
  int extra = 0;
  bool escape = false, lower = false;
  int64_t low = 0, high = 0;
};

Line lineOf(const std::string& code, const std::string& values) {
  static const std::regex codeForm(R"(([01]+)(?: \+ (\d+) bits?| \+ (N))?)");
  static const std::regex valueForm(R"((-?\d+)(?: to (-?\d+)| ([+-]) N(?: \(escape\))?)?)");
  std::smatch c, v;
  EXPECT_TRUE(std::regex_match(code, c, codeForm)) << code;
  EXPECT_TRUE(std::regex_match(values, v, valueForm)) << values;
  Line l;
  l.code = c[1];
  l.extra = c[2].matched ? std::stoi(c[2]) : 0;
  l.escape = c[3].matched;
  l.low = std::stoll(v[1]);
  l.high = v[2].matched ? std::stoll(v[2]) : l.low;
  l.lower = v[3].matched && v[3] == "-";
  EXPECT_EQ(l.escape, v[3].matched) << code << " | " << values;
  if (!l.escape) {
    EXPECT_EQ(l.high - l.low + 1, int64_t{1} << l.extra) << code;
  }
  return l;
}

// The tables of a printed text: one of two columns, three of six (the delta-T tables).
std::vector<std::vector<Line>> tablesOf(const char* text) {
  std::vector<std::vector<Line>> tables;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) {
    if (row.rfind("| ", 0) != 0 || row.find("code") != std::string::npos) continue;
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < row.size(); ++i) {
      if (row[i] != '|') {
        cell += row[i];
        continue;
      }
      cells.push_back(cell.substr(1, cell.size() - 2));
      cell.clear();
    }
    tables.resize(cells.size() / 2);
    for (size_t t = 0; t < tables.size(); ++t) {
      tables[t].push_back(lineOf(cells[2 * t], cells[2 * t + 1]));
    }
  }
  return tables;
}

// A prefix-coded integer, as the codec writes it.
std::string intBits(uint64_t v) {
  faxenc::BitWriter w;
  if (v < 128) {
    w.put(0, 1);
    w.put(static_cast<uint32_t>(v), 7);
  } else if (v < 1152) {
    w.put(2, 2);
    w.put(static_cast<uint32_t>(v - 128), 10);
  } else {
    w.put(3, 2);
    w.put(static_cast<uint32_t>(v), 15);
  }
  std::string s;
  const std::vector<uint8_t> bytes = w.bytes();
  for (size_t i = 0; i < w.bitLength(); ++i) s += ((bytes[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
  return s;
}

std::string binary(uint64_t v, int bits) {
  std::string s;
  for (int i = bits - 1; i >= 0; --i) s += ((v >> i) & 1) ? '1' : '0';
  return s;
}

// What the bits read as by the printed tables: the escape check first (all of the upper escape
// code, or all but its last bit when the table has escapes at both ends, that bit then telling
// upper from lower), then the lines.
int64_t expected(const std::vector<Line>& t, const std::string& bits) {
  const Line& up = t.back();
  if (up.escape) {
    const bool twoSided = t.front().escape;
    const std::string check = twoSided ? up.code.substr(0, up.code.size() - 1) : up.code;
    if (bits.rfind(check, 0) == 0) {
      const bool upper = !twoSided || bits[check.size()] == '1';
      const std::string rest = bits.substr(check.size() + (twoSided ? 1 : 0));
      uint64_t n = 0;
      if (rest[0] == '0') {
        n = std::stoull(rest.substr(1, 7), nullptr, 2);
      } else if (rest[1] == '0') {
        n = 128 + std::stoull(rest.substr(2, 10), nullptr, 2);
      } else {
        n = std::stoull(rest.substr(2, 15), nullptr, 2);
      }
      return upper ? up.low + static_cast<int64_t>(n) : t.front().low - static_cast<int64_t>(n);
    }
  }
  for (const Line& l : t) {
    if (l.escape || bits.rfind(l.code, 0) != 0) continue;
    return l.low +
           static_cast<int64_t>(
               l.extra == 0 ? 0 : std::stoull(bits.substr(l.code.size(), l.extra), nullptr, 2));
  }
  ADD_FAILURE() << "no printed line reads " << bits;
  return 0;
}

int64_t readThrough(const tc::TCTable& table, const std::string& text, uint32_t* rc) {
  faxenc::BitWriter w;
  w.bits(text);
  const std::vector<uint8_t> bytes = w.bytes();
  tc::TCBits bits(bytes.data(), static_cast<uint32_t>(bytes.size()));
  int64_t v = 0;
  *rc = tc::tcReadValue(bits, table, &v);
  return v;
}

struct Printed {
  const char* name;
  const char* text;
  size_t index;  // which table of the text
  const tc::TCTable& table;
};

TEST(TokenTables, EveryLineOfEveryTableReadsAsPrinted) {
  const Printed printed[] = {
      {"height and width deltas", kPrintedDeltas, 0, tc::kTCDeltaTable},
      {"single-page use counts", kPrintedSinglePageUses, 0, tc::kTCSinglePageUseTable},
      {"multi-page use counts", kPrintedMultiPageUses, 0, tc::kTCMultiPageUseTable},
      {"first-S 0", kPrintedFirstS0, 0, tc::kTCFirstSTables[0]},
      {"first-S 1", kPrintedFirstS1, 0, tc::kTCFirstSTables[1]},
      {"delta-S 0", kPrintedDeltaS0, 0, tc::kTCDeltaSTables[0]},
      {"delta-S 1", kPrintedDeltaS1, 0, tc::kTCDeltaSTables[1]},
      {"delta-S 2", kPrintedDeltaS2, 0, tc::kTCDeltaSTables[2]},
      {"delta-T 0", kPrintedDeltaT, 0, tc::kTCDeltaTTables[0]},
      {"delta-T 1", kPrintedDeltaT, 1, tc::kTCDeltaTTables[1]},
      {"delta-T 2", kPrintedDeltaT, 2, tc::kTCDeltaTTables[2]},
  };
  for (const Printed& p : printed) {
    const std::vector<Line> t = tablesOf(p.text).at(p.index);
    ASSERT_EQ(t.size(), p.table.count) << p.name;
    for (const Line& l : t) {
      // Followed by an N of 0, so that bits that spell the escape read as it.
      std::vector<std::string> samples;
      if (l.escape) {
        for (uint64_t n : {0, 1, 5, 127, 128, 1151, 1152, 32767}) {
          samples.push_back(l.code + intBits(n));
        }
      } else {
        samples.push_back(l.code + binary(0, l.extra) + intBits(0));
        samples.push_back(l.code + binary((uint64_t{1} << l.extra) - 1, l.extra) + intBits(0));
      }
      for (const std::string& bits : samples) {
        uint32_t rc = 1;
        const int64_t v = readThrough(p.table, bits, &rc);
        EXPECT_EQ(rc, 0u) << p.name << " " << bits;
        EXPECT_EQ(v, expected(t, bits)) << p.name << " " << bits;
      }
    }
  }
}

// The worked cases: the printed escape precedence in delta-T table 2, and the prefix-coded N of
// the two-sided first-S table 0.
TEST(TokenTables, TheEscapeComesFirst) {
  uint32_t rc = 1;
  EXPECT_EQ(readThrough(tc::kTCDeltaTTables[2],
                        "101"
                        "111"
                        "00000000",
                        &rc),
            140);
  EXPECT_EQ(readThrough(tc::kTCDeltaTTables[2],
                        "111010"
                        "0",
                        &rc),
            14);
  EXPECT_EQ(readThrough(tc::kTCFirstSTables[0], "1110111110" + intBits(300), &rc), -2348);
  EXPECT_EQ(readThrough(tc::kTCFirstSTables[0], "1110111111" + intBits(300), &rc), 2348);
  EXPECT_EQ(readThrough(tc::kTCDeltaTable, "1111" + intBits(0), &rc), 10);
  EXPECT_EQ(rc, 0u);
}

}  // namespace
