// The LD tables held against their printed form: the 47 fill patterns and the three code sets,
// transcribed here as printed and parsed, never taken from the decoder.  Every cell value is
// drawn at every phase from its code; every copy-run and literal-run code, the relative copy
// ends over a change list worked out here, and the extra-bit and group-coded lengths each
// decode to the cells the printed meaning names.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/ld/ld.h"
#include "faxenc.h"

namespace {

// ---- the printed tables ----

const char kPrintedPatterns[] = R"(
| 0 | 57 EA AD D6 6B D5 AE D5 |
| 1 | 5F EB BE D7 7E F5 BB EE |
| 2 | EF F7 BF FD 7F FB FE DF |
| 3 | FF FF FF FF FF FF FF FF |
| 4 | 00 00 00 00 00 00 00 00 |
| 5 | 10 08 40 02 80 04 01 20 |
| 6 | A0 14 41 28 81 0A 44 11 |
| 7 | A8 15 52 29 94 2A 51 2A |
| 8 | C0 C0 C0 C0 C0 C0 C0 C0 |
| 9 | 60 60 18 18 60 60 18 18 |
| 10 | 06 06 0C 0C 06 06 0C 0C |
| 11 | 03 03 03 03 03 03 03 03 |
| 12 | E0 E0 E0 E0 E0 E0 E0 E0 |
| 13 | 70 70 38 38 70 70 38 38 |
| 14 | 1C 1C 0E 0E 1C 1C 0E 0E |
| 15 | 07 07 07 07 07 07 07 07 |
| 16 | C4 D0 C2 C8 C1 C4 D0 C1 |
| 17 | 68 62 98 19 34 B0 1A 31 |
| 18 | 8C 0D 46 16 2C 8C 26 16 |
| 19 | 83 0B 43 13 83 0B 43 13 |
| 20 | F0 F0 F0 F0 F0 F0 F0 F0 |
| 21 | 78 78 3C 3C 78 78 3C 3C |
| 22 | 1E 1E 0F 0F 1E 1E 0F 0F |
| 23 | E8 E2 E4 E1 E8 E2 E4 E1 |
| 24 | 74 71 B8 3A 72 74 3A B8 |
| 25 | 9C 1D 8E 2E 5C 9C 4E 8E |
| 26 | 87 17 47 27 87 17 47 27 |
| 27 | D4 C9 D1 CA D2 C5 D1 CA |
| 28 | 6A 65 5A 99 35 B2 59 9A |
| 29 | AC 2D A6 56 4D AC 56 96 |
| 30 | A3 53 8B 2B A3 53 93 4B |
| 31 | CC CC 33 33 CC CC 33 33 |
| 32 | 6C 6C 36 36 66 6C 36 36 |
| 33 | C3 C3 C3 C3 C3 C3 C3 C3 |
| 34 | AA 55 AA 55 AA 55 AA 55 |
| 35 | 1F 1F 1F 1F 1F 1F 1F 1F |
| 36 | 8F C7 8F C7 8F C7 8F C7 |
| 37 | E3 F1 E3 F1 E3 F1 E3 F1 |
| 38 | F8 F8 F8 F8 F8 F8 F8 F8 |
| 39 | 3B 2F 3D 37 3E 3B 2F 3E |
| 40 | 97 9D 67 E6 CB 4F E5 CE |
| 41 | 73 F2 D9 E9 D3 73 D9 E9 |
| 42 | 7C F4 BC EC 7C F4 BC EC |
| 43 | 3F 3F 3F 3F 3F 3F 3F 3F |
| 44 | 60 60 18 18 60 60 18 18 |
| 45 | F3 F3 F9 F9 F3 F3 F9 F9 |
| 46 | FC FC FC FC FC FC FC FC |
)";

