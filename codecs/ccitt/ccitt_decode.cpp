// ccitt_decode.cpp: CCITT T.4 / T.6 (Group 3 / Group 4 facsimile) strip decoding into framed 1-bit
// rows.
//
// A strip may come in pieces: the decoders keep everything between calls in the caller's
// CCITTDecodeState (bit buffer, the partial row, where the row decoder stopped) and never
// allocate.  Rows are decoded into run lists of black runs and drawn word by word.
//
// Entry points:
//   i_getCCITTDecStateSize, i_initCCITTDecState, i_decodeMRStrip, i_decodeMMRStrip,
//   i_startCCITTStream, i_decodeCCITTRow, i_drawCCITTRow, i_nextCCITTRow
// Private:
//   Reader (the bit reader), rowLists, resetStream, row1D, decodeRow1D,
//   decodeRow2D, findEol, drawRuns, drawRow, decodeStrip

#include <bit>
#include <cstring>
#include <initializer_list>

#include "codecs/ccitt/ccitt.h"
#include "codecs/ccitt/ccitt_tables.h"
#include "codecs/ccitt/mmr_core.h"
#include "imagelib/wordio.h"

namespace {

using namespace ccitt;

constexpr uint32_t kResume1DWhite = 1;
constexpr uint32_t kResume1DBlack = 2;

constexpr uint32_t kEolPattern = 0x800;  // 000000000001 with the first bit in bit 0
constexpr int32_t kEolBits = kEolLength;
constexpr uint32_t kEolMask = 0xfff;  // the next kEolBits bits
constexpr int32_t kFieldsSize = static_cast<int32_t>(sizeof(CCITTDecodeState));
static_assert(kFieldsSize == 72, "the run lists start at byte 72 of the state");

// Largest framed width whose state size fits a signed 32-bit size.
constexpr int64_t kMaxFramedWidth = 0x0fffff00;

int64_t stateSize(int64_t framedWidth) {
  return ((framedWidth - 63) / 2) * 16 + 120;
}

// The bit reader.  buf holds cnt pending bits, the next stream bit in bit 0 (bytes enter
// bit-reversed), so a code is found by a table lookup on the low bits.
//   1. Refill policy: before each code lookup, when 16 bits or fewer are held, two bytes are
//      taken.  With fewer than two bytes left and more input to come, the last byte is taken
//      and the decoder suspends; it never reads a code past the end of the input.  With final
//      set it goes on with what is left.  The bytes taken are what a call reports as consumed.
//   2. The EOL search takes single bytes too: it suspends only when no byte is left.
struct Reader {
  uint32_t buf;
  int32_t cnt;
  const uint8_t* p;
  const uint8_t* end;
  bool final;

  // Answers false when the decoder must suspend.
  bool need() {
    if (cnt > 16) return true;
    if (end - p >= 2) {
      buf |=
          (static_cast<uint32_t>(kBitReverse[p[0]]) | static_cast<uint32_t>(kBitReverse[p[1]]) << 8)
          << cnt;
      p += 2;
      cnt += 16;
      return true;
    }
    if (p != end) takeByte();
    return final;
  }
  void takeByte() {
    buf |= static_cast<uint32_t>(kBitReverse[*p++]) << cnt;
    cnt += 8;
  }
  void refillForEol() {
    if (cnt > 16) return;
    if (end - p >= 2) {
      takeByte();
      takeByte();
    } else if (p != end) {
      takeByte();
    }
  }
  void skip(int32_t n) {
    buf >>= n;
    cnt -= n;
  }
  // Zero bits before the next 12 that are not all zero, keeping at least 11 bits.
  int32_t leadingZerosToDrop() const {
    const int32_t z = buf == 0 ? cnt : std::countr_zero(buf);
    return (z < cnt ? z : cnt) - 11;
  }
  bool onlyZerosLeft() const {
    if (buf != 0) return false;
    for (const uint8_t* q = p; q != end; ++q) {
      if (*q != 0) return false;
    }
    return true;
  }
  // A pattern that is no code: corrupt, or with final set and nothing but zeros left, the
  // end of the input inside the strip.
  uint32_t badCode() const { return final && onlyZerosLeft() ? kIpMoreInput : kIpDecodeError; }

