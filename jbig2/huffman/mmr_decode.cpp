// mmr_decode.cpp: the library's T.6 (MMR) bitmap decoder.
//
// Generic regions coded with MMR and the MMR-coded collective bitmaps of symbol dictionaries
// decode here, through an MmrDecoder: its lines are decoded by the two-dimensional row decoder
// the CCITT strip decoders use (codecs/ccitt/mmr_core.h), over a bit reader of this library's
// own: the next bit in the most significant position of a 32-bit buffer, codes found through
// the code tables built here from the T.4 code lists (mmrT4CodeTables).
//
//   mmrDecode, mmrDecodeWith, mmrNewDecoder, mmrSetInput, mmrDecodeLine, mmrFillBlackRuns,
//   mmrPaintRow, mmrReadEOFB, mmrFreeDecoder, mmrCountLeadingZeros, mmrInitTables,
//   mmrBuildCodeTable, mmrCodeTable, mmrInitZeroRunTable, mmrT4CodeTables, jb2MMRDecodeGeneric,
//   jb2MMRDecodeBitmap
//
// Notes
//   1. A line is held as the row decoder's run list: its black runs as pairs (first pixel,
//      last pixel), pair 0 the sentinel, closed by two pairs at the width.  Every list has room
//      for the most runs a line of the data can hold (each changing element costs at least a
//      bit), so a line needs no more than the data's size allows; one that would is corrupt
//      ("error in line transitions").
//   2. The row decoder runs lenient here (mmr_core.h, note 2): a position past the width is
//      held at it; at a line's start one EOL is skipped and two end the data (EOFB), the line
//      and every later one white; zeros later in a line end it where it is.
//   3. Input beyond the data reads as 0 bits, so a truncated stream gives white lines and
//      counts as fully consumed; the reader never waits for more.
//   4. Uncompressed mode (the extension code 0000001111), a vertical mode left of a0 and a bit
//      string that is no code are corrupt: the decoder never loops without consuming input.
//   5. Only T.6 (K -1) is provided: the library asks for nothing else; mmrSetInput refuses other
//      values of K with kJb2NotProvided.
//   6. The code tables are built once for the process (std::call_once), not lazily per decoder.

#include <cstring>
#include <mutex>

#include "codecs/ccitt/ccitt_tables.h"
#include "codecs/ccitt/mmr_core.h"
#include "jbig2/jb2.h"

namespace {

constexpr int32_t kEolLength = ccitt::kEolLength;
constexpr int32_t kMmrT6 = -1;

// The T.4 code lists of ccitt_tables.h in the layout of mmrT4CodeTables: the code (right-aligned
// in its length) and the length, indexed by run length (terminating) or run length / 64
// (make-up, the extended codes in both colours).
constexpr MmrCode codeOf(const char* bits) {
  MmrCode c{0, 0};
  for (; bits[c.length] != '\0'; ++c.length) {
    c.code = static_cast<uint16_t>(c.code << 1 | (bits[c.length] == '1' ? 1 : 0));
  }
  return c;
}

template <size_t N>
constexpr void place(MmrCode (&table)[64], const ccitt::CodeText (&codes)[N], int32_t divisor) {
  for (const ccitt::CodeText& c : codes) table[c.value / divisor] = codeOf(c.bits);
}

struct T4Tables {
  MmrCode t[4][64];
};
constexpr T4Tables buildT4Tables() {
  T4Tables t{};
  place(t.t[0], ccitt::kWhiteTerminating, 1);
  place(t.t[1], ccitt::kBlackTerminating, 1);
  place(t.t[2], ccitt::kWhiteMakeUp, 64);
  place(t.t[2], ccitt::kExtendedMakeUp, 64);
  place(t.t[3], ccitt::kBlackMakeUp, 64);
  place(t.t[3], ccitt::kExtendedMakeUp, 64);
  return t;
}
constexpr T4Tables kT4 = buildT4Tables();

MmrCodeTable gCodeTables[2];  // white, black
uint8_t gZeroRuns[256];
std::once_flag gTablesBuilt;

// Mode codes by their leading zeros (the bit after them decides the vertical side): entries of
// ccitt::kModeTable's form, kind << 3 | length.
constexpr uint32_t modeEntry(uint32_t kind, uint32_t length) {
  return kind << 3 | length;
}

// The reader of the row decoder (mmr_core.h, note 1): the next bit in bit 31 of buf, refilled a
// byte at a time to at least 25 bits, 0 bits past the data (note 3).
struct MmrBits {
  const uint8_t* data;
  uint32_t length;
  uint32_t pos;  // bytes taken into buf, those past the data included
  uint32_t buf;
  int32_t cnt;
  const MmrCodeTable* white;
  const MmrCodeTable* black;

