// ld_decode.cpp: LD cell strip decoding into framed 1-bit rows.
//
// Each row is decoded into one of two cell lines (the other holds the previous row) and drawn
// through the pattern table; a strip fed in pieces keeps the partial row, the bit buffer and
// where the row decoder stopped in the caller's LDDecodeState.  The decoder never allocates.
//
// Entry points:
//   i_getLDStateSize, i_initLDState, i_decodeLDStrip, i_getLDEncStateSize, i_initLDEncState,
//   i_flushLDEncoder, i_writeLDEOL
// Private:
//   buildRunTable, buildCellTable, Reader, lineAt, buildChangeList, ip_decodeLDRow, drawRow
//
// Notes
//   1. Lookup tables are built at compile time from the code lists of ld_tables.h: run codes
//      by the next 8 bits with a second level for longer codes, cell values by one 9-bit
//      lookup.  The code sets are complete, so every lookup finds a code.
//   2. Refill policy: before each code and before each 8-bit group, when fewer than 17 bits
//      are held, two bytes are taken.  With fewer than two bytes left and more input to come
//      (final 0), the last byte is taken and the row decoder suspends at that code; with final
//      set, missing input reads as 0 bits.  consumed counts the bytes taken into the buffer.
//   3. Lengths are bounded by what the row and the input can hold: a group-coded length
//      saturates at 2^32 - 1 (a copy that long just ends the row), and the literal values of
//      a run that lie past the row's end are skipped only while real input remains.  Past the
//      end of the input every bit is 0 and a skipped value decodes the same however many are
//      skipped, so stopping there changes nothing but the time taken; for the same reason the
//      values of a run inside the row past the input's end are written at once.
//   4. The strip's pad bits (right of the image in each row) are cleared when it completes.

#include <cstring>

#include "codecs/ld/ld.h"
#include "codecs/ld/ld_tables.h"
#include "codecs/not_provided/not_provided.h"
#include "imagelib/pixr.h"
#include "imagelib/wordio.h"