  // The reader of the shared two-dimensional row decoder (mmr_core.h, note 1): strict.
  static constexpr bool kLenient = false;
  uint32_t mode() const { return kModeTable[buf & 0x7f]; }
  uint32_t run(bool black) const {
    return black ? kBlackTable[buf & 0x1fff] : kWhiteTable[buf & 0xfff];
  }
  bool shortOf(int32_t n) const { return n > cnt; }
  bool eolNext() const { return cnt >= kEolBits && (buf & kEolMask) == kEolPattern; }
};

int32_t* listAt(CCITTDecodeState* ds, uint32_t offset) {
  return reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(ds) + offset);
}
const int32_t* listAt(const CCITTDecodeState* ds, uint32_t offset) {
  return reinterpret_cast<const int32_t*>(reinterpret_cast<const uint8_t*>(ds) + offset);
}

RowLists rowLists(CCITTDecodeState* ds) {
  const bool swapped = ds->toggle != 0;
  int32_t* cur = listAt(ds, swapped ? ds->listBOffset : ds->listAOffset);
  const int32_t* ref = listAt(ds, swapped ? ds->listAOffset : ds->listBOffset);
  return RowLists{cur, ref + 2, ds->width, (ds->width + 1) / 2};
}

void resetStream(CCITTDecodeState* ds) {
  ds->bitBuffer = 0;
  ds->bitCount = 0;
  ds->resumePoint = kCCITTResumeNone;
  ds->resumePair = 0;
  ds->resumeRefPair = 0;
  ds->resumePosition = 0;
  ds->rowConsumed = 0;
  ds->toggle = 0;
  ds->rowTag = 1;
  closeList(listAt(ds, ds->listBOffset), 1, ds->width);
  ds->active = 1;
}

// Decodes (or resumes) a one-dimensional (modified Huffman) row.  Answers kIpOk with the list
// closed, kIpMoreInput (suspended with the row saved, or with final set the input ended),
// kIpDecodeError.  empty tells a row ended by an EOL before taking any bit.
//   1. Before each code, zero bits are dropped while the next 12 are all 0 (fill).
//   2. An EOL where a run code is expected ends the row: the run of the current colour
//      reaches the right edge; the EOL stays in the input for the EOL search.
//   3. A run past the right edge, or a black run more than the list can hold, is corrupt.
[[gnu::always_inline]] inline uint32_t row1D(CCITTDecodeState* ds, Reader& r, const RowLists& row,
                                             bool resume, bool& empty) {
  int32_t* cur = row.cur;
  const int32_t w = row.width;
  uint32_t phase = kResume1DWhite;
  int32_t a0 = 0;
  int32_t pi = 1;
  uint32_t took = 0;
  if (resume) {
    phase = ds->resumePoint;
    a0 = ds->resumePosition;
    pi = ds->resumePair;
    took = ds->rowConsumed;
  }
  empty = false;
  if (w == 0) goto finished;
  for (;;) {
    if (!r.need()) {
      ds->resumePoint = phase;
      ds->resumePosition = a0;
      ds->resumePair = pi;
      ds->rowConsumed = took;
      return kIpMoreInput;
    }
    if (r.cnt >= kEolBits && (r.buf & kEolMask) == 0) {
      r.skip(r.leadingZerosToDrop());
      took = 1;
      continue;
    }
    const bool black = phase == kResume1DBlack;
    const uint32_t e = black ? kBlackTable[r.buf & 0x1fff] : kWhiteTable[r.buf & 0xfff];
    const int32_t len = static_cast<int32_t>(e & 15);
    if (len == 0) return r.badCode();
    if (len > r.cnt) return kIpMoreInput;
    const int32_t run = static_cast<int32_t>(e >> 4);
    if (run == kRunEol) {
      if (black) cur[2 * pi++ + 1] = w - 1;
      empty = took == 0;
      goto finished;
    }
    if (run > w - a0) return kIpDecodeError;
    r.skip(len);
    took = 1;
    a0 += run;
    if (run >= kMakeUpMin) continue;
    if (!black) {
      if (a0 == w) goto finished;
      if (pi > row.capacity) return kIpDecodeError;
      cur[2 * pi] = a0;
      phase = kResume1DBlack;
    } else {
      cur[2 * pi++ + 1] = a0 - 1;
      phase = kResume1DWhite;
      if (a0 == w) goto finished;
    }
  }
finished:
  closeList(cur, pi, w);
  ds->resumePoint = kCCITTResumeNone;
  return kIpOk;
}

// The row decoders work on a copy of the bit reader, so that it stays in registers.
uint32_t decodeRow1D(CCITTDecodeState* ds, Reader& reader, const RowLists& row, bool resume,
                     bool& empty) {
  Reader r = reader;
  const uint32_t res = row1D(ds, r, row, resume, empty);
  reader = r;
  return res;
}

uint32_t decodeRow2D(CCITTDecodeState* ds, Reader& reader, const RowLists& row, bool resume) {
  Reader r = reader;
  const uint32_t res = mmrRow(ds, r, row, resume);
  reader = r;
  return res;
}