  static constexpr bool kLenient = true;

  bool need() {
    while (cnt <= 24) {
      const uint32_t byte = pos < length ? data[pos] : 0;
      ++pos;
      buf |= byte << (24 - cnt);
      cnt += 8;
    }
    return true;
  }
  uint32_t mode() const {
    switch (mmrCountLeadingZeros(buf)) {
      case 0:
        return modeEntry(ccitt::kModeV0, 1);
      case 1:  // 011 VR1, 010 VL1
        return modeEntry(((buf >> 29) & 1) != 0 ? ccitt::kModeV0 + 1 : ccitt::kModeV0 - 1, 3);
      case 2:
        return modeEntry(ccitt::kModeHorizontal, 3);
      case 3:
        return modeEntry(ccitt::kModePass, 4);
      case 4:  // 000011 VR2, 000010 VL2
        return modeEntry(((buf >> 26) & 1) != 0 ? ccitt::kModeV0 + 2 : ccitt::kModeV0 - 2, 6);
      case 5:  // 0000011 VR3, 0000010 VL3
        return modeEntry(((buf >> 25) & 1) != 0 ? ccitt::kModeV0 + 3 : ccitt::kModeV0 - 3, 7);
      case 6:
        return modeEntry(ccitt::kModeExtension, 7);
      default:
        return modeEntry(ccitt::kModeZeros, 7);
    }
  }
  // Codes whose first four bits are not all 0 by the next 9 bits, the others by the 9 bits
  // after the four zeros.
  uint32_t run(bool isBlack) const {
    const MmrCodeTable* t = isBlack ? black : white;
    const uint32_t next13 = buf >> 19;
    return (next13 >> 9) != 0 ? t->shortCodes[next13 >> 4] : t->longCodes[next13 & 0x1ff];
  }
  bool shortOf(int32_t) const { return false; }
  void skip(int32_t n) {
    buf = n >= 32 ? 0 : buf << n;
    cnt -= n;
  }
  bool eolNext() const { return (buf >> (32 - kEolLength)) == 1; }
  uint32_t badCode() const { return kIpDecodeError; }
  // Bytes used: those taken less the whole ones still held, at most the data.
  uint32_t consumed() const {
    const uint32_t used = pos - static_cast<uint32_t>(cnt) / 8;
    return used < length ? used : length;
  }
};

MmrBits bitsOf(const MmrDecoder* d) {
  return MmrBits{d->data,     d->length,       d->position,    d->bitBuffer,
                 d->bitCount, &gCodeTables[0], &gCodeTables[1]};
}

void keepBits(MmrDecoder* d, const MmrBits& b) {
  d->position = b.pos;
  d->bitBuffer = b.buf;
  d->bitCount = static_cast<uint8_t>(b.cnt);
}

int32_t* listOf(MmrDecoder* d, uint32_t which) {
  return d->lines + static_cast<size_t>(which) * (d->capacity + 3) * 2;
}
const int32_t* listOf(const MmrDecoder* d, uint32_t which) {
  return d->lines + static_cast<size_t>(which) * (d->capacity + 3) * 2;
}

// The lines of the next decode: the current one (to be decoded) and the reference.
ccitt::RowLists rowsOf(MmrDecoder* d) {
  return ccitt::RowLists{listOf(d, d->toggle), listOf(d, d->toggle ^ 1u) + 2, d->width,
                         static_cast<int32_t>(d->capacity)};
}

// The last decoded line: the reference of the next.
const int32_t* lastLine(const MmrDecoder* d) {
  return listOf(d, d->toggle ^ 1u);
}

}  // namespace