namespace {

using namespace ld;

constexpr uint32_t kFieldsSize = sizeof(LDDecodeState);
static_assert(kFieldsSize == 60, "the cell lines start at byte 60 of the state");
static_assert(sizeof(LDEncodeState) == 64, "the encoder's lines start at byte 64");

// Largest framed width whose state size fits 32 bits comfortably.
constexpr int64_t kMaxFramedWidth = 0x0fffff00;
constexpr uint64_t kSaturated = 0xFFFFFFFFu;

int64_t lineBytes(int64_t framedWidth) {
  return (((framedWidth - 57) / 8 + 5) / 4) * 4;
}

// A state is 4c + tail bytes: the fields, two lines of c cells and the change list.
constexpr int64_t kDecoderTail = 80;
constexpr int64_t kEncoderTail = 84;

bool framedWidthOk(int32_t framedWidth) {
  return framedWidth >= 64 && framedWidth <= kMaxFramedWidth;
}

uint32_t stateSize(int32_t framedWidth, int64_t tail, uint32_t* size) {
  if (size == nullptr || !framedWidthOk(framedWidth)) return kIpBadParam;
  *size = static_cast<uint32_t>(4 * lineBytes(framedWidth) + tail);
  return kIpOk;
}

// The framed width is valid and its state fits the buffer; c is its line size.
bool fits(int32_t framedWidth, int64_t tail, uint32_t bufferSize, int64_t* c) {
  if (!framedWidthOk(framedWidth)) return false;
  *c = lineBytes(framedWidth);
  return static_cast<uint64_t>(4 * *c + tail) <= bufferSize;
}

// ---- lookup tables ----

// Entry: bits 0-4 code length, bits 5-8 kind, bits 9-31 value; a second-level link has kind
// kLink, the sub-table's index bits as its length and its offset as its value.
constexpr uint32_t kLink = 15;
constexpr uint32_t entry(uint32_t len, uint32_t kind, uint32_t value) {
  return len | kind << 5 | value << 9;
}
constexpr uint32_t entryLength(uint32_t e) {
  return e & 31;
}
constexpr uint32_t entryKind(uint32_t e) {
  return (e >> 5) & 15;
}
constexpr uint32_t entryValue(uint32_t e) {
  return e >> 9;
}

constexpr uint32_t codeBits(const char* bits) {
  uint32_t v = 0;
  for (int i = 0; bits[i] != '\0'; ++i) v = v << 1 | static_cast<uint32_t>(bits[i] - '0');
  return v;
}

template <size_t Size>
struct RunTable {
  uint32_t e[Size] = {};
};

// Room needed by the two-level table of a code list: 256 first-level entries and, per
// first-level prefix of a long code, 2^(longest such code - 8) second-level entries.
template <size_t N>
constexpr size_t runTableSize(const LDCode (&codes)[N]) {
  int longest[256] = {};
  for (const LDCode& c : codes) {
    const int len = ldCodeLength(c.bits);
    if (len > 8) {
      const uint32_t p = codeBits(c.bits) >> (len - 8);
      if (len > longest[p]) longest[p] = len;
    }
  }
  size_t size = 256;
  for (int p = 0; p < 256; ++p) {
    if (longest[p] > 0) size += size_t{1} << (longest[p] - 8);
  }
  return size;
}

template <size_t Size, size_t N>
constexpr RunTable<Size> buildRunTable(const LDCode (&codes)[N]) {
  RunTable<Size> t;
  int longest[256] = {};
  for (const LDCode& c : codes) {
    const int len = ldCodeLength(c.bits);
    if (len > 8) {
      const uint32_t p = codeBits(c.bits) >> (len - 8);
      if (len > longest[p]) longest[p] = len;
    }
  }
  uint32_t next = 256;
  for (uint32_t p = 0; p < 256; ++p) {
    if (longest[p] == 0) continue;
    const uint32_t sub = static_cast<uint32_t>(longest[p] - 8);
    t.e[p] = entry(sub, kLink, next);
    next += 1u << sub;
  }
  for (const LDCode& c : codes) {
    const uint32_t len = static_cast<uint32_t>(ldCodeLength(c.bits));
    const uint32_t v = codeBits(c.bits);
    const uint32_t e = entry(len, c.kind, c.value);
    if (len <= 8) {
      for (uint32_t k = 0; k < (1u << (8 - len)); ++k) t.e[(v << (8 - len)) | k] = e;
    } else {
      const uint32_t p = v >> (len - 8);
      const uint32_t sub = entryLength(t.e[p]);
      const uint32_t base = entryValue(t.e[p]);
      const uint32_t low = v & ((1u << (len - 8)) - 1);
      for (uint32_t k = 0; k < (1u << (sub - (len - 8))); ++k) {
        t.e[base + ((low << (sub - (len - 8))) | k)] = e;
      }
    }
  }
  return t;
}

constexpr auto kCopyTable = buildRunTable<runTableSize(kLDCopyCodes)>(kLDCopyCodes);
constexpr auto kLiteralTable = buildRunTable<runTableSize(kLDLiteralCodes)>(kLDLiteralCodes);

struct CellTable {
  uint16_t e[1 << kLDMaxCellBits] = {};  // value << 4 | length
};

constexpr CellTable buildCellTable() {
  CellTable t;
  for (uint32_t v = 0; v < kLDCellValues; ++v) {
    const uint32_t len = static_cast<uint32_t>(ldCodeLength(kLDCellCodes[v]));
    const uint32_t bits = codeBits(kLDCellCodes[v]);
    const uint32_t spread = kLDMaxCellBits - len;
    for (uint32_t k = 0; k < (1u << spread); ++k) {
      t.e[(bits << spread) | k] = static_cast<uint16_t>(v << 4 | len);
    }
  }
  return t;
}

constexpr CellTable kCellTable = buildCellTable();

// Patterns by phase: row y of the cycle, then value, so one phase's bytes sit together.
struct PhaseTable {
  uint8_t b[8][kLDCellValues] = {};
};
constexpr PhaseTable buildPhaseTable() {
  PhaseTable t;
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t v = 0; v < kLDCellValues; ++v) t.b[y][v] = kLDPatterns[v][y];
  }
  return t;
}
constexpr PhaseTable kPhases = buildPhaseTable();

// ---- bit reader ----

// buf holds cnt pending bits, the next one in bit 31.
struct Reader {
  uint32_t buf;
  uint32_t cnt;
  const uint8_t* p;
  const uint8_t* end;
  bool final;

