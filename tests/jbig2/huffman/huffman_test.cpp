// Huffman tables, the integer and symbol ID decoders, and tables segments.

#include <gtest/gtest.h>

#include <cstdlib>

#include "jb2enc.h"
#include "jbig2/jb2.h"
#include "tests/jbig2/support/page_decoders.h"

namespace {

// A bit reader over bits given as text.
struct Bits {
  std::vector<std::string> reports;
  VekState* state = jb2test::newState(&reports);
  std::vector<uint8_t> bytes;
  DataSource source{};
  JBitFile* bits = nullptr;

  explicit Bits(const std::string& text) {
    jb2enc::BitOut w;
    for (char c : text) {
      if (c == '0' || c == '1') w.put(c == '1', 1);
    }
    bytes = w.bytes();
    source = DataSource{bytes.data(), static_cast<uint32_t>(bytes.size()), 0, nullptr, 0, state};
    jbfNewFromSource(&source, &bits);
  }
  ~Bits() {
    jbfCloseSource(bits);
    VekState_destroy(&state);
  }
  uint64_t bitsUsed() const {
    return (bits->cursor - bytes.data()) * 8 - static_cast<uint64_t>(bits->bitCount);
  }
};

TEST(StandardTables, IntegersWithRangeLinesAndOob) {
  struct Case {
    int table;
    const char* bits;
    int32_t value;
    bool oob;
    uint64_t used;
  };
  const Case cases[] = {
      {1, "0 0101", 5, false, 5},
      {1, "10 00000011", 19, false, 10},
      {1, "111 00000000000000000000000000000101", 65813, false, 35},
      {3, "11111111 00000000000000000000000000000011", -260, false, 40},
      {3, "111110", 0, true, 6},
      {2, "111111", 0, true, 6},
      {2, "1110 101", 8, false, 7},
      {5, "1111110 00000000", -255, false, 15},
      {6, "00 0000011", 3, false, 9},
      {8, "01", 0, true, 2},
      {8, "00 1", 1, false, 3},
      {11, "0", 1, false, 1},
      {14, "0", 0, false, 1},
      {15, "1111101 0000", 9, false, 11},
  };
  for (const Case& c : cases) {
    Bits b(c.bits);
    IntDecoder* d = nullptr;
    ASSERT_EQ(jb2NewIntDecoder(1, jb2StandardTable(c.table), b.bits, nullptr, nullptr, b.state, &d),
              kJb2Ok);
    uint8_t oob = 0;
    int32_t v = -1;
    EXPECT_EQ(jb2DecodeInt(d, &oob, &v), kJb2Ok) << c.table << " " << c.bits;
    EXPECT_EQ(v, c.value) << c.table << " " << c.bits;
    EXPECT_EQ(oob != 0, c.oob) << c.table << " " << c.bits;
    EXPECT_EQ(b.bitsUsed(), c.used) << c.table << " " << c.bits;
    jb2FreeIntDecoder(d);
  }
}

TEST(StandardTables, EveryTableIsACompletePrefixCode) {
  // Every standard table's codes fill the code space: sum of 2^-PREFLEN is 1.
  for (int t = 1; t <= kJb2StandardTables; ++t) {
    const HuffTable* table = jb2StandardTable(t);
    double kraft = 0;
    for (uint32_t i = 0; i < table->lineCount; ++i) {
      if (table->lines[i].PREFLEN != 0) kraft += 1.0 / (1u << table->lines[i].PREFLEN);
    }
    EXPECT_DOUBLE_EQ(kraft, 1.0) << "table B." << t;
  }
}

// Codes and lookup of a table over lines (the lookup freed with jb2FreeHuffLookup).
int32_t build(HuffTable* t, HuffLine* lines, uint32_t n, VekState* state) {
  int32_t rc = jb2AssignHuffCodes(t, lines, n, state);
  if (rc == kJb2Ok) rc = jb2BuildHuffLookup(t, state);
  return rc;
}

TEST(BuiltTables, CodesPrefixRulesAndLookahead) {
  VekState* state = jb2test::newState(nullptr);
  HuffLine lines[4] = {{0, 0, 1, 0}, {0, 0, 2, 0}, {0, 0, 3, 0}, {0, 0, 3, 0}};
  HuffTable t{};
  ASSERT_EQ(build(&t, lines, 4, state), kJb2Ok);
  EXPECT_EQ(lines[0].code, 0u);
  EXPECT_EQ(lines[1].code, 2u);
  EXPECT_EQ(lines[2].code, 6u);
  EXPECT_EQ(lines[3].code, 7u);
  jb2FreeHuffLookup(&t, state);
  EXPECT_EQ(t.lookupBuilt, 0);
  // More codes of a length than the code space holds are refused.
  HuffLine four[4] = {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 2, 0}};
  EXPECT_EQ(build(&t, four, 4, state), kJb2BadParam);
  EXPECT_EQ(build(&t, four, 3, state), kJb2BadParam);
  VekState_destroy(&state);
  {
    // Shortest code 2 bits, a 12-bit code found through the byte look-ahead.
    HuffLine l[3] = {{0, 0, 2, 0}, {0, 0, 12, 0}, {0, 0, 12, 0}};
    Bits b("0100 0000 0001 1");
    HuffTable h{};
    ASSERT_EQ(build(&h, l, 3, b.state), kJb2Ok);
    uint32_t index = 9;
    ASSERT_EQ(jb2HuffDecode(&h, b.bits, &index), kJb2Ok);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(b.bitsUsed(), 12u);
    jb2FreeHuffLookup(&h, b.state);
  }
  {
    // A bit string that matches no line is corrupt data, not a success without a value.
    HuffLine l[1] = {{0, 0, 1, 0}};
    Bits b("1111 1111 1111 1111 1111 1111 1111 1111");
    HuffTable h{};
    ASSERT_EQ(build(&h, l, 1, b.state), kJb2Ok);
    uint32_t index = 0;
    EXPECT_EQ(jb2HuffDecode(&h, b.bits, &index), kJb2Corrupt);
    HuffTable empty{};
    ASSERT_EQ(build(&empty, l, 0, b.state), kJb2Ok);
    EXPECT_EQ(jb2HuffDecode(&empty, b.bits, &index), kJb2Corrupt);
    jb2FreeHuffLookup(&h, b.state);
    jb2FreeHuffLookup(&empty, b.state);
  }
  {
    // Near the end of the data (no byte to peek) decoding goes on bit by bit.
    HuffLine l[2] = {{0, 0, 1, 0}, {0, 0, 5, 0}};
    Bits b("1000 0000");
    HuffTable h{};
    ASSERT_EQ(build(&h, l, 2, b.state), kJb2Ok);
    uint32_t index = 0;
    ASSERT_EQ(jb2HuffDecode(&h, b.bits, &index), kJb2Ok);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(b.bitsUsed(), 5u);
    jb2FreeHuffLookup(&h, b.state);
  }
}

