// huffman_tables.cpp: Huffman tables, their canonical codes, decoding, and the tables segment.
//
// A table is a list of lines (PREFLEN, RANGELEN, RANGELOW): the ordinary lines, then the
// lower range, upper range and OOB lines that exist.  Codes are assigned canonically (T.88
// B.3): by length, and within a length in line order.  The fifteen standard tables B.1 to
// B.15 are built at compile time by the same code that builds tables at run time, their lookup
// included; a table built at run time has its lookup allocated through the state.
//
//   jb2StandardHuffTables, jb2AssignHuffCodes, jb2BuildHuffLookup, jb2FreeHuffLookup,
//   jb2FreeHuffTables, jb2HuffDecode, jb2DecodeHuffTable, jb2FreeHuffTableSegment
//
// Notes
//   1. Lengths that do not form a prefix code (more codes of a length than the shorter ones
//      leave room for, three 1-bit codes for example) are refused, not numbered on.
//   2. A bit string that matches no line within 31 bits is corrupt data (kJb2Corrupt), never a
//      success without a line.
//   3. A tables segment's PREFLEN must be at most 31 and its RANGELEN at most 32; its ordinary
//      lines are counted in 64 bits from HTLOW up to HTHIGH, so the range walk cannot wrap.

#include <cstring>

#include "jbig2/jb2.h"

namespace {

struct LineSpec {
  uint8_t preflen;
  uint8_t rangelen;
  int32_t rangelow;
};

// Code assignment (T.88 B.3): the canonical codes by length, within a length in line order.
constexpr bool assignCodes(HuffTable& t, HuffLine* lines, uint32_t n) {
  uint32_t count[kHuffMaxLength] = {};
  for (uint32_t i = 0; i < n; ++i) {
    if (lines[i].PREFLEN >= kHuffMaxLength) return false;
    ++count[lines[i].PREFLEN];
  }
  count[0] = 0;
  uint64_t first[kHuffMaxLength] = {};
  uint32_t offset[kHuffMaxLength] = {};
  for (int32_t len = 1; len < kHuffMaxLength; ++len) {
    first[len] = (first[len - 1] + count[len - 1]) * 2;
    if (count[len] != 0 && first[len] + count[len] > (uint64_t{1} << len)) return false;
    offset[len] = offset[len - 1] + count[len - 1];
  }
  uint64_t next[kHuffMaxLength] = {};
  for (int32_t len = 0; len < kHuffMaxLength; ++len) next[len] = first[len];
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t len = lines[i].PREFLEN;
    lines[i].code = len == 0 ? 0 : static_cast<uint32_t>(next[len]++);
  }
  t.minLength = kHuffMaxLength - 1;
  for (int32_t len = kHuffMaxLength - 1; len >= 1; --len) {
    if (count[len] != 0) t.minLength = static_cast<uint32_t>(len);
  }
  for (int32_t len = 0; len < kHuffMaxLength; ++len) {
    // Lengths past a complete code get no lines; their first code is never compared.
    t.firstCode[len] = static_cast<uint32_t>(first[len]);
    t.lengthCount[len] = count[len];
    t.offset[len] = offset[len];
  }
  t.lineCount = n;
  t.lookupBuilt = 0;
  return true;
}

// The lookup: the lines by length, then code, so that a code's line is found by position.
constexpr void orderLines(HuffTable& t, const HuffLine* lines, uint32_t* order) {
  for (uint32_t i = 0; i < t.lineCount; ++i) {
    const HuffLine& l = lines[i];
    if (l.PREFLEN != 0) order[t.offset[l.PREFLEN] + (l.code - t.firstCode[l.PREFLEN])] = i;
  }
  t.lookupBuilt = 1;
}

template <size_t N>
struct StandardTable {
  HuffLine lines[N];
  uint32_t order[N];
  HuffTable shape;
};

