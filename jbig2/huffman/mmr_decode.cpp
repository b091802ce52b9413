// mmr_decode.cpp: the library's T.6 (MMR) bitmap decoder.
//
// Generic regions coded with MMR and the MMR-coded collective bitmaps of symbol dictionaries
// decode here.  The codes are T.4's, looked up in the CCITT tables that the strip decoders of
// the codecs use (codecs/ccitt/ccitt_tables.h): their index is the next stream bits with the
// first of them in bit 0, so this decoder keeps its bit buffer in that order too.
//
//   mmrDecode, jb2MMRDecodeGeneric, jb2MMRDecodeBitmap
//
// Notes
//   1. A line is its changing elements c1 < c2 < ...: black runs are [c1, c2), [c3, c4), ...
//      Every append checks the line's room (a line of width pixels has at most width changes,
//      and no more than the data has bits); a line that would need more is corrupt ("error in
//      line transitions").  Elements at or beyond the width are not recorded.
//   2. A run is the sum of its make-up codes and its terminating code; a sum that passes the
//      end of the line is corrupt, so no sum can overflow.
//   3. Input beyond the data reads as 0 bits: seven 0 bits where a mode is expected end the
//      data (an EOFB, or a truncated stream whose remaining lines are white).
//   4. Uncompressed mode (the extension code 0000001111) is not provided: a line that asks for
//      it is corrupt.  So are a vertical mode left of a0 and a bit string that is no code; the
//      decoder never loops without consuming input.

#include <algorithm>
#include <cstring>

#include "codecs/ccitt/ccitt_tables.h"
#include "jbig2/jb2.h"

namespace {

constexpr uint32_t kEolCode = 1u << 11;  // 000000000001 with the first stream bit in bit 0
constexpr int32_t kEolBits = 12;

struct MmrBits {
  const uint8_t* data;
  uint32_t length;
  uint32_t pos = 0;
  uint64_t buffer = 0;  // next bit in bit 0
  int32_t count = 0;    // valid bits in buffer (bits past the data count as valid zeros)
  uint64_t used = 0;    // bits consumed

  void fill() {
    while (count <= 56) {
      const uint64_t byte = pos < length ? ccitt::kBitReverse[data[pos]] : 0;
      ++pos;  // may pass length: those bytes are zeros
      buffer |= byte << count;
      count += 8;
    }
  }
  uint32_t peek(int32_t n) {
    if (count < n) fill();
    return static_cast<uint32_t>(buffer & ((uint64_t{1} << n) - 1));
  }
  void skip(int32_t n) {
    buffer >>= n;
    count -= n;
    used += static_cast<uint64_t>(n);
  }
  uint32_t consumedBytes() const {
    const uint64_t bytes = (used + 7) / 8;
    return bytes < length ? static_cast<uint32_t>(bytes) : length;
  }
};

struct MmrLines {
  int32_t* cur;
  int32_t* ref;
  int32_t capacity;  // elements of each array
};

// Reads one run of the given colour: make-up codes add up until a terminating code.
bool readRun(MmrBits& bits, bool black, int32_t limit, int32_t* run) {
  int32_t total = 0;
  for (;;) {
    uint32_t entry;
    if (black) {
      entry = ccitt::kBlackTable[bits.peek(ccitt::kBlackBits)];
    } else {
      entry = ccitt::kWhiteTable[bits.peek(ccitt::kWhiteBits)];
    }
    const int32_t len = static_cast<int32_t>(entry & 15);
    const int32_t value = static_cast<int32_t>(entry >> 4);
    if (len == 0 || value == ccitt::kRunEol) return false;
    bits.skip(len);
    total += value;
    if (total > limit) return false;
    if (value < ccitt::kMakeUpMin) break;
  }
  *run = total;
  return true;
}

// ORs the black runs of a finished line into row, columns [0, limit) of the line shifted to
// start at bit x0 of the row.
void fillRuns(uint32_t* row, const int32_t* cur, int32_t n, int32_t x0, int32_t limit) {
  for (int32_t i = 0; i < n; i += 2) {
    int32_t from = cur[i];
    int32_t to = i + 1 < n ? cur[i + 1] : limit;
    if (to > limit) to = limit;
    if (from >= to) continue;
    from += x0;
    to += x0;
    const int32_t fw = from >> 5, lw = (to - 1) >> 5;
    const uint32_t fm = ~0u >> (from & 31);
    const uint32_t lm = ~0u << (31 - ((to - 1) & 31));
    if (fw == lw) {
      row[fw] |= fm & lm;
      continue;
    }
    row[fw] |= fm;
    for (int32_t w = fw + 1; w < lw; ++w) row[w] = ~0u;
    row[lw] |= lm;
  }
}

// Counts the EOL codes at the current position (at most max) and consumes them.
int32_t readEols(MmrBits& bits, int32_t max) {
  int32_t found = 0;
  while (found < max && bits.peek(kEolBits) == kEolCode) {
    bits.skip(kEolBits);
    ++found;
  }
  return found;
}

enum class LineEnd { kLine, kEnded, kCorrupt };

LineEnd decodeLine(MmrBits& bits, MmrLines& lines, int32_t width, int32_t* count) {
  int32_t* cur = lines.cur;
  const int32_t* ref = lines.ref;
  const int32_t room = lines.capacity - 4;  // the closing elements always fit
  int32_t n = 0;
  int32_t a0 = -1;
  int32_t color = 0;  // 0 white, 1 black
  int32_t j = 0;      // first reference element right of a0
  bool atStart = true;
  auto append = [&](int32_t a) {
    if (a >= width) return true;
    if (n >= room) return false;
    cur[n++] = a;
    return true;
  };
  while (a0 < width) {
    const uint32_t mode = ccitt::kModeTable[bits.peek(ccitt::kModeBits)];
    const int32_t kind = static_cast<int32_t>(mode >> 3);
    if (kind == ccitt::kModeZeros) {
      if (atStart) {
        const int32_t eols = readEols(bits, 2);
        if (eols == 1) continue;  // a single EOL is skipped
        return LineEnd::kEnded;   // EOFB, or zeros past the data
      }
      break;  // zeros end the line where it is
    }
    if (kind == ccitt::kModeExtension) return LineEnd::kCorrupt;
    bits.skip(static_cast<int32_t>(mode & 7));
    atStart = false;
    while (ref[j] <= a0) ++j;
    const int32_t i = (j & 1) != color ? j + 1 : j;
    const int32_t b1 = ref[i];
    const int32_t b2 = ref[i + 1];
    if (kind == ccitt::kModePass) {
      if (b2 >= width) {
        a0 = width;
      } else {
        a0 = b2;
      }
      continue;
    }
    if (kind == ccitt::kModeHorizontal) {
      const int32_t start = a0 < 0 ? 0 : a0;
      int32_t r1 = 0, r2 = 0;
      if (!readRun(bits, color != 0, width - start, &r1)) return LineEnd::kCorrupt;
      if (!readRun(bits, color == 0, width - start - r1, &r2)) return LineEnd::kCorrupt;
      const int32_t a1 = start + r1;
      const int32_t a2 = a1 + r2;
      if (!append(a1) || !append(a2)) return LineEnd::kCorrupt;
      a0 = a2;
      continue;
    }
    // Vertical modes: kinds 0 to 6 stand for offsets -3 to +3.
    int32_t a1 = b1 + kind - ccitt::kModeV0;
    if (a1 < 0 || a1 < a0) return LineEnd::kCorrupt;
    if (a1 > width) a1 = width;
    if (!append(a1)) return LineEnd::kCorrupt;
    a0 = a1;
    color ^= 1;
  }
  *count = n;
  return LineEnd::kLine;
}

}  // namespace