const char kPrintedCopyCodes[] = R"(
| 000111 | 0 | 10 | 1 | 0011 | 2 | 00101 | 3 |
| 001000 | 4 | 001001 | 5 | 0001000 | 6 | 0001001 | 7 |
| 0001010 | 8 | 0001011 | 9 | 0001100 | 10 | 00001011 | 11 |
| 00001100 | 12 | 00001101 | 13 | 00001110 | 14 | 000001011 | 15 |
| 000001100 | 16 | 000001101 | 17 | 000001110 | 18 | 000001111 | 19 |
| 000010000 | 20 | 000010001 | 21 | 000010010 | 22 | 000010011 | 23 |
| 000010100 | 24 | 0000001011 | 25 | 0000001100 | 26 | 0000001101 | 27 |
| 0000001110 | 28 | 0000001111 | 29 | 0000010000 | 30 | 0000010001 | 31 |
| 0000010010 | 32 | 0000010011 | 33 | 0000010100 | 34 | 0000010101 | 35 |
| 00000000110 | 36 | 00000000111 | 37 | 00000001000 | 38 | 00000001001 | 39 |
| 00000001010 | 40 | 00000001011 | 41 | 00000001100 | 42 | 00000001101 | 43 |
| 00000001110 | 44 | 00000001111 | 45 | 00000010000 | 46 | 00000010001 | 47 |
| 00000010010 | 48 | 00000010011 | 49 | 00000010100 | 50 | 00000010101 | 51 |
| 000000000001 | 52 | 000000000010 | 53 | 000000000011 | 54 | 000000000100 | 55 |
| 000000000101 | 56 | 000000000110 | 57 | 000000000111 | 58 | 000000001000 | 59 |
| 000000001001 | 60 | 000000001010 | 61 | 000000001011 | 62 | 0000000000000 | 63 |
| 0001101 | 64 + 6 bits | 000010101 | 128 + 7 bits | 0000000000001 | 256 + groups | 00001111 | to the end of the row |
| 011 | to b1 | 11 | to b1 + 1 | 0100 | to b1 + 2 | 0101 | to b2 + 1 |
)";

const char kPrintedLiteralCodes[] = R"(
| 1 | 1 | 010 | 2 | 011 | 3 | 0010 | 4 |
| 0011 | 5 | 00011 | 6 | 000100 | 7 | 000101 | 8 |
| 0000100 | 9 | 0000101 | 10 | 0000110 | 11 | 00000101 | 12 |
| 00000110 | 13 | 00000111 | 14 | 000000110 | 15 | 000000111 | 16 |
| 000001000 | 17 | 0000000111 | 18 | 0000001000 | 19 | 0000001001 | 20 |
| 0000001010 | 21 | 00000001001 | 22 | 00000001010 | 23 | 00000001011 | 24 |
| 00000001100 | 25 | 00000001101 | 26 | 000000001001 | 27 | 000000001010 | 28 |
| 000000001011 | 29 | 000000001100 | 30 | 000000001101 | 31 | 000000001110 | 32 |
| 000000001111 | 33 | 000000010000 | 34 | 000000010001 | 35 | 0000000001001 | 36 |
| 0000000001010 | 37 | 0000000001011 | 38 | 0000000001100 | 39 | 0000000001101 | 40 |
| 0000000001110 | 41 | 0000000001111 | 42 | 0000000010000 | 43 | 0000000010001 | 44 |
| 00000000000011 | 45 | 00000000000100 | 46 | 00000000000101 | 47 | 00000000000110 | 48 |
| 00000000000111 | 49 | 00000000001000 | 50 | 00000000001001 | 51 | 00000000001010 | 52 |
| 00000000001011 | 53 | 00000000001100 | 54 | 00000000001101 | 55 | 00000000001110 | 56 |
| 00000000001111 | 57 | 00000000010000 | 58 | 000000000000000 | 59 | 000000000000001 | 60 |
| 000000000000010 | 61 | 000000000000011 | 62 | 000000000000100 | 63 | 000000000000101 | 64 |
| 0000001011 | 65 + 6 bits | 000001001 | 129 + 7 bits | 00000000010001 | 257 + groups | 0000111 | to the end of the row |
)";