const MmrCode (&mmrT4CodeTables)[4][64] = kT4.t;

int32_t mmrCountLeadingZeros(uint32_t v) {
  if ((v >> 24) != 0) return gZeroRuns[v >> 24];
  if ((v >> 16) != 0) return 8 + gZeroRuns[v >> 16];
  if ((v >> 8) != 0) return 16 + gZeroRuns[v >> 8];
  return 24 + gZeroRuns[v & 0xff];
}

void mmrInitZeroRunTable(uint8_t* table) {
  for (uint32_t b = 0; b < 256; ++b) {
    uint8_t n = 0;
    while (n < 8 && ((b << n) & 0x80) == 0) ++n;
    table[b] = n;
  }
}

void mmrBuildCodeTable(MmrCodeTable* table, const MmrCode* terminating, const MmrCode* makeUp) {
  std::memset(table, 0, sizeof *table);
  auto add = [table](MmrCode c, uint32_t run) {
    if (c.length == 0) return;
    const uint16_t entry = static_cast<uint16_t>(run << 4 | c.length);
    const uint32_t code13 = uint32_t{c.code} << (13 - c.length);  // left-aligned in 13 bits
    if ((code13 >> 9) != 0) {
      // Every 9-bit index that starts with the code.
      const uint32_t first = code13 >> 4, count = c.length <= 9 ? 1u << (9 - c.length) : 1u;
      for (uint32_t i = 0; i < count; ++i) table->shortCodes[first + i] = entry;
    } else {
      const uint32_t first = code13 & 0x1ff, count = 1u << (13 - c.length);
      for (uint32_t i = 0; i < count; ++i) table->longCodes[first + i] = entry;
    }
  };
  for (uint32_t run = 0; run < 64; ++run) add(terminating[run], run);
  for (uint32_t i = 1; i < 64; ++i) add(makeUp[i], 64 * i);
}

const MmrCodeTable* mmrCodeTable(int32_t black) {
  return &gCodeTables[black != 0 ? 1 : 0];
}

void mmrInitTables() {
  std::call_once(gTablesBuilt, [] {
    mmrBuildCodeTable(&gCodeTables[0], mmrT4CodeTables[0], mmrT4CodeTables[2]);
    mmrBuildCodeTable(&gCodeTables[1], mmrT4CodeTables[1], mmrT4CodeTables[3]);
    mmrInitZeroRunTable(gZeroRuns);
  });
}

int32_t mmrNewDecoder(MmrDecoder** out, VekState* state, uint32_t word) {
  *out = nullptr;
  mmrInitTables();
  auto* d = static_cast<MmrDecoder*>(state->calloc(1, sizeof(MmrDecoder)));
  if (d == nullptr) return vekReport(state, kJb2NoMemory);
  d->K = kMmrT6;
  d->word = word;
  d->state = state;
  *out = d;
  return kJb2Ok;
}

void mmrFreeDecoder(MmrDecoder** decoder) {
  MmrDecoder* d = *decoder;
  if (d == nullptr) return;
  if (d->lines != nullptr) d->state->free(d->lines);
  d->state->free(d);
  *decoder = nullptr;
}