int32_t mmrDecode(uint32_t* firstRow, int32_t width, int32_t height, int32_t wordsPerRow,
                  int32_t x0, int32_t xMax, int32_t yMax, const uint8_t* data, uint32_t length,
                  uint8_t eofbExpected, uint32_t* consumed, VekState* state) {
  if (consumed != nullptr) *consumed = 0;
  if (width <= 0 || height <= 0) return kJb2Ok;
  // Every changing element costs at least one bit of the data, so a line holds no more of
  // them than the data has bits.
  const uint64_t changes = std::min<uint64_t>(static_cast<uint64_t>(width), uint64_t{length} * 8);
  const uint64_t capacity = changes + 8;
  auto* block = static_cast<int32_t*>(vekAlloc(state, capacity * 2 * sizeof(int32_t)));
  if (block == nullptr) return vekReport(state, kJb2NoMemory);
  MmrLines lines{block, block + capacity, static_cast<int32_t>(capacity)};
  for (int32_t k = 0; k < 4; ++k) lines.ref[k] = width;  // all-white reference line
  MmrBits bits{data, length};
  int32_t limit = (xMax + 1 < width + x0 ? xMax + 1 : width + x0) - x0;
  if (limit > width) limit = width;
  const int32_t lines_ = height < yMax + 1 ? height : yMax + 1;
  bool ended = false;
  int32_t rc = kJb2Ok;
  for (int32_t y = 0; y < lines_ && !ended; ++y) {
    int32_t n = 0;
    const LineEnd end = decodeLine(bits, lines, width, &n);
    if (end == LineEnd::kCorrupt) {
      rc = vekReport(state, kJb2Corrupt, "error in line transitions");
      break;
    }
    if (end == LineEnd::kEnded) {
      ended = true;
      break;
    }
    for (int32_t k = 0; k < 4; ++k) lines.cur[n + k] = width;
    if (limit > 0) {
      fillRuns(firstRow + static_cast<size_t>(y) * static_cast<uint32_t>(wordsPerRow), lines.cur, n,
               x0, limit);
    }
    int32_t* t = lines.ref;
    lines.ref = lines.cur;
    lines.cur = t;
  }
  if (rc == kJb2Ok && !ended && eofbExpected != 0) readEols(bits, 2);
  state->free(block);
  if (consumed != nullptr) *consumed = bits.consumedBytes();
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
