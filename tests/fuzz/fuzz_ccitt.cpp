// fuzz_ccitt: the CCITT T.4 / T.6 strip decoders and the row-level functions on any input.
//
// Input: 6 header bytes, then the coded strip.
//   0-1  width (little-endian, modulo 2600; 0 allowed)
//   2    bit 0 T.6, bit 1 two-dimensional T.4, bits 2-3 EOL mode, bit 4 merge,
//        bit 5 no destination, bits 6-7 how the strip is fed: whole; one byte per call;
//        pieces of random length; whole without final, then an empty final call
//   3    rows (modulo 80)
//   4    seed of the piece lengths
//   5    bit 0: decode the rows as two strips, the second continuing the bit stream;
//        bit 1: drive the row-level functions instead (bit 2 kind, bits 3-4 align, rest shift)
//
// Checks beyond the sanitizers: nothing is written outside the image words; a call that asks
// for more input took every byte it was given; fed in pieces, the strip decodes to the rows
// and the result of one whole call (where the result can depend on the pieces, only the
// implications that must hold).

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "codecs/ccitt/ccitt.h"

namespace {

constexpr uint32_t kCanary = 0xa5c3e1f0u;

struct Frame {
  uint32_t width, rows, wordsPerRow;
  std::vector<uint32_t> words;
  Frame(uint32_t w, uint32_t r)
      : width(w), rows(r), wordsPerRow((w + 64 + 31) / 32), words((r + 64) * wordsPerRow) {
    const uint32_t imageWords = (w + 31) / 32;
    for (uint32_t y = 0; y < r + 64; ++y) {
      for (uint32_t k = 0; k < wordsPerRow; ++k) {
        const bool image = y >= 32 && y < r + 32 && k >= 1 && k <= imageWords;
        words[y * wordsPerRow + k] = image ? (y * 2654435761u + k) & 0x11111111u : kCanary;
      }
    }
  }
  uint8_t* base() { return reinterpret_cast<uint8_t*>(words.data()); }
  uint32_t stride() const { return wordsPerRow * 4; }
  bool frameIntact() const {
    const uint32_t imageWords = (width + 31) / 32;
    for (uint32_t y = 0; y < rows + 64; ++y) {
      for (uint32_t k = 0; k < wordsPerRow; ++k) {
        const bool image = y >= 32 && y < rows + 32 && k >= 1 && k <= imageWords;
        if (!image && words[y * wordsPerRow + k] != kCanary) return false;
      }
    }
    return true;
  }
};

void check(bool ok) {
  if (!ok) __builtin_trap();
}

struct Outcome {
  uint32_t result = 0;
  uint32_t done = 0;
  uint32_t rowsDone = 0;
};

std::vector<uint8_t> newState(uint32_t width, int32_t twoD, int32_t eolMode) {
  uint32_t size = 0;
  check(i_getCCITTDecStateSize(nullptr, static_cast<int32_t>(width) + 64, &size) == 0);
  std::vector<uint8_t> state(size, 0xcd);
  const uint32_t init = i_initCCITTDecState(
      nullptr, reinterpret_cast<CCITTDecodeState*>(state.data()), static_cast<int32_t>(width) + 64,
      twoD, eolMode, static_cast<int32_t>(size));
  check(init == (eolMode <= 2 ? 0u : 2u));
  if (init != 0) state.clear();
  return state;
}

// Feeds one strip; pattern 0 whole, 1 bytes, 2 random pieces, 3 whole without final.
Outcome runStrip(bool mmr, CCITTDecodeState* ds, uint8_t* base, uint32_t stride, uint32_t merge,
                 int32_t dstRow, uint32_t rows, const uint8_t* data, size_t size, int pattern,
                 uint32_t seed, bool continueStream) {
  auto decode = mmr ? i_decodeMMRStrip : i_decodeMRStrip;
  std::mt19937 rng(seed);
  Outcome out;
  size_t pos = 0;
  for (bool first = true;; first = false) {
    size_t len = size - pos;
    uint32_t final = 1;
    if (pattern == 1) len = len > 0 ? 1 : 0;
    if (pattern == 2) len = std::min<size_t>(len, rng() % 9);
    if (pattern == 3 && first) final = 0;
    if (pattern != 0 && pattern != 3 && pos + len < size) final = 0;
    uint32_t used = 0, percent = 0, consumed = 0;
    static const uint8_t kNothing = 0;
    out.result =
        decode(nullptr, ds, base, dstRow, rows, stride, merge, len > 0 ? data + pos : &kNothing,
               static_cast<uint32_t>(len), first ? 0 : 1, first ? (continueStream ? 1 : 0) : 1,
               final, &out.done, &used, &percent, &consumed);
    check(out.result != 2);
    check(consumed <= len);
    check(percent <= 100);
    pos += consumed;
    if (out.result != kIpMoreInput || final != 0) break;
    check(out.done == 0 && used == 1 && consumed == len);
  }
  out.rowsDone = ds->rowsDone;
  return out;
}

void rowLevel(const uint8_t* data, size_t size, uint32_t width, uint32_t rows, uint8_t flags) {
  std::vector<uint8_t> state = newState(width, 0, 2);
  auto* ds = reinterpret_cast<CCITTDecodeState*>(state.data());
  const int32_t kind = (flags & 4) ? 2 : 1;
  const int32_t align = ((flags >> 3) & 3) == 1 ? 8 : ((flags >> 3) & 3) == 2 ? 16 : 0;
  const uint32_t shift = flags >> 5;
  const uint32_t words = (width + shift + 31) / 32;
  check(i_startCCITTStream(nullptr, ds) == 0);
  CCITTRowInput in{data, static_cast<uint32_t>(size), 0, 1};
  for (uint32_t y = 0; y < rows; ++y) {
    const uint32_t r = i_decodeCCITTRow(nullptr, ds, &in, kind, align);
    if (r != 0 && r != kCCITTEndOfBlock) break;
    std::vector<uint32_t> row(words + 1, kCanary);
    row[words] = kCanary;
    check(i_drawCCITTRow(nullptr, ds, reinterpret_cast<uint8_t*>(row.data()), shift, y & 1) == 0);
    check(row[words] == kCanary);
    if (r != 0 || i_nextCCITTRow(nullptr, ds) != 0) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const uint32_t width = (data[0] | data[1] << 8) % 2600;
  const uint8_t mode = data[2];
  const bool mmr = mode & 1;
  const int32_t twoD = (mode >> 1) & 1;
  const int32_t eolMode = (mode >> 2) & 3;
  const uint32_t merge = (mode >> 4) & 1;
  const bool noDestination = (mode >> 5) & 1;
  const int pattern = mode >> 6;
  const uint32_t rows = data[3] % 80;
  const uint32_t seed = data[4];
  const uint8_t extra = data[5];
  data += 6;
  size -= 6;

  if (extra & 2) {
    rowLevel(data, size, width, rows, extra);
    return 0;
  }
  std::vector<uint8_t> state = newState(width, twoD, eolMode);
  if (state.empty()) return 0;
  auto* ds = reinterpret_cast<CCITTDecodeState*>(state.data());
  Frame pieces(width, rows);
  uint8_t* base = noDestination ? nullptr : pieces.base();
  const bool twoStrips = (extra & 1) != 0 && rows >= 2;
  const uint32_t firstRows = twoStrips ? rows / 2 : rows;
  Outcome a = runStrip(mmr, ds, base, pieces.stride(), merge, 32, firstRows, data, size, pattern,
                       seed, false);
  if (twoStrips && a.result == 0 && a.done == 1) {
    // The second strip continues the bit stream where the first one stopped; when that
    // stopped at an EOFB, the stream is over and the continuation is refused.
    const uint32_t cont = ds->active;
    uint32_t d = 0, u = 0, p = 0, c = 0;
    const uint32_t r2 = (mmr ? i_decodeMMRStrip : i_decodeMRStrip)(
        nullptr, ds, base, static_cast<int32_t>(32 + firstRows), rows - firstRows, pieces.stride(),
        merge, data, 0, 0, 1, 1, &d, &u, &p, &c);
    check(cont != 0 || r2 == 2);
  }
  check(pieces.frameIntact());

  // The same strip in one call gives what the pieces gave.  Without tag bits a T.4 strip
  // counts its RTC within one call, so pieces may see empty rows where one call sees the end.
  if (pattern != 0 && (mmr || twoD != 0) && !twoStrips) {
    std::vector<uint8_t> state2 = newState(width, twoD, eolMode);
    auto* ds2 = reinterpret_cast<CCITTDecodeState*>(state2.data());
    Frame whole(width, rows);
    const Outcome b = runStrip(mmr, ds2, noDestination ? nullptr : whole.base(), whole.stride(),
                               merge, 32, rows, data, size, 0, 0, false);
    check((a.result == 0) == (b.result == 0));
    check((a.result == kCCITTEndOfBlock) == (b.result == kCCITTEndOfBlock));
    if (b.result == kIpDecodeError) check(a.result == kIpDecodeError);
    if (a.result == 0) {
      check(a.done == b.done && a.rowsDone == b.rowsDone);
      check(std::memcmp(pieces.words.data(), whole.words.data(), whole.words.size() * 4) == 0);
    }
  }
  return 0;
}