template <size_t N>
constexpr StandardTable<N> standard(const LineSpec (&lines)[N], bool low, bool high, bool oob) {
  StandardTable<N> s{};
  for (size_t i = 0; i < N; ++i) {
    s.lines[i] = HuffLine{0, lines[i].rangelow, lines[i].preflen, lines[i].rangelen};
  }
  s.shape.hasLow = low;
  s.shape.hasHigh = high;
  s.shape.hasOOB = oob;
  if (!assignCodes(s.shape, s.lines, N)) throw "standard table is no prefix code";
  orderLines(s.shape, s.lines, s.order);
  return s;
}

template <size_t N>
constexpr HuffTable placed(const StandardTable<N>& s) {
  HuffTable t = s.shape;
  t.lines = s.lines;
  t.order = s.order;
  return t;
}

// T.88 Annex B: ordinary lines {PREFLEN, RANGELEN, RANGELOW}, then the lower range line
// (RANGELOW one below the lowest value), the upper range line and the OOB line.
constexpr LineSpec kB1[] = {{1, 4, 0}, {2, 8, 16}, {3, 16, 272}, {3, 32, 65808}};
constexpr LineSpec kB2[] = {{1, 0, 0},  {2, 0, 1},   {3, 0, 2}, {4, 3, 3},
                            {5, 6, 11}, {6, 32, 75}, {6, 0, 0}};
constexpr LineSpec kB3[] = {{8, 8, -256}, {1, 0, 0},     {2, 0, 1},   {3, 0, 2}, {4, 3, 3},
                            {5, 6, 11},   {8, 32, -257}, {7, 32, 75}, {6, 0, 0}};
constexpr LineSpec kB4[] = {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 3, 4}, {5, 6, 12}, {5, 32, 76}};
constexpr LineSpec kB5[] = {{7, 8, -255}, {1, 0, 1},  {2, 0, 2},     {3, 0, 3},
                            {4, 3, 4},    {5, 6, 12}, {7, 32, -256}, {6, 32, 76}};
constexpr LineSpec kB6[] = {{5, 10, -2048}, {4, 9, -1024}, {4, 8, -512}, {4, 7, -256},
                            {5, 6, -128},   {5, 5, -64},   {4, 5, -32},  {2, 7, 0},
                            {3, 7, 128},    {3, 8, 256},   {4, 9, 512},  {4, 10, 1024},
                            {6, 32, -2049}, {6, 32, 2048}};
constexpr LineSpec kB7[] = {{4, 9, -1024}, {3, 8, -512},   {4, 7, -256}, {5, 6, -128},
                            {5, 5, -64},   {4, 5, -32},    {4, 5, 0},    {5, 5, 32},
                            {5, 6, 64},    {4, 7, 128},    {3, 8, 256},  {3, 9, 512},
                            {3, 10, 1024}, {5, 32, -1025}, {5, 32, 2048}};
constexpr LineSpec kB8[] = {
    {8, 3, -15}, {9, 1, -7},  {8, 1, -5},  {9, 0, -3},   {7, 0, -2},   {4, 0, -1},    {2, 1, 0},
    {5, 0, 2},   {6, 0, 3},   {3, 4, 4},   {6, 1, 20},   {4, 4, 22},   {4, 5, 38},    {5, 6, 70},
    {5, 7, 134}, {6, 7, 262}, {7, 8, 390}, {6, 10, 646}, {9, 32, -16}, {9, 32, 1670}, {2, 0, 0}};
constexpr LineSpec kB9[] = {{8, 4, -31},   {9, 2, -15}, {8, 2, -11}, {9, 1, -7},    {7, 1, -5},
                            {4, 1, -3},    {3, 1, -1},  {3, 1, 1},   {5, 1, 3},     {6, 1, 5},
                            {3, 5, 7},     {6, 2, 39},  {4, 5, 43},  {4, 6, 75},    {5, 7, 139},
                            {5, 8, 267},   {6, 8, 523}, {7, 9, 779}, {6, 11, 1291}, {9, 32, -32},
                            {9, 32, 3339}, {2, 0, 0}};