// Searches the EOL that leads a T.4 row and reads the tag bit behind it.  Answers kIpOk with
// rowTag set, or kIpMoreInput with resume point kCCITTResumeEolSearch.
//   1. Bits are dropped until the next 12 are 000000000001; the lowest set bit tells how far
//      at once.
//   2. EOL mode 2: the first row of a strip may start without an EOL when nothing is buffered
//      and the first byte is not 0.
uint32_t findEol(CCITTDecodeState* ds, Reader& r) {
  if (ds->eolMode == 2 && ds->rowsDone == 0 && r.cnt == 0 && r.p != r.end && *r.p != 0) {
    ds->rowTag = 1;
    ds->resumePoint = kCCITTResumeNone;
    return kIpOk;
  }
  const bool tagged = ds->twoDimensional != 0;
  for (;;) {
    r.refillForEol();
    if (r.cnt < kEolBits) break;  // no byte left
    if ((r.buf & kEolMask) == kEolPattern) {
      if (tagged && r.cnt < kEolBits + 1) break;
      r.skip(kEolBits);
      ds->rowTag = 1;
      if (tagged) {
        ds->rowTag = (r.buf & 1) != 0 ? 1 : 2;
        r.skip(1);
      }
      ds->resumePoint = kCCITTResumeNone;
      return kIpOk;
    }
    if ((r.buf & kEolMask) == 0) {
      r.skip(r.leadingZerosToDrop());
    } else {
      r.skip(std::countr_zero(r.buf) + 1);
    }
  }
  ds->resumePoint = kCCITTResumeEolSearch;
  return kIpMoreInput;
}

// Draws a closed run list (from pair 1) into a row of native words, shifted right.
//   1. Only words that hold a black pixel are written.  acc gathers the pixels of the word of
//      the last run and is stored after every run, so a word shared by several runs ends up
//      with all of them; the words between the ends of a long run are set to all ones.
//   2. Runs are in increasing order, so a word once left is never met again: in merge mode its
//      old value (base) is read when a run first reaches it.
template <bool kMerge>
uint32_t drawRuns(const int32_t* pair, int32_t width, uint8_t* row, uint64_t shift) {
  const uint32_t uw = static_cast<uint32_t>(width);
  uint32_t acc = 0;
  uint32_t base = 0;
  int64_t cw = -1;
  for (int32_t k = (width + 1) / 2; pair[0] != width; pair += 2) {
    const int32_t s = pair[0];
    const int32_t e = pair[1];
    if (--k < 0) return kIpDecodeError;  // no closing pair where the list ends
    if (e < s) continue;                 // a run of length 0 draws nothing
    if ((static_cast<uint32_t>(s) >= uw) | (static_cast<uint32_t>(e) >= uw)) {
      return kIpDecodeError;
    }
    const uint64_t fs = static_cast<uint64_t>(s) + shift;
    const uint64_t fe = static_cast<uint64_t>(e) + shift;
    const int64_t ws = static_cast<int64_t>(fs >> 5);
    const int64_t we = static_cast<int64_t>(fe >> 5);
    const uint32_t first = 0xffffffffu >> (fs & 31);
    const uint32_t last = 0xffffffffu << (31 - (fe & 31));
    const bool same = ws == cw;
    acc = same ? acc : 0;
    if (kMerge) base = same ? base : load32(row + 4 * ws);
    if (ws == we) {
      acc |= first & last;
      store32(row + 4 * ws, base | acc);
      cw = ws;
      continue;
    }
    store32(row + 4 * ws, base | acc | first);
    for (int64_t q = ws + 1; q < we; ++q) store32(row + 4 * q, 0xffffffffu);
    if (kMerge) base = load32(row + 4 * we);
    acc = last;
    cw = we;
    store32(row + 4 * we, base | acc);
  }
  return kIpOk;
}

uint32_t drawRow(const RowLists& row, uint8_t* dst, bool merge, uint64_t shift) {
  const int32_t* first = row.cur + 2;
  return merge ? drawRuns<true>(first, row.width, dst, shift)
               : drawRuns<false>(first, row.width, dst, shift);
}