TEST(SymbolIds, HuffmanIdsAndCeilLog2) {
  Jb2Symbol sym[3] = {};
  const Jb2Symbol* symbols[3] = {&sym[0], &sym[1], &sym[2]};
  const uint8_t lengths[3] = {1, 2, 2};
  Bits b("0 10 11");
  SymbolIDDecoder* d = nullptr;
  ASSERT_EQ(jb2NewHuffSymbolIDDecoder(symbols, 3, b.bits, lengths, b.state, &d), kJb2Ok);
  for (const Jb2Symbol* want : {&sym[0], &sym[1], &sym[2]}) {
    const Jb2Symbol* got = nullptr;
    ASSERT_EQ(jb2DecodeSymbolID(d, &got), kJb2Ok);
    EXPECT_EQ(got, want);
  }
  jb2FreeSymbolIDDecoder(d);
  const int32_t want[] = {0, 0, 1, 2, 2, 3};
  for (int32_t n = 0; n < 6; ++n) EXPECT_EQ(jb2CeilLog2(n), want[n]) << n;
}

TEST(TablesSegment, LinesRangesAndBounds) {
  std::vector<std::string> reports;
  auto decode = [&](const std::vector<uint8_t>& data, Jb2Segment* seg) {
    VekState* state = jb2test::newState(&reports);
    Jb2File* file = nullptr;
    jb2NewFile(nullptr, nullptr, state, &file);
    DataSource src{data.data(), static_cast<uint32_t>(data.size()), 0, nullptr, 0, state};
    *seg = Jb2Segment{};
    seg->type = kJb2Tables;
    seg->dataLength = static_cast<uint32_t>(data.size());
    const int32_t rc = jb2DecodeSegment(file, &src, seg, nullptr);
    jb2FreeSegment(seg, state);
    jb2FreeFile(file);
    VekState_destroy(&state);
    return rc;
  };
  Jb2Segment seg{};
  jb2enc::CustomTable table;
  table.low = 0;
  table.high = 0;
  // HTLOW = HTHIGH: no ordinary lines; no range lines and no OOB: no lines at all.
  EXPECT_EQ(decode(jb2enc::tablesSegmentData(table, nullptr), &seg), kJb2Ok);
  // PREFLEN 31 and more, or RANGELEN above 32, are refused.
  std::vector<uint8_t> bad = {0x7E, 0, 0, 0, 0, 0, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(decode(bad, &seg), kJb2Corrupt);
  // A range that asks for more lines than the data holds fails without a huge allocation.
  std::vector<uint8_t> wide = {0x00, 0x80, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0x55};
  EXPECT_NE(decode(wide, &seg), kJb2Ok);
}

// A table made at run time owns its lookup block; jb2FreeHuffTables releases the lookup, the
// line array and the record, all through the state.
int64_t gLiveBlocks = 0;
TEST(BuiltTables, FreeingATableReleasesEveryBlock) {
  const VekMemFuncs counted{
      [](uint32_t n) -> void* { return ++gLiveBlocks, std::malloc(n ? n : 1); },
      [](void* p) { --gLiveBlocks, std::free(p); },
      [](uint32_t c, uint32_t n) -> void* {
        return ++gLiveBlocks, std::calloc(c ? c : 1, n ? n : 1);
      },
      [](void* p, uint32_t n) { return std::realloc(p, n ? n : 1); }};
  VekState* state = nullptr;
  ASSERT_EQ(VekState_create(&state, &counted, nullptr, nullptr, nullptr, 0, 0), kJb2Ok);
  const int64_t before = gLiveBlocks;
  auto* table = static_cast<HuffTable*>(state->calloc(1, sizeof(HuffTable)));
  auto* lines = static_cast<HuffLine*>(state->malloc(3 * sizeof(HuffLine)));
  lines[0] = {0, 0, 1, 0};
  lines[1] = {0, 1, 2, 0};
  lines[2] = {0, 2, 2, 0};
  ASSERT_EQ(jb2AssignHuffCodes(table, lines, 3, state), kJb2Ok);
  EXPECT_EQ(table->lookupBuilt, 0);
  ASSERT_EQ(jb2BuildHuffLookup(table, state), kJb2Ok);
  const uint32_t* lookup = table->order;
  ASSERT_EQ(jb2BuildHuffLookup(table, state), kJb2Ok);  // built already: nothing new
  EXPECT_EQ(table->order, lookup);
  EXPECT_EQ(gLiveBlocks, before + 3);
  jb2FreeHuffTables(table, state);
  EXPECT_EQ(gLiveBlocks, before);
  VekState_destroy(&state);
}

}  // namespace