constexpr LineSpec kB10[] = {{7, 4, -21}, {8, 0, -5},    {7, 0, -4},    {5, 0, -3},   {2, 2, -2},
                             {5, 0, 2},   {6, 0, 3},     {7, 0, 4},     {8, 0, 5},    {2, 6, 6},
                             {5, 5, 70},  {6, 5, 102},   {6, 6, 134},   {6, 7, 198},  {6, 8, 326},
                             {6, 9, 582}, {6, 10, 1094}, {7, 11, 2118}, {8, 32, -22}, {8, 32, 4166},
                             {2, 0, 0}};
constexpr LineSpec kB11[] = {{1, 0, 1},  {2, 1, 2},  {4, 0, 4},   {4, 1, 5},  {5, 1, 7},
                             {5, 2, 9},  {6, 2, 13}, {7, 2, 17},  {7, 3, 21}, {7, 4, 29},
                             {7, 5, 45}, {7, 6, 77}, {7, 32, 141}};
constexpr LineSpec kB12[] = {{1, 0, 1},  {2, 0, 2},  {3, 1, 3},  {5, 0, 5},  {5, 1, 6},
                             {6, 1, 8},  {7, 0, 10}, {7, 1, 11}, {7, 2, 13}, {7, 3, 17},
                             {7, 4, 25}, {8, 5, 41}, {8, 32, 73}};
constexpr LineSpec kB13[] = {{1, 0, 1},  {3, 0, 2},  {4, 0, 3},   {5, 0, 4},  {4, 1, 5},
                             {3, 3, 7},  {6, 1, 15}, {6, 2, 17},  {6, 3, 21}, {6, 4, 29},
                             {6, 5, 45}, {7, 6, 77}, {7, 32, 141}};
constexpr LineSpec kB14[] = {{3, 0, -2}, {3, 0, -1}, {1, 0, 0}, {3, 0, 1}, {3, 0, 2}};
constexpr LineSpec kB15[] = {{7, 4, -24}, {6, 2, -8},   {5, 1, -4}, {4, 0, -2}, {3, 0, -1},
                             {1, 0, 0},   {3, 0, 1},    {4, 0, 2},  {5, 1, 3},  {6, 2, 5},
                             {7, 4, 9},   {7, 32, -25}, {7, 32, 25}};

constexpr auto kS1 = standard(kB1, false, true, false);
constexpr auto kS2 = standard(kB2, false, true, true);
constexpr auto kS3 = standard(kB3, true, true, true);
constexpr auto kS4 = standard(kB4, false, true, false);
constexpr auto kS5 = standard(kB5, true, true, false);
constexpr auto kS6 = standard(kB6, true, true, false);
constexpr auto kS7 = standard(kB7, true, true, false);
constexpr auto kS8 = standard(kB8, true, true, true);
constexpr auto kS9 = standard(kB9, true, true, true);
constexpr auto kS10 = standard(kB10, true, true, true);
constexpr auto kS11 = standard(kB11, false, true, false);
constexpr auto kS12 = standard(kB12, false, true, false);
constexpr auto kS13 = standard(kB13, false, true, false);
constexpr auto kS14 = standard(kB14, false, false, false);
constexpr auto kS15 = standard(kB15, true, true, false);

constexpr HuffTable kTables[kJb2StandardTables] = {
    placed(kS1),  placed(kS2),  placed(kS3),  placed(kS4),  placed(kS5),
    placed(kS6),  placed(kS7),  placed(kS8),  placed(kS9),  placed(kS10),
    placed(kS11), placed(kS12), placed(kS13), placed(kS14), placed(kS15)};

inline bool matches(const HuffTable* t, uint32_t len, uint32_t code) {
  return code >= t->firstCode[len] && code - t->firstCode[len] < t->lengthCount[len];
}

inline uint32_t lineAt(const HuffTable* t, uint32_t len, uint32_t code) {
  return t->order[t->offset[len] + (code - t->firstCode[len])];
}

}  // namespace