  // Before a code: answers false when the decoder must suspend (note 2).
  bool need() {
    if (cnt >= 17) return true;
    if (end - p >= 2) {
      buf |= (uint32_t{p[0]} << 8 | p[1]) << (16 - cnt);
      p += 2;
      cnt += 16;
      return true;
    }
    if (p != end) {
      buf |= uint32_t{*p++} << (24 - cnt);
      cnt += 8;
    }
    if (!final) return false;
    cnt = 32;  // the rest reads as 0 bits
    return true;
  }
  uint32_t peek(uint32_t n) const { return buf >> (32 - n); }
  void skip(uint32_t n) {
    buf = n >= 32 ? 0 : buf << n;
    cnt -= n;
  }
  uint32_t take(uint32_t n) {
    const uint32_t v = peek(n);
    skip(n);
    return v;
  }
  // Everything still to come reads as 0 bits.
  bool onlyZerosLeft() const { return final && p == end && buf == 0; }
  // With only zeros left, takes n codes of len bits each (1 to 16), each after the refill
  // check, as n calls of need() and skip(len) would, in constant time.
  void passZeros(uint64_t n, uint32_t len) {
    const uint64_t untilRefill = cnt >= 17 ? (cnt - 17) / len + 1 : 0;
    if (n <= untilRefill) {
      cnt -= static_cast<uint32_t>(n * len);
      return;
    }
    const uint64_t cycle = (32 - 17) / len + 1;  // codes from a refill to the next
    cnt = 32 - static_cast<uint32_t>(((n - untilRefill - 1) % cycle + 1) * len);
  }
};

uint32_t runCode(Reader& r, const uint32_t* table) {
  uint32_t e = table[r.peek(8)];
  if (entryKind(e) == kLink) {
    e = table[entryValue(e) + ((r.buf << 8) >> (32 - entryLength(e)))];
  }
  r.skip(entryLength(e));
  return e;
}

uint32_t cellValue(Reader& r) {
  const uint16_t e = kCellTable.e[r.peek(kLDMaxCellBits)];
  r.skip(e & 15u);
  return e >> 4;
}

uint8_t* lineAt(LDDecodeState* ds, uint32_t offset) {
  return reinterpret_cast<uint8_t*>(ds) + offset;
}
int32_t* changeList(LDDecodeState* ds) {
  return reinterpret_cast<int32_t*>(lineAt(ds, ds->changeListOffset));
}

// The lines of the row being decoded: cur receives it, prev holds the row above.
struct Lines {
  uint8_t* cur;
  const uint8_t* prev;
};

Lines linesOf(LDDecodeState* ds) {
  const bool swapped = ds->toggle != 0;
  return Lines{lineAt(ds, swapped ? ds->lineBOffset : ds->lineAOffset),
               lineAt(ds, swapped ? ds->lineAOffset : ds->lineBOffset)};
}

// Sentinels behind both lines, then the change list of the line about to be overwritten (the
// row before the previous one) against the previous row: for each maximal run of positions
// where they differ, starting at d, the entry d - 1; then cells twice.
void buildChangeList(LDDecodeState* ds, uint32_t cells) {
  Lines l = linesOf(ds);
  uint8_t* prev = const_cast<uint8_t*>(l.prev);
  l.cur[cells] = ds->toggle == 0 ? 254 : 255;
  prev[cells] = ds->toggle == 0 ? 255 : 254;
  l.cur[cells + 1] = 0;
  prev[cells + 1] = 0;
  int32_t* list = changeList(ds);
  uint32_t n = 0;
  bool differ = false;
  for (uint32_t i = 0; i <= cells; ++i) {
    // Outside a change, cells equal in both lines are passed over eight at a time: they start
    // nothing (a wide page whose rows repeat costs a word compare per eight cells).
    if (!differ) {
      while (i + 256 <= cells && std::memcmp(l.cur + i, prev + i, 256) == 0) i += 256;
      while (i + 8 <= cells && load64(l.cur + i) == load64(prev + i)) i += 8;
    }
    const bool d = l.cur[i] != prev[i];
    if (d && !differ) list[n++] = static_cast<int32_t>(i) - 1;
    differ = d;
  }
  list[n++] = static_cast<int32_t>(cells);
  list[n] = static_cast<int32_t>(cells);
}

struct RowState {
  uint32_t step;
  uint32_t pos;
  uint32_t index;
  uint32_t shift;
  uint64_t count;
};

// Copies cells [pos, pos + n) of the row above (cut at the row's end); false when the row
// ends with this run.
bool copyRun(const Lines& l, uint32_t cells, RowState& s, uint64_t n) {
  const uint64_t end = s.pos + n;
  const uint32_t stop = end < cells ? static_cast<uint32_t>(end) : cells;
  if (stop > s.pos) std::memcpy(l.cur + s.pos, l.prev + s.pos, stop - s.pos);
  s.pos = stop;
  return stop < cells;
}