const char kPrintedCellCodes[] = R"(
| 01001 | 0 | 0110 | 1 | 100 | 2 | 101 | 3 |
| 110 | 4 | 0111 | 5 | 111 | 6 | 01010 | 7 |
| 0000110 | 8 | 0000111 | 9 | 00000001 | 10 | 0001000 | 11 |
| 0001001 | 12 | 00000010 | 13 | 00000011 | 14 | 0001010 | 15 |
| 0001011 | 16 | 001101 | 17 | 001110 | 18 | 00000100 | 19 |
| 00000101 | 20 | 000000000 | 21 | 0001100 | 22 | 00000110 | 23 |
| 00000111 | 24 | 00001000 | 25 | 00001001 | 26 | 0001101 | 27 |
| 001111 | 28 | 0001110 | 29 | 0001111 | 30 | 01011 | 31 |
| 0010000 | 32 | 000000001 | 33 | 0010001 | 34 | 0010010 | 35 |
| 00001010 | 36 | 00001011 | 37 | 0010011 | 38 | 0010100 | 39 |
| 010000 | 40 | 0010101 | 41 | 0010110 | 42 | 0010111 | 43 |
| 010001 | 44 | 0011000 | 45 | 0011001 | 46 |  |  |
)";

// The cells of a table row: "| a | b | c |" gives a, b, c.
std::vector<std::string> cellsOf(const std::string& line) {
  std::vector<std::string> out;
  std::string cell;
  for (size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '|') {
      const size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
      out.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  return out;
}

std::vector<std::vector<std::string>> rowsOf(const char* text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '|') rows.push_back(cellsOf(line));
  }
  return rows;
}

// Byte y of pattern v.
std::vector<std::vector<uint8_t>> parsePatterns() {
  std::vector<std::vector<uint8_t>> patterns;
  for (const auto& row : rowsOf(kPrintedPatterns)) {
    EXPECT_EQ(std::stoi(row[0]), static_cast<int>(patterns.size()));
    std::istringstream bytes(row[1]);
    std::vector<uint8_t> p;
    for (std::string b; bytes >> b;) p.push_back(static_cast<uint8_t>(std::stoi(b, nullptr, 16)));
    EXPECT_EQ(p.size(), 8u);
    patterns.push_back(p);
  }
  return patterns;
}

const std::vector<std::vector<uint8_t>>& printedPatterns() {
  static const auto patterns = parsePatterns();
  return patterns;
}

// A code set as (code, meaning) pairs in printed order.
std::vector<std::pair<std::string, std::string>> printedCodes(const char* text) {
  std::vector<std::pair<std::string, std::string>> codes;
  for (const auto& row : rowsOf(text)) {
    for (size_t i = 0; i + 1 < row.size(); i += 2) {
      if (!row[i].empty()) codes.emplace_back(row[i], row[i + 1]);
    }
  }
  return codes;
}

// The code whose printed meaning is exactly meaning.
std::string codeMeaning(const char* table, const std::string& meaning) {
  static std::map<const char*, std::map<std::string, std::string>> byMeaning;
  auto& codes = byMeaning[table];
  if (codes.empty()) {
    for (const auto& [code, m] : printedCodes(table)) codes[m] = code;
  }
  const auto it = codes.find(meaning);
  if (it != codes.end()) return it->second;
  ADD_FAILURE() << "no code means " << meaning;
  return "";
}

// ---- a strip written from the printed codes ----

class Stream {
 public:
  void code(const std::string& bits) { w_.bits(bits); }
  void copy(const std::string& meaning) { w_.bits(codeMeaning(kPrintedCopyCodes, meaning)); }
  void literal(const std::string& meaning) { w_.bits(codeMeaning(kPrintedLiteralCodes, meaning)); }
  void cell(int value) { w_.bits(codeMeaning(kPrintedCellCodes, std::to_string(value))); }
  void put(uint32_t value, int bits) { w_.put(value, bits); }
  // A group-coded number: 7 value bits a group, least significant first, bit 7 set while more
  // follow.
  void groups(uint32_t n) {
    do {
      const uint32_t g = n & 0x7f;
      n >>= 7;
      w_.put((n != 0 ? 0x80u : 0u) | g, 8);
    } while (n != 0);
  }
  // The rest of the row at once: literal cells of one value, or a copy.
  void literalToEnd(int value, uint32_t cells) {
    literal("to the end of the row");
    for (uint32_t k = 0; k < cells; ++k) cell(value);
  }
  std::vector<uint8_t> bytes() const { return w_.bytes(); }