const HuffTable* const jb2StandardHuffTables[kJb2StandardTables] = {
    &kTables[0],  &kTables[1],  &kTables[2],  &kTables[3],  &kTables[4],
    &kTables[5],  &kTables[6],  &kTables[7],  &kTables[8],  &kTables[9],
    &kTables[10], &kTables[11], &kTables[12], &kTables[13], &kTables[14]};

int32_t jb2AssignHuffCodes(HuffTable* table, HuffLine* lines, uint32_t lineCount, VekState* state) {
  if (!assignCodes(*table, lines, lineCount)) return vekReport(state, kJb2BadParam);
  table->lines = lines;
  table->order = nullptr;
  return kJb2Ok;
}

int32_t jb2BuildHuffLookup(HuffTable* table, VekState* state) {
  if (table->lookupBuilt != 0) return kJb2Ok;
  auto* order = static_cast<uint32_t*>(
      vekAlloc(state, uint64_t{table->lineCount ? table->lineCount : 1} * sizeof(uint32_t)));
  if (order == nullptr) return vekReport(state, kJb2NoMemory);
  orderLines(*table, table->lines, order);
  table->order = order;
  return kJb2Ok;
}

void jb2FreeHuffLookup(HuffTable* table, VekState* state) {
  if (table->lookupBuilt == 0) return;
  state->free(const_cast<uint32_t*>(table->order));
  table->order = nullptr;
  table->lookupBuilt = 0;
}

void jb2FreeHuffTables(HuffTable* table, VekState* state) {
  if (table == nullptr) return;
  jb2FreeHuffLookup(table, state);
  if (table->lines != nullptr) state->free(const_cast<HuffLine*>(table->lines));
  state->free(table);
}

int32_t jb2HuffDecode(const HuffTable* t, JBitFile* bits, uint32_t* index) {
  uint32_t len = t->minLength;
  if (t->lengthCount[len] == 0) return vekReport(bits->state, kJb2Corrupt, "no Huffman code");
  uint32_t code = 0;
  int32_t rc = jbfReadBits(bits, static_cast<int32_t>(len), &code);
  if (rc != kJb2Ok) return rc;
  for (;;) {
    if (matches(t, len, code)) {
      *index = lineAt(t, len, code);
      return kJb2Ok;
    }
    if (len >= kHuffMaxLength - 1) break;
    const int32_t b = len + 8 <= kHuffMaxLength - 1 ? jbfPeekByte(bits) : -1;
    if (b >= 0) {
      uint32_t k = 1;
      while (k <= 8 && !matches(t, len + k, code << k | static_cast<uint32_t>(b) >> (8 - k))) ++k;
      uint32_t taken = 0;
      rc = jbfReadBits(bits, static_cast<int32_t>(k <= 8 ? k : 8), &taken);
      if (rc != kJb2Ok) return rc;
      code = code << (k <= 8 ? k : 8) | taken;
      len += k <= 8 ? k : 8;
      continue;
    }
    uint32_t bit = 0;
    rc = jbfReadBits(bits, 1, &bit);
    if (rc != kJb2Ok) return rc;
    code = code << 1 | bit;
    ++len;
  }
  return vekReport(bits->state, kJb2Corrupt, "no Huffman code matches");
}

// ---- tables segment ----