// The position that a relative copy code names, from b1 and b2 of the change list.
uint64_t copyTarget(LDDecodeState* ds, RowState& s, uint32_t kind, uint32_t cells) {
  const int32_t* list = changeList(ds);
  while (list[s.index] <= static_cast<int32_t>(s.pos)) ++s.index;
  const int64_t b1 = list[s.index];
  const int64_t b2 = list[s.index + 1];
  int64_t to = cells;
  switch (kind) {
    case kToB1:
      to = b1;
      break;
    case kToB1Plus1:
      to = b1 + 1;
      break;
    case kToB1Plus2:
      to = b1 + 2;
      break;
    case kToB2Plus1:
      to = b2 + 1;
      break;
    default:
      break;
  }
  return static_cast<uint64_t>(to) - s.pos;  // b1 > pos, so never below 1
}

// One 8-bit group of a group-coded length; answers true when it was the last.
bool gatherGroup(Reader& r, RowState& s) {
  const uint32_t g = r.take(8);
  const uint64_t bits = g & 0x7f;
  if (bits != 0) {
    s.count = s.shift >= 32 ? kSaturated : s.count + (bits << s.shift);
    if (s.count > kSaturated) s.count = kSaturated;
  }
  s.shift = s.shift >= 32 ? 32 : s.shift + 7;
  return (g & 0x80) == 0;
}

// Decodes (or resumes) one row into the current line.  Answers true when the row is complete,
// false when it suspended for more input (the row state is then saved in ds).
bool ip_decodeLDRow(LDDecodeState* ds, Reader& r, uint32_t cells) {
  const Lines l = linesOf(ds);
  RowState s{ds->resumePoint, ds->position, ds->listIndex, ds->groupShift, ds->count};
  if (s.step == kLDResumeNone) s = RowState{kLDResumeCopyCode, 0, 0, 0, 0};
  bool more = cells > 0;
  while (more) {
    if (!r.need()) {
      ds->resumePoint = s.step;
      ds->position = s.pos;
      ds->listIndex = s.index;
      ds->groupShift = s.shift;
      ds->count = static_cast<uint32_t>(s.count);
      return false;
    }
    switch (s.step) {
      case kLDResumeCopyCode: {
        const uint32_t e = runCode(r, kCopyTable.e);
        const uint32_t kind = entryKind(e);
        uint64_t n = entryValue(e);
        if (kind == kGroups) {
          s.count = n;
          s.shift = 0;
          s.step = kLDResumeCopyGroups;
          continue;
        }
        if (kind == kExtra6) n += r.take(6);
        if (kind == kExtra7) n += r.take(7);
        if (kind >= kToEnd) n = copyTarget(ds, s, kind, cells);
        more = copyRun(l, cells, s, n);
        s.step = kLDResumeLiteralCode;
        break;
      }
      case kLDResumeCopyGroups:
        if (gatherGroup(r, s)) {
          more = copyRun(l, cells, s, s.count);
          s.step = kLDResumeLiteralCode;
        }
        break;
      case kLDResumeLiteralCode: {
        const uint32_t e = runCode(r, kLiteralTable.e);
        const uint32_t kind = entryKind(e);
        s.count = entryValue(e);
        if (kind == kGroups) {
          s.shift = 0;
          s.step = kLDResumeLiteralGroups;
          continue;
        }
        if (kind == kExtra6) s.count += r.take(6);
        if (kind == kExtra7) s.count += r.take(7);
        if (kind == kToEnd) s.count = cells - s.pos;
        s.step = kLDResumeLiteralCells;
        break;
      }
      case kLDResumeLiteralGroups:
        if (gatherGroup(r, s)) s.step = kLDResumeLiteralCells;
        break;
      default: {  // kLDResumeLiteralCells
        // Values inside the row, each with the refill check of note 2.
        while (s.count > 0 && s.pos < cells) {
          if (!r.need()) break;
          if (r.onlyZerosLeft()) {
            // Past the input every value left reads as the zero code's: the rest of the run
            // at once (note 3).
            const uint64_t n = s.count < cells - s.pos ? s.count : cells - s.pos;
            const uint16_t e = kCellTable.e[0];
            std::memset(l.cur + s.pos, e >> 4, n);
            r.passZeros(n, e & 15u);
            s.pos += static_cast<uint32_t>(n);
            s.count -= n;
            break;
          }
          l.cur[s.pos++] = static_cast<uint8_t>(cellValue(r));
          --s.count;
        }
        if (s.count > 0 && s.pos < cells) continue;  // suspends at the loop's head
        // Values past the row's end are read and dropped (note 3).
        while (s.count > 0 && !r.onlyZerosLeft()) {
          if (!r.need()) break;
          cellValue(r);
          --s.count;
        }
        if (s.count > 0 && !r.onlyZerosLeft()) continue;
        s.count = 0;
        more = s.pos < cells;
        s.step = kLDResumeCopyCode;
        break;
      }
    }
  }
  ds->resumePoint = kLDResumeNone;
  ds->position = 0;
  ds->listIndex = 0;
  ds->groupShift = 0;
  ds->count = 0;
  return true;
}