 private:
  faxenc::BitWriter w_;
};

// Decodes a strip of rows rows of cells cells into buffer row 32 on (phase 0 first) and gives
// each row's bytes, one per cell.
std::vector<std::vector<uint8_t>> decode(const std::vector<uint8_t>& data, uint32_t cells,
                                         uint32_t rows) {
  const uint32_t width = 8 * cells, stride = (width + 64 + 31) / 32 * 4;
  std::vector<uint32_t> words((rows + 64) * stride / 4, 0);
  uint32_t size = 0;
  EXPECT_EQ(i_getLDStateSize(nullptr, static_cast<int32_t>(width + 64), &size), 0u);
  std::vector<uint8_t> st(size);
  auto* ds = reinterpret_cast<LDDecodeState*>(st.data());
  EXPECT_EQ(i_initLDState(nullptr, ds, static_cast<int32_t>(width + 64), size), 0u);
  uint32_t done = 0, usedUp = 0, percent = 0, consumed = 0;
  EXPECT_EQ(i_decodeLDStrip(nullptr, ds, reinterpret_cast<uint8_t*>(words.data()), 32, rows, stride,
                            data.data(), static_cast<uint32_t>(data.size()), 0, 0, 1, &done,
                            &usedUp, &percent, &consumed),
            0u);
  EXPECT_EQ(done, 1u);
  std::vector<std::vector<uint8_t>> out(rows, std::vector<uint8_t>(cells));
  for (uint32_t y = 0; y < rows; ++y) {
    for (uint32_t k = 0; k < cells; ++k) {
      const uint32_t w = words[(y + 32) * stride / 4 + 1 + k / 4];
      out[y][k] = static_cast<uint8_t>(w >> (24 - 8 * (k % 4)));
    }
  }
  return out;
}

TEST(LdTables, ThePrintedTablesAreWhole) {
  const auto& patterns = printedPatterns();
  ASSERT_EQ(patterns.size(), 47u);
  EXPECT_EQ(patterns[3], std::vector<uint8_t>(8, 0xFF));  // all black
  EXPECT_EQ(patterns[4], std::vector<uint8_t>(8, 0x00));  // all white
  EXPECT_EQ(patterns[9], patterns[44]);                   // printed alike
  EXPECT_EQ(printedCodes(kPrintedCopyCodes).size(), 72u);
  EXPECT_EQ(printedCodes(kPrintedLiteralCodes).size(), 68u);
  EXPECT_EQ(printedCodes(kPrintedCellCodes).size(), 47u);
}

// Every row starts with a copy run.  Row 0 holds every value once, coded as literal cells; rows 1
// to 7 copy it to the end of the row, so each value is drawn at the eight phases.
TEST(LdTables, EveryCellValueDrawsItsPatternAtEveryPhase) {
  const auto& patterns = printedPatterns();
  Stream s;
  s.copy("0");
  s.literal("to the end of the row");
  for (int v = 0; v < 47; ++v) s.cell(v);
  for (int y = 1; y < 8; ++y) s.copy("to the end of the row");
  const auto rows = decode(s.bytes(), 47, 8);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t v = 0; v < 47; ++v) {
      EXPECT_EQ(rows[y][v], patterns[v][y]) << "value " << v << " phase " << y;
    }
  }
}

// The cells a row of cells drawn at phase 1 shows for value v: the pattern bytes.
std::vector<uint8_t> drawn(const std::vector<int>& values) {
  const auto& patterns = printedPatterns();
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(patterns[v][1]);
  return out;
}