int32_t mmrSetInput(MmrDecoder* d, const uint8_t* data, uint32_t length, int32_t width, int32_t K) {
  if (K != kMmrT6) return kJb2NotProvided;  // note 5
  // Runs a line can hold: half its width, and no more than the data's bits can code (note 1).
  const uint64_t byWidth = (static_cast<uint64_t>(width > 0 ? width : 0) + 1) / 2;
  const uint64_t byData = uint64_t{length} * 4 + 4;
  const uint64_t capacity = byWidth < byData ? byWidth : byData;
  if (d->lines == nullptr || capacity > d->capacity) {
    auto* lines = static_cast<int32_t*>(vekAlloc(d->state, (capacity + 3) * 2 * 2 * 4));
    if (lines == nullptr) return vekReport(d->state, kJb2NoMemory);
    if (d->lines != nullptr) d->state->free(d->lines);
    d->lines = lines;
    d->capacity = static_cast<uint32_t>(capacity);
  }
  d->width = width;
  d->data = data;
  d->length = data != nullptr ? length : 0;
  d->position = 0;
  d->bitBuffer = 0;
  d->bitCount = 0;
  d->K = K;
  d->uncompressed = 0;
  d->oneDimensional = K == 0 ? 1 : 0;
  d->colour = 0;
  d->ended = 0;
  d->toggle = 0;
  d->resumePoint = kCCITTResumeNone;
  for (uint32_t which = 0; which < 2; ++which) {
    int32_t* list = listOf(d, which);
    list[0] = -1;
    list[1] = -1;
    ccitt::closeList(list, 1, width);  // both lines white
  }
  return kJb2Ok;
}

int32_t mmrDecodeLine(MmrDecoder* d) {
  ccitt::RowLists rows = rowsOf(d);
  if (d->ended == 0 && d->width > 0) {
    MmrBits b = bitsOf(d);
    b.need();
    const uint32_t rc = ccitt::mmrRow(d, b, rows, false);
    keepBits(d, b);
    if (rc == kCCITTEndOfBlock) d->ended = 1;
    if (rc != kIpOk && rc != kCCITTEndOfBlock) {
      d->ended = 1;
      return vekReport(d->state, kJb2Corrupt, "error in line transitions");
    }
  }
  if (d->ended != 0) ccitt::closeList(rows.cur, 1, d->width);  // the line is white
  d->toggle ^= 1u;
  return kJb2Ok;
}

void mmrFillBlackRuns(const MmrDecoder* d, uint32_t* row, uint32_t x0, uint32_t from, uint32_t to) {
  const int32_t* pair = lastLine(d) + 2;
  for (; pair[0] < d->width; pair += 2) {
    uint32_t s = static_cast<uint32_t>(pair[0]);
    uint32_t e = static_cast<uint32_t>(pair[1]) + 1;  // one past the run's last pixel
    if (pair[1] < pair[0]) continue;
    if (s < from) s = from;
    if (e > to) e = to;
    if (s >= e) continue;
    const uint64_t a = uint64_t{s} - from + x0, b = uint64_t{e} - from + x0 - 1;
    const uint64_t fw = a >> 5, lw = b >> 5;
    const uint32_t fm = ~0u >> (a & 31);
    const uint32_t lm = ~0u << (31 - (b & 31));
    if (fw == lw) {
      row[fw] |= fm & lm;
      continue;
    }
    row[fw] |= fm;
    for (uint64_t w = fw + 1; w < lw; ++w) row[w] = ~0u;
    row[lw] |= lm;
  }
}

void mmrPaintRow(const MmrDecoder* d, uint32_t* row, uint32_t x0, uint32_t from, uint32_t to) {
  if (to <= from) return;
  // White over the range first, the bits before and after it kept.
  const uint64_t a = x0, b = uint64_t{x0} + (to - from) - 1;
  for (uint64_t x = a; x <= b;) {
    const uint64_t w = x >> 5;
    const uint64_t last = (w << 5) + 31 < b ? (w << 5) + 31 : b;
    const uint32_t mask = (~0u >> (x & 31)) & (~0u << (31 - (last & 31)));
    row[w] &= ~mask;
    x = last + 1;
  }
  mmrFillBlackRuns(d, row, x0, from, to);
}

int32_t mmrReadEOFB(MmrDecoder* d) {
  if (d->data == nullptr || d->ended != 0) return 0;
  const int32_t most = d->K < 0 ? 2 : 6;
  const int32_t bits = d->K > 0 ? kEolLength + 1 : kEolLength;  // with its tag bit
  MmrBits b = bitsOf(d);
  int32_t found = 0;
  while (found < most) {
    b.need();
    if ((b.buf >> (32 - kEolLength)) != 1) break;
    b.skip(bits);
    ++found;
  }
  keepBits(d, b);
  return found;
}