uint32_t drawWord(const uint8_t* cells, const uint8_t* pattern) {
  return uint32_t{pattern[cells[0]]} << 24 | uint32_t{pattern[cells[1]]} << 16 |
         uint32_t{pattern[cells[2]]} << 8 | pattern[cells[3]];
}

// Draws a row of cells: four cells make one native word, the first in the high byte.  Rows of
// pages are mostly long runs of one cell value: a run draws one byte over and over (whatever
// the byte order of the words), found 256 cells at a time; eight cells equal to the eight
// before them repeat their two words.
void drawRow(const uint8_t* cells, uint32_t n, const uint8_t* pattern, uint8_t* row) {
  constexpr uint64_t kEveryByte = 0x0101010101010101u;
  constexpr uint32_t kStep = 256;
  uint32_t k = 0;
  uint64_t group = 0;
  uint8_t words[8];
  for (; k + 8 <= n; k += 8) {
    const uint64_t g = load64(cells + k);
    const uint8_t v = cells[k];
    if (g == v * kEveryByte) {
      uint8_t same[kStep];
      std::memset(same, v, kStep);
      uint32_t end = k + 8;
      while (end + kStep <= n && std::memcmp(cells + end, same, kStep) == 0) end += kStep;
      std::memset(row + k, pattern[v], end - k);
      k = end - 8;
      group = g;
      store64(words, uint64_t{pattern[v]} * kEveryByte);
      continue;
    }
    if (k == 0 || g != group) {
      group = g;
      store32(words, drawWord(cells + k, pattern));
      store32(words + 4, drawWord(cells + k + 4, pattern));
    }
    std::memcpy(row + k, words, 8);
  }
  for (; k + 4 <= n; k += 4) {
    store32(row + k, uint32_t{pattern[cells[k]]} << 24 | uint32_t{pattern[cells[k + 1]]} << 16 |
                         uint32_t{pattern[cells[k + 2]]} << 8 | pattern[cells[k + 3]]);
  }
  if (k < n) {
    uint32_t w = 0;
    for (uint32_t j = 0; k + j < n; ++j) w |= uint32_t{pattern[cells[k + j]]} << (24 - 8 * j);
    store32(row + k, w);
  }
}

}  // namespace

uint32_t i_getLDStateSize(IPWState*, int32_t framedWidth, uint32_t* size) {
  return stateSize(framedWidth, kDecoderTail, size);
}

uint32_t i_initLDState(IPWState*, LDDecodeState* decState, int32_t framedWidth,
                       uint32_t bufferSize) {
  int64_t c = 0;
  if (decState == nullptr || !fits(framedWidth, kDecoderTail, bufferSize, &c)) return kIpBadParam;
  LDDecodeState* ds = decState;
  std::memset(ds, 0, sizeof(LDDecodeState));
  ds->width = static_cast<uint32_t>(framedWidth - 64);
  ds->lineAOffset = kFieldsSize;
  ds->lineBOffset = static_cast<uint32_t>(kFieldsSize + c);
  ds->changeListOffset = static_cast<uint32_t>(kFieldsSize + 2 * c);
  // Both lines and the list (c / 2 + 5 entries fill the rest of the buffer).
  std::memset(lineAt(ds, kFieldsSize), 0, static_cast<size_t>(4 * c + 20));
  return kIpOk;
}

