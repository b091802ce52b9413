// fuzz_token: token dictionaries and strips, and the record's pools, on any input.
//
// Input: byte 0 flags (bit 0: two dictionary blocks; bits 1-7: the allocation that fails, 0
// none), bytes 1-2 width and 3-4 height (little-endian, modulo 700), then the length of each
// dictionary block (2 bytes each), the blocks, and the strip.  The blocks are decoded under
// the identifiers 7 and 3, the strip into a framed image and again into a window of its rows.
//
// Checks beyond the sanitizers: every block the record's allocator gave out is given back, with
// its size, by the destroy operation (also after a failed allocation); nothing is drawn outside
// the framed image, nor outside the rows of a window.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "codecs/token/token.h"
#include "imagelib/ipwstate.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

struct Heap {
  std::map<void*, uint32_t> live;
  uint32_t calls = 0, failAt = 0;
};
Heap* gHeap = nullptr;

void* heapAlloc(void*, IPWState*, uint32_t size, uint32_t) {
  if (++gHeap->calls == gHeap->failAt) return nullptr;
  void* p = malloc(size == 0 ? 1 : size);
  gHeap->live[p] = size;
  return p;
}
void heapFree(void*, IPWState*, void* block, uint32_t size) {
  auto it = gHeap->live.find(block);
  check(it != gHeap->live.end() && it->second == size);
  gHeap->live.erase(it);
  free(block);
}

constexpr uint32_t kCanary = 0x5ac3e1f0u;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const bool two = data[0] & 1;
  const uint32_t width = (data[1] | data[2] << 8) % 700;
  const uint32_t height = (data[3] | data[4] << 8) % 700;
  size_t pos = 5;
  uint32_t lengths[2] = {};
  for (int i = 0; i < (two ? 2 : 1); ++i) {
    if (pos + 2 > size) return 0;
    lengths[i] = data[pos] | data[pos + 1] << 8;
    pos += 2;
  }
  static IPWState* state = [] {
    IPWState* s = nullptr;
    w_createState(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, 0, nullptr, nullptr, &s);
    return s;
  }();
  Heap heap;
  heap.failAt = data[0] >> 1;
  gHeap = &heap;
  TCCompressionInfo* info = nullptr;
  if (i_createTCCompressionInfo(state, &info, heapAlloc, heapFree, nullptr) != 0) {
    check(heap.live.empty());
    return 0;
  }
  const uint32_t ids[2] = {7, 3};
  for (int i = 0; i < (two ? 2 : 1); ++i) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(lengths[i], size - pos));
    i_decodeTokenDictionary(state, info, data + pos, n, ids[i], 1);
    pos += n;
  }
  const uint32_t stride = (width + 64 + 31) / 32 * 4;
  const uint32_t rows = height + 64;
  // Guard rows above and below the framed image.
  std::vector<uint32_t> words((rows + 8) * stride / 4, kCanary);
  uint8_t* base = reinterpret_cast<uint8_t*>(words.data()) + 4 * stride;
  static const uint8_t kNothing = 0;
  const uint8_t* strip = pos < size ? data + pos : &kNothing;
  const uint32_t stripLen = static_cast<uint32_t>(size - pos);
  i_decodeTokenStrip(state, info, strip, stripLen, base, static_cast<int32_t>(width + 64),
                     static_cast<int32_t>(rows), stride);
  for (uint32_t k = 0; k < 4 * stride / 4; ++k) check(words[k] == kCanary);
  for (uint32_t k = (rows + 4) * stride / 4; k < words.size(); ++k) check(words[k] == kCanary);
  // A window of rows: nothing outside it changes.
  std::vector<uint32_t> window(words.size(), kCanary);
  uint8_t* wbase = reinterpret_cast<uint8_t*>(window.data()) + 4 * stride;
  const int32_t first = 32 + static_cast<int32_t>(height / 3),
                count = static_cast<int32_t>(height / 3);
  ip_decodeTokenStripRows(state, info, strip, stripLen, wbase, static_cast<int32_t>(width + 64),
                          static_cast<int32_t>(rows), stride, first, count);
  // Only the image words of the window's rows may change (the frame words never).
  for (uint32_t y = 0; y < rows + 8; ++y) {
    const bool inside = int64_t{y} >= first + 4 && int64_t{y} < first + count + 4;
    for (uint32_t k = 0; k < stride / 4; ++k) {
      const bool image = inside && k >= 1 && k <= (width + 31) / 32;
      if (!image) check(window[y * stride / 4 + k] == kCanary);
    }
  }
  i_destroyTCCompressionInfo(state, info);
  check(heap.live.empty());
  gHeap = nullptr;
  return 0;
}