int32_t jb2DecodeHuffTable(Jb2File* file, DataSource* source, Jb2Segment* segment, Jb2Segment**) {
  VekState* state = jb2FileState(file);
  Jb2TablesSegment& ts = segment->typeData.tables;
  ts = Jb2TablesSegment{};
  if (segment->referredCount > 0) {
    return vekReport(state, kJb2Corrupt, "tables segment referencing another segment");
  }
  uint8_t flags = 0;
  uint32_t low = 0, high = 0;
  int32_t rc = dsGetByte(source, &flags);
  if (rc == kJb2Ok) rc = dsGetU32(source, &low);
  if (rc == kJb2Ok) rc = dsGetU32(source, &high);
  if (rc != kJb2Ok) return rc;
  const bool oob = (flags & 1) != 0;
  const int32_t htps = ((flags >> 1) & 7) + 1;
  const int32_t htrs = ((flags >> 4) & 7) + 1;
  const auto htlow = static_cast<int32_t>(low);
  const auto hthigh = static_cast<int32_t>(high);
  JBitFile* bits = nullptr;
  if ((rc = jbfNewFromSource(source, &bits)) != kJb2Ok) return rc;
  // Every line takes htps + htrs bits: the lines that can be there bound the array.
  const uint64_t most = jbfBytesLeft(bits) * 8 / static_cast<uint64_t>(htps + htrs) + 3;
  const int64_t span = int64_t{hthigh} - htlow;
  const uint64_t wanted = (span > 0 ? static_cast<uint64_t>(span) : 0) + 3;
  const uint64_t capacity = wanted < most ? wanted : most;
  auto* lines = static_cast<HuffLine*>(vekAlloc(state, capacity * sizeof(HuffLine)));
  if (lines == nullptr) {
    jbfCloseSource(bits);
    return vekReport(state, kJb2NoMemory);
  }
  uint32_t n = 0;
  int64_t cur = htlow;
  auto fail = [&](int32_t code) {
    jbfCloseSource(bits);
    state->free(lines);
    return code;
  };
  while (cur < hthigh) {
    uint32_t preflen = 0, rangelen = 0;
    if ((rc = jbfReadBits(bits, htps, &preflen)) != kJb2Ok) return fail(rc);
    if ((rc = jbfReadBits(bits, htrs, &rangelen)) != kJb2Ok) return fail(rc);
    if (preflen >= kHuffMaxLength || rangelen > 32) {
      return fail(vekReport(state, kJb2Corrupt, "bad table line"));
    }
    if (n + 4 > capacity) return fail(vekReport(state, kJb2Corrupt, "table lines pass the data"));
    lines[n++] = HuffLine{0, static_cast<int32_t>(cur), static_cast<uint8_t>(preflen),
                          static_cast<uint8_t>(rangelen)};
    cur += int64_t{1} << rangelen;
  }
  uint32_t p = 0;
  if ((rc = jbfReadBits(bits, htps, &p)) != kJb2Ok) return fail(rc);
  if (p >= kHuffMaxLength) return fail(vekReport(state, kJb2Corrupt, "bad table line"));
  ts.table.hasLow = p != 0;
  if (p != 0)
    lines[n++] = HuffLine{0, static_cast<int32_t>(int64_t{htlow} - 1), static_cast<uint8_t>(p), 32};
  if ((rc = jbfReadBits(bits, htps, &p)) != kJb2Ok) return fail(rc);
  if (p >= kHuffMaxLength) return fail(vekReport(state, kJb2Corrupt, "bad table line"));
  ts.table.hasHigh = p != 0;
  if (p != 0) lines[n++] = HuffLine{0, hthigh, static_cast<uint8_t>(p), 32};
  if (oob) {
    if ((rc = jbfReadBits(bits, htps, &p)) != kJb2Ok) return fail(rc);
    if (p >= kHuffMaxLength) return fail(vekReport(state, kJb2Corrupt, "bad table line"));
    lines[n++] = HuffLine{0, 0, static_cast<uint8_t>(p), 0};
  }
  ts.table.hasOOB = oob;
  jbfCloseSource(bits);
  rc = jb2AssignHuffCodes(&ts.table, lines, n, state);
  if (rc == kJb2Ok) rc = jb2BuildHuffLookup(&ts.table, state);
  if (rc != kJb2Ok) {
    state->free(lines);
    ts = Jb2TablesSegment{};
    return rc;
  }
  ts.lines = lines;
  return kJb2Ok;
}

void jb2FreeHuffTableSegment(Jb2Segment* segment, VekState* state) {
  Jb2TablesSegment& ts = segment->typeData.tables;
  jb2FreeHuffLookup(&ts.table, state);
  if (ts.lines != nullptr) state->free(ts.lines);
  ts.lines = nullptr;
}