// Row 0 is value 1 throughout; row 1 copies n cells and codes the rest as value 2.
TEST(LdTables, EveryCopyLengthCopiesThatManyCells) {
  constexpr uint32_t kCells = 700;
  struct Length {
    std::string meaning;
    uint32_t n, extra;
    int extraBits;  // -1: group-coded
  };
  std::vector<Length> lengths;
  for (uint32_t n = 0; n < 64; ++n) lengths.push_back({std::to_string(n), n, 0, 0});
  lengths.push_back({"64 + 6 bits", 64 + 45, 45, 6});
  lengths.push_back({"128 + 7 bits", 128 + 100, 100, 7});
  lengths.push_back({"256 + groups", 256 + 300, 300, -1});
  for (const Length& l : lengths) {
    Stream s;
    s.copy("0");  // row 0: no cell from the white rows above
    s.literalToEnd(1, kCells);
    s.copy(l.meaning);
    if (l.extraBits > 0) s.put(l.extra, l.extraBits);
    if (l.extraBits < 0) s.groups(l.extra);
    s.literalToEnd(2, kCells - l.n);
    const auto rows = decode(s.bytes(), kCells, 2);
    std::vector<int> want(kCells, 2);
    for (uint32_t k = 0; k < l.n; ++k) want[k] = 1;
    ASSERT_EQ(rows[1], drawn(want)) << "copy code for " << l.meaning;
  }
}

// Row 0 is value 1, row 1 differs from it at cells 10 to 19 and 30 to 39, so row 2's change
// list (row 0 against row 1) is 9, 29, then cells - 1 for the sentinels, cells, cells: from
// position 0, b1 is 9 and b2 is 29.  Each relative copy ends where its meaning says.
TEST(LdTables, RelativeCopiesEndAtTheChangesOfTheRowsAbove) {
  constexpr uint32_t kCells = 64;
  const struct {
    const char* meaning;
    uint32_t end;
  } ends[] = {{"to b1", 9}, {"to b1 + 1", 10}, {"to b1 + 2", 11}, {"to b2 + 1", 30}};
  for (const auto& e : ends) {
    Stream s;
    s.copy("0");  // row 0: no cell from the white rows above
    s.literalToEnd(1, kCells);
    s.copy("10");  // row 1: cells 0 to 9 of row 0, then values 2 and 1 in turn
    s.literal("10");
    for (int k = 0; k < 10; ++k) s.cell(2);
    s.copy("10");
    s.literal("10");
    for (int k = 0; k < 10; ++k) s.cell(2);
    s.copy("to the end of the row");
    s.copy(e.meaning);  // row 2
    s.literalToEnd(5, kCells - e.end);
    const auto rows = decode(s.bytes(), kCells, 3);
    std::vector<int> row1(kCells, 1), want(kCells, 5);
    for (uint32_t k = 10; k < 20; ++k) row1[k] = 2;
    for (uint32_t k = 30; k < 40; ++k) row1[k] = 2;
    for (uint32_t k = 0; k < e.end; ++k) want[k] = row1[k];
    const auto& patterns = printedPatterns();
    std::vector<uint8_t> wantBytes;
    for (int v : want) wantBytes.push_back(patterns[v][2]);
    EXPECT_EQ(rows[2], wantBytes) << e.meaning;
  }
}

// Row 0 codes n literal cells of value 6 and copies the rest from the white rows above it.
TEST(LdTables, EveryLiteralCountCodesThatManyCells) {
  constexpr uint32_t kCells = 700;
  struct Count {
    std::string meaning;
    uint32_t n, extra;
    int extraBits;
  };
  std::vector<Count> counts;
  for (uint32_t n = 1; n <= 64; ++n) counts.push_back({std::to_string(n), n, 0, 0});
  counts.push_back({"65 + 6 bits", 65 + 33, 33, 6});
  counts.push_back({"129 + 7 bits", 129 + 99, 99, 7});
  counts.push_back({"257 + groups", 257 + 200, 200, -1});
  const auto& patterns = printedPatterns();
  for (const Count& c : counts) {
    Stream s;
    s.copy("0");
    s.literal(c.meaning);
    if (c.extraBits > 0) s.put(c.extra, c.extraBits);
    if (c.extraBits < 0) s.groups(c.extra);
    for (uint32_t k = 0; k < c.n; ++k) s.cell(6);
    s.copy("to the end of the row");
    const auto rows = decode(s.bytes(), kCells, 1);
    std::vector<uint8_t> want(kCells, patterns[4][0]);
    for (uint32_t k = 0; k < c.n; ++k) want[k] = patterns[6][0];
    ASSERT_EQ(rows[0], want) << "literal code for " << c.meaning;
  }
}

}  // namespace