// The strip driver of both decoders.
//   1. Rows go on until the strip's rows are done; a row decoder that needs input (7)
//      suspends the call with final 0, and loses the strip with final set.
//   2. T.4: an EOL search before each row; without the two-dimensional flag, five empty rows
//      in one call (six EOLs) are the RTC that ends the strip.
//   3. T.6: an EOFB ends the strip: its row is drawn and counted, and the bits after it are
//      not read (the stream ends).
//   4. Any failure but a suspension ends the strip and the stream: a continued call is then
//      refused with kIpBadParam.
template <bool kMmr>
uint32_t decodeStrip(CCITTDecodeState* ds, uint8_t* dstBase, int32_t dstRow, uint32_t rows,
                     uint32_t stride, uint32_t merge, const uint8_t* src, uint32_t srcLen,
                     uint32_t continueStrip, uint32_t continueStream, uint32_t final,
                     uint32_t* done, uint32_t* inputUsedUp, uint32_t* percent, uint32_t* consumed) {
  if (ds == nullptr || src == nullptr || done == nullptr || inputUsedUp == nullptr ||
      percent == nullptr || consumed == nullptr) {
    return kIpBadParam;
  }
  if ((continueStrip != 0 && ds->started == 0) || (continueStream != 0 && ds->active == 0)) {
    return kIpBadParam;
  }
  if (continueStrip == 0) {
    ds->started = 1;
    ds->rowsDone = 0;
  }
  if (continueStream == 0) resetStream(ds);

  Reader r{ds->bitBuffer, ds->bitCount, src, src + srcLen, final != 0};
  const bool tagged = !kMmr && ds->twoDimensional != 0;
  uint32_t result = kIpOk;
  uint32_t isDone = 0;
  int32_t emptyRows = 0;
  bool ended = false;  // the strip ended (RTC, EOFB or a failure)
  while (ds->rowsDone < rows) {
    const RowLists row = rowLists(ds);
    const uint32_t rp = ds->resumePoint;
    bool empty = false;
    uint32_t res;
    if (kMmr) {
      res = decodeRow2D(ds, r, row, rp != kCCITTResumeNone);
    } else if (rp == kCCITTResumeNone || rp == kCCITTResumeEolSearch) {
      res = findEol(ds, r);
      if (res == kIpOk) {
        res = ds->rowTag == 1 ? decodeRow1D(ds, r, row, false, empty)
                              : decodeRow2D(ds, r, row, false);
      }
    } else if (rp <= kResume1DBlack) {
      res = decodeRow1D(ds, r, row, true, empty);
    } else {
      res = decodeRow2D(ds, r, row, true);
    }

    if (res == kIpOk && !kMmr && !tagged) {
      emptyRows = empty ? emptyRows + 1 : 0;
      if (emptyRows == 5) {  // RTC: the strip ends here
        ended = true;
        break;
      }
    }
    if (res == kIpOk || (kMmr && res == kCCITTEndOfBlock)) {
      if (dstBase != nullptr) {
        const int64_t y = static_cast<int64_t>(dstRow) + ds->rowsDone;
        const uint32_t drawn = drawRow(row, dstBase + y * stride + 4, merge != 0, 0);
        if (drawn != kIpOk) {
          result = drawn;
          ended = true;
          break;
        }
      }
      ++ds->rowsDone;
      if (res == kCCITTEndOfBlock) {
        isDone = 1;
        ds->active = 0;
        break;
      }
      if (kMmr || tagged) ds->toggle ^= 1;
      continue;
    }
    result = res;
    ended = res != kIpMoreInput || r.final;
    break;
  }
  if (ds->rowsDone >= rows) isDone = 1;
  if (ended) {
    ds->started = 0;
    ds->active = 0;
    ds->resumePoint = kCCITTResumeNone;
  }
  ds->bitBuffer = r.buf;
  ds->bitCount = r.cnt;
  *done = isDone;
  *consumed = static_cast<uint32_t>(r.p - src);
  *inputUsedUp = (r.p == r.end || result == kIpMoreInput || (ended && result == kIpOk)) ? 1 : 0;
  *percent = ds->rowsDone >= rows
                 ? 100u
                 : static_cast<uint32_t>(static_cast<uint64_t>(ds->rowsDone) * 100 / rows);
  return result;
}

}  // namespace

uint32_t i_getCCITTDecStateSize(IPWState*, int32_t framedWidth, uint32_t* size) {
  if (size == nullptr || framedWidth < 64 || framedWidth > kMaxFramedWidth) return kIpBadParam;
  *size = static_cast<uint32_t>(stateSize(framedWidth));
  return kIpOk;
}