uint32_t i_decodeLDStrip(IPWState* state, LDDecodeState* decState, uint8_t* dstBase, int32_t dstRow,
                         uint32_t rows, uint32_t stride, const uint8_t* src, uint32_t srcLen,
                         uint32_t continueStrip, uint32_t continueStream, uint32_t final,
                         uint32_t* done, uint32_t* inputUsedUp, uint32_t* percent,
                         uint32_t* consumed) {
  LDDecodeState* ds = decState;
  if (ds == nullptr || dstBase == nullptr || src == nullptr || done == nullptr ||
      inputUsedUp == nullptr || percent == nullptr || consumed == nullptr) {
    return kIpBadParam;
  }
  if ((continueStrip != 0 && ds->started == 0) || (continueStream != 0 && ds->active == 0)) {
    return kIpBadParam;
  }
  *done = 0;
  *inputUsedUp = 0;
  *percent = 0;
  *consumed = 0;
  const uint32_t cells = (ds->width + 7) / 8;
  if (continueStream == 0) {
    ds->resumePoint = kLDResumeNone;
    ds->position = 0;
    ds->listIndex = 0;
    ds->groupShift = 0;
    ds->count = 0;
    ds->bitBuffer = 0;
    ds->bitCount = 0;
    ds->toggle = 0;
    ds->active = 1;
  }
  if (continueStrip == 0) {
    ds->started = 1;
    ds->rowsDone = 0;
    std::memset(lineAt(ds, ds->lineAOffset), kLDWhiteCell, cells);
    std::memset(lineAt(ds, ds->lineBOffset), kLDWhiteCell, cells);
  }
  Reader r{ds->bitBuffer, ds->bitCount, src, src + srcLen, final != 0};
  if (r.cnt > 32) r.cnt = 32;
  const int64_t firstRow = int64_t{dstRow};
  while (ds->rowsDone < rows) {
    if (ds->resumePoint == kLDResumeNone) buildChangeList(ds, cells);
    if (!ip_decodeLDRow(ds, r, cells)) {
      ds->bitBuffer = r.buf;
      ds->bitCount = r.cnt;
      *inputUsedUp = 1;
      *percent = static_cast<uint32_t>(uint64_t{ds->rowsDone} * 100 / rows);
      *consumed = static_cast<uint32_t>(r.p - src);
      return kIpMoreInput;
    }
    const int64_t y = firstRow + ds->rowsDone;
    const uint32_t phase = static_cast<uint32_t>(((y - 32) % 8 + 8) % 8);
    drawRow(linesOf(ds).cur, cells, kPhases.b[phase], dstBase + y * int64_t{stride} + 4);
    ++ds->rowsDone;
    ds->toggle ^= 1;
  }
  // With final set, bits past the input are padding: keep only real ones for a next strip.
  ds->bitBuffer = r.buf;
  ds->bitCount = r.cnt;
  ds->started = 0;
  if (rows > 0 && ds->width > 0) {
    i_maskLineEnds(state, dstBase + firstRow * int64_t{stride} + 4, static_cast<int32_t>(ds->width),
                   static_cast<int32_t>(rows), static_cast<int32_t>(stride), 1);
  }
  *done = 1;
  *inputUsedUp = r.p == r.end ? 1 : 0;
  *percent = 100;
  *consumed = static_cast<uint32_t>(r.p - src);
  return kIpOk;
}

uint32_t i_getLDEncStateSize(IPWState*, int32_t framedWidth, uint32_t* size) {
  return stateSize(framedWidth, kEncoderTail, size);
}

uint32_t i_initLDEncState(IPWState*, LDEncodeState* encState, int32_t framedWidth,
                          uint32_t bufferSize) {
  int64_t c = 0;
  if (encState == nullptr || !fits(framedWidth, kEncoderTail, bufferSize, &c)) return kIpBadParam;
  std::memset(encState, 0, static_cast<size_t>(4 * c + kEncoderTail));
  encState->cells = static_cast<uint32_t>((framedWidth - 64 + 7) / 8);
  encState->lineAOffset = 64;
  encState->lineBOffset = static_cast<uint32_t>(c + 64);
  encState->changeListOffset = static_cast<uint32_t>(2 * c + 64);
  return kIpOk;
}

uint32_t i_flushLDEncoder(IPWState* state, LDEncodeState* encState, uint8_t* dst, uint32_t dstLen,
                          uint32_t* written) {
  if (encState == nullptr || dst == nullptr || written == nullptr) return kIpBadParam;
  return ip_flushLD(state, encState, dst, dstLen, written);
}

uint32_t i_writeLDEOL(IPWState* state, LDEncodeState* encState, uint8_t* dst, uint32_t dstLen,
                      uint32_t* written) {
  if (encState == nullptr || dst == nullptr || written == nullptr) return kIpBadParam;
  return ip_writeLDEOL(state, encState, dst, dstLen, written);
}