int32_t mmrDecodeWith(MmrDecoder* d, uint32_t* firstRow, int32_t width, int32_t height,
                      int32_t wordsPerRow, int32_t x0, int32_t xMax, int32_t yMax,
                      const uint8_t* data, uint32_t length, uint8_t eofbExpected,
                      uint32_t* notConsumed) {
  if (notConsumed != nullptr) *notConsumed = length;
  if (width <= 0 || height <= 0) return kJb2Ok;
  int32_t rc = mmrSetInput(d, data, length, width, kMmrT6);
  if (rc != kJb2Ok) return rc;
  int64_t limit =
      (int64_t{xMax} + 1 < int64_t{width} + x0 ? int64_t{xMax} + 1 : int64_t{width} + x0) - x0;
  if (limit > width) limit = width;
  const int32_t lines = height < yMax + 1 ? height : yMax + 1;
  for (int32_t y = 0; y < lines && d->ended == 0; ++y) {
    if ((rc = mmrDecodeLine(d)) != kJb2Ok) break;
    if (d->ended == 0 && limit > 0) {
      mmrFillBlackRuns(d, firstRow + static_cast<size_t>(y) * static_cast<uint32_t>(wordsPerRow),
                       static_cast<uint32_t>(x0), 0, static_cast<uint32_t>(limit));
    }
  }
  if (rc == kJb2Ok && eofbExpected != 0) mmrReadEOFB(d);
  if (notConsumed != nullptr) *notConsumed = length - bitsOf(d).consumed();
  return rc;
}

int32_t mmrDecode(uint32_t* firstRow, int32_t width, int32_t height, int32_t wordsPerRow,
                  int32_t x0, int32_t xMax, int32_t yMax, const uint8_t* data, uint32_t length,
                  uint8_t eofbExpected, uint32_t* consumed, VekState* state) {
  if (consumed != nullptr) *consumed = 0;
  if (width <= 0 || height <= 0) return kJb2Ok;
  MmrDecoder* d = nullptr;
  int32_t rc = mmrNewDecoder(&d, state, 0);
  if (rc != kJb2Ok) return rc;
  uint32_t left = length;
  rc = mmrDecodeWith(d, firstRow, width, height, wordsPerRow, x0, xMax, yMax, data, length,
                     eofbExpected, &left);
  mmrFreeDecoder(&d);
  if (consumed != nullptr) *consumed = length - left;
  return rc;
}

int32_t jb2MMRDecodeGeneric(uint32_t* firstRow, int32_t width, int32_t height, int32_t wordsPerRow,
                            int32_t x0, int32_t xMax, int32_t yMax, const uint8_t* data,
                            uint32_t* length, VekState* state) {
  uint32_t used = 0;
  const int32_t rc = mmrDecode(firstRow, width, height, wordsPerRow, x0, xMax, yMax, data, *length,
                               1, &used, state);
  *length -= used;
  return rc;
}

int32_t jb2MMRDecodeBitmap(uint32_t* firstRow, int32_t width, int32_t height, int32_t wordsPerRow,
                           int32_t x0, int32_t xMax, int32_t yMax, Jb2File* file,
                           DataSource* source, uint32_t byteCount) {
  VekState* state = jb2FileState(file);
  if (dsLeft(source) < byteCount) return vekReport(state, kJb2ShortRead);
  // The window holds the whole stream: the coded bytes are decoded where they lie.
  uint32_t left = byteCount;
  int32_t rc = jb2MMRDecodeGeneric(firstRow, width, height, wordsPerRow, x0, xMax, yMax,
                                   source->data + source->pos, &left, state);
  source->pos += byteCount;
  if (rc == kJb2Ok && left != 0) {
    rc = vekReport(state, kJb2Corrupt, "not all MMR-encoded data consumed");
  }
  return rc;
}