uint32_t i_initCCITTDecState(IPWState*, CCITTDecodeState* decState, int32_t framedWidth,
                             int32_t twoDimensional, int32_t eolMode, int32_t bufferSize) {
  if (decState == nullptr || framedWidth < 64 || framedWidth > kMaxFramedWidth) {
    return kIpBadParam;
  }
  if (stateSize(framedWidth) > bufferSize || eolMode < 0 || eolMode > 2) return kIpBadParam;
  const int32_t n = (framedWidth - 63) / 2;
  CCITTDecodeState* ds = decState;
  std::memset(ds, 0, sizeof(CCITTDecodeState));
  ds->width = framedWidth - 64;
  ds->listAOffset = static_cast<uint32_t>(kFieldsSize);
  ds->listBOffset = static_cast<uint32_t>(kFieldsSize + (n + 3) * 8);
  ds->rowTag = 1;
  ds->eolMode = static_cast<uint32_t>(eolMode);
  ds->twoDimensional = static_cast<uint32_t>(twoDimensional);
  for (uint32_t offset : {ds->listAOffset, ds->listBOffset}) {
    int32_t* list = listAt(ds, offset);
    list[0] = -1;
    list[1] = -1;
    std::memset(list + 2, 0, static_cast<size_t>(n + 2) * 8);
  }
  return kIpOk;
}

uint32_t i_decodeMRStrip(IPWState*, CCITTDecodeState* decState, uint8_t* dstBase, int32_t dstRow,
                         uint32_t rows, uint32_t stride, uint32_t merge, const uint8_t* src,
                         uint32_t srcLen, uint32_t continueStrip, uint32_t continueStream,
                         uint32_t final, uint32_t* done, uint32_t* inputUsedUp, uint32_t* percent,
                         uint32_t* consumed) {
  return decodeStrip<false>(decState, dstBase, dstRow, rows, stride, merge, src, srcLen,
                            continueStrip, continueStream, final, done, inputUsedUp, percent,
                            consumed);
}

uint32_t i_decodeMMRStrip(IPWState*, CCITTDecodeState* decState, uint8_t* dstBase, int32_t dstRow,
                          uint32_t rows, uint32_t stride, uint32_t merge, const uint8_t* src,
                          uint32_t srcLen, uint32_t continueStrip, uint32_t continueStream,
                          uint32_t final, uint32_t* done, uint32_t* inputUsedUp, uint32_t* percent,
                          uint32_t* consumed) {
  return decodeStrip<true>(decState, dstBase, dstRow, rows, stride, merge, src, srcLen,
                           continueStrip, continueStream, final, done, inputUsedUp, percent,
                           consumed);
}

uint32_t i_startCCITTStream(IPWState*, CCITTDecodeState* decState) {
  if (decState == nullptr) return kIpBadParam;
  resetStream(decState);
  return kIpOk;
}

uint32_t i_decodeCCITTRow(IPWState*, CCITTDecodeState* decState, CCITTRowInput* input, int32_t kind,
                          int32_t align) {
  if (decState == nullptr || input == nullptr || input->data == nullptr ||
      input->position > input->length || decState->active == 0) {
    return kIpBadParam;
  }
  const uint32_t rp = decState->resumePoint;
  const bool resume = rp != kCCITTResumeNone;
  if ((kind != 1 && kind != 2) || (align != 0 && align != 8 && align != 16) ||
      rp == kCCITTResumeEolSearch || (resume && (kind == 1) != (rp <= kResume1DBlack))) {
    return kIpBadParam;
  }
  CCITTDecodeState* ds = decState;
  Reader r{ds->bitBuffer, ds->bitCount, input->data + input->position, input->data + input->length,
           input->final != 0};
  const RowLists row = rowLists(ds);
  bool empty = false;
  const uint32_t res =
      kind == 1 ? decodeRow1D(ds, r, row, resume, empty) : decodeRow2D(ds, r, row, resume);
  if (res == kIpOk && align != 0) r.skip(r.cnt % align);
  if (res != kIpOk && !(res == kIpMoreInput && !r.final)) {
    ds->active = 0;
    ds->resumePoint = kCCITTResumeNone;
  }
  ds->bitBuffer = r.buf;
  ds->bitCount = r.cnt;
  input->position = static_cast<uint32_t>(r.p - input->data);
  return res;
}

uint32_t i_drawCCITTRow(IPWState*, const CCITTDecodeState* decState, uint8_t* row, uint32_t shift,
                        uint32_t merge) {
  if (decState == nullptr || row == nullptr) return kIpBadParam;
  const bool swapped = decState->toggle != 0;
  const int32_t* cur = listAt(decState, swapped ? decState->listBOffset : decState->listAOffset);
  return merge != 0 ? drawRuns<true>(cur + 2, decState->width, row, shift)
                    : drawRuns<false>(cur + 2, decState->width, row, shift);
}

uint32_t i_nextCCITTRow(IPWState*, CCITTDecodeState* decState) {
  if (decState == nullptr || decState->resumePoint != kCCITTResumeNone) return kIpBadParam;
  decState->toggle ^= 1;
  return kIpOk;
}
