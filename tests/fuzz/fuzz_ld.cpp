// fuzz_ld: the LD strip decoder on any input.
//
// Input: 5 header bytes, then the coded strip.
//   0-1  width (little-endian, modulo 3000; 0 allowed)
//   2    rows (modulo 120)
//   3    bits 0-1 how the strip is fed: whole; one byte per call; pieces of random length;
//        whole without final, then an empty final call; bits 2-5 the buffer row of the first
//        row (32 + value, so the pattern phase varies); bit 6: decode the rows as two strips,
//        the second continuing the bit stream
//   4    seed of the piece lengths
//
// Checks beyond the sanitizers: the decoder always finishes a strip given final input, writes
// nothing outside the image words, takes every byte of a call that asks for more, and gives
// in pieces the rows of one whole call.

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "codecs/ld/ld.h"

namespace {

constexpr uint32_t kCanary = 0xa5c3e1f0u;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

struct Frame {
  uint32_t width, rows, wordsPerRow;
  std::vector<uint32_t> words;
  Frame(uint32_t w, uint32_t r)
      : width(w),
        rows(r),
        wordsPerRow((w + 64 + 31) / 32),
        words((r + 64) * wordsPerRow, kCanary) {}
  uint8_t* base() { return reinterpret_cast<uint8_t*>(words.data()); }
  uint32_t stride() const { return wordsPerRow * 4; }
  // Only the image words of rows [top, top + n) may change.
  bool outsideIntact(uint32_t top, uint32_t n) const {
    const uint32_t imageWords = (width + 31) / 32;
    for (uint32_t y = 0; y < rows + 64; ++y) {
      for (uint32_t k = 0; k < wordsPerRow; ++k) {
        const bool image = y >= top && y < top + n && k >= 1 && k <= imageWords;
        if (!image && words[y * wordsPerRow + k] != kCanary) return false;
      }
    }
    return true;
  }
};

std::vector<uint8_t> newState(uint32_t width) {
  uint32_t size = 0;
  check(i_getLDStateSize(nullptr, static_cast<int32_t>(width) + 64, &size) == 0);
  std::vector<uint8_t> state(size, 0xcd);
  check(i_initLDState(nullptr, reinterpret_cast<LDDecodeState*>(state.data()),
                      static_cast<int32_t>(width) + 64, size) == 0);
  return state;
}

// Feeds one strip; pattern 0 whole, 1 bytes, 2 random pieces, 3 whole without final.  Answers
// the bytes consumed.
size_t runStrip(LDDecodeState* ds, uint8_t* base, uint32_t stride, int32_t dstRow, uint32_t rows,
                const uint8_t* data, size_t size, int pattern, uint32_t seed, bool continueStream) {
  std::mt19937 rng(seed);
  size_t pos = 0;
  for (bool first = true;; first = false) {
    size_t len = size - pos;
    uint32_t final = 1;
    if (pattern == 1) len = len > 0 ? 1 : 0;
    if (pattern == 2) len = std::min<size_t>(len, rng() % 9);
    if (pattern == 3 && first) final = 0;
    if ((pattern == 1 || pattern == 2) && pos + len < size) final = 0;
    uint32_t done = 0, used = 0, percent = 0, consumed = 0;
    static const uint8_t kNothing = 0;
    const uint32_t rc = i_decodeLDStrip(
        nullptr, ds, base, dstRow, rows, stride, len > 0 ? data + pos : &kNothing,
        static_cast<uint32_t>(len), first ? 0 : 1, first ? (continueStream ? 1 : 0) : 1, final,
        &done, &used, &percent, &consumed);
    check(consumed <= len && percent <= 100);
    pos += consumed;
    if (final != 0) {
      check(rc == 0 && done == 1);
      return pos;
    }
    check(rc == 0 || rc == kIpMoreInput);
    if (rc == 0) return pos;
    check(done == 0 && used == 1 && consumed == len);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint32_t width = (data[0] | data[1] << 8) % 3000;
  const uint32_t rows = data[2] % 120;
  const int pattern = data[3] & 3;
  const int32_t dstRow = 32 + ((data[3] >> 2) & 15);
  const bool twoStrips = (data[3] & 64) != 0 && rows >= 2;
  const uint32_t seed = data[4];
  data += 5;
  size -= 5;

  std::vector<uint8_t> state = newState(width);
  auto* ds = reinterpret_cast<LDDecodeState*>(state.data());
  Frame pieces(width, rows + 16);
  const uint32_t firstRows = twoStrips ? rows / 2 : rows;
  const size_t used = runStrip(ds, pieces.base(), pieces.stride(), dstRow, firstRows, data, size,
                               pattern, seed, false);
  if (twoStrips) {
    runStrip(ds, pieces.base(), pieces.stride(), dstRow + static_cast<int32_t>(firstRows),
             rows - firstRows, data + used, size - used, 0, 0, true);
  }
  check(pieces.outsideIntact(static_cast<uint32_t>(dstRow), rows));

  if (pattern != 0 && !twoStrips) {
    std::vector<uint8_t> state2 = newState(width);
    Frame whole(width, rows + 16);
    runStrip(reinterpret_cast<LDDecodeState*>(state2.data()), whole.base(), whole.stride(), dstRow,
             rows, data, size, 0, 0, false);
    check(std::memcmp(pieces.words.data(), whole.words.data(), whole.words.size() * 4) == 0);
  }
  return 0;
}
