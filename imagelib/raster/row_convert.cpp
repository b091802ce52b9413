// row_convert.cpp: the word-size probe, byte-swap row converters, packed 24-bit rows and row
// copies.
//
// The lowest layer of the library: functions over raw rows that validate nothing, poll no
// yield callback and allocate nothing.
//
//   ip_getWordSize, ip_getAlignedWordSize, ip_enterMMX, ip_leaveMMX, ip_getSwapRowFunc,
//   ip_swapRow0, ip_swapRow1, ip_swapRow2, ip_swapInvRow0, ip_swapInvRow1, ip_swapInvRow2,
//   ip_getRowConverter, ip_applyRowsFlipped, ip_packPlanesRows, ip_planesToPackedRow,
//   ip_packedToPlanesRow, ip_copyRowAtByteOffset, ip_copyRowShifted, ip_maskRowEnds,
//   i_copyRowsShifted
//
// Notes:
//  1. A library row keeps the byte of row position k at k ^ 3, so byte k of a channel word lies
//     at offset 3 - k of that word in memory, and reversing the bytes of each word turns a
//     library row into a byte stream and back.
//  2. Rows are read and written through memcpy: external buffers need not be word aligned.
//  3. Planes become packed RGB sixteen pixels at a time by byte shuffles where the processor
//     has them (SSSE3), four at a time through words otherwise and for the row's tail.

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "imagelib/pixr.h"
#include "imagelib/rows.h"
#include "imagelib/wordio.h"
#include "platform/platform.h"

namespace {

// Reverses the bytes of every word, complementing them when Invert is set; src may be dst.
template <bool Invert>
void swapWords(const void* src, void* dst, int32_t words) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  int32_t i = 0;
  for (; i + 2 <= words; i += 2) {
    uint64_t v = swapHalves(__builtin_bswap64(load64(s + 4 * i)));  // the two words stay put
    if constexpr (Invert) v = ~v;
    store64(d + 4 * i, v);
  }
  for (; i < words; ++i) {
    uint32_t v = __builtin_bswap32(load32(s + 4 * i));
    if constexpr (Invert) v = ~v;
    store32(d + 4 * i, v);
  }
}

#if defined(__x86_64__) || defined(__i386__)
bool hasByteShuffle() {
  static const bool ok = __builtin_cpu_supports("ssse3");
  return ok;
}

// Shuffle indices that make packed bytes 16 m .. 16 m + 15 of sixteen pixels from one plane's
// sixteen bytes: packed byte t is channel t % 3 (plane 2, 1, 0) of pixel t / 3, whose byte in
// a plane is (t / 3) ^ 3 (note 1); bytes of the other planes are 0x80 (zero).
using PackMasks = std::array<std::array<std::array<uint8_t, 16>, 3>, 3>;  // [m][plane][byte]
constexpr PackMasks makePackMasks() {
  PackMasks t{};
  for (int m = 0; m < 3; ++m) {
    for (int plane = 0; plane < 3; ++plane) {
      for (int u = 0; u < 16; ++u) {
        const int at = 16 * m + u;
        t[m][plane][u] = 2 - at % 3 == plane ? static_cast<uint8_t>((at / 3) ^ 3) : 0x80;
      }
    }
  }
  return t;
}
alignas(16) constexpr PackMasks kPackMasks = makePackMasks();

// Packs count runs of sixteen pixels, 48 bytes each, with nine byte shuffles; answers the
// pixels done.
__attribute__((target("ssse3"))) int32_t interleaveSixteens(const uint8_t* p0, const uint8_t* p1,
                                                            const uint8_t* p2, uint8_t* out,
                                                            int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    const int64_t at = 16 * int64_t{k};
    const __m128i planes[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + at)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + at)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(p2 + at))};
    for (int m = 0; m < 3; ++m) {
      __m128i v = _mm_setzero_si128();
      for (int plane = 0; plane < 3; ++plane) {
        const __m128i mask =
            _mm_load_si128(reinterpret_cast<const __m128i*>(kPackMasks[m][plane].data()));
        v = _mm_or_si128(v, _mm_shuffle_epi8(planes[plane], mask));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * at + 16 * m), v);
    }
  }
  return 16 * count;
}
#endif

}  // namespace

// ---- word size ----

void ip_getWordSize(IPWState* state, int32_t* wordSize) {
  if (wordSize == nullptr) return;
  if (state == nullptr || state->mmxFlag == 0) {
    *wordSize = 4;
    return;
  }
  *wordSize = plat_hasMultimediaWords() ? 8 : 4;
}

void ip_getAlignedWordSize(IPWState* state, const void* p1, int32_t stride1, const void* p2,
                           int32_t stride2, int32_t* wordSize) {
  if (wordSize == nullptr) return;
  int32_t size = 4;
  ip_getWordSize(state, &size);
  if (size == 8 && ((reinterpret_cast<uintptr_t>(p1) | reinterpret_cast<uintptr_t>(p2) |
                     static_cast<uint32_t>(stride1) | static_cast<uint32_t>(stride2)) &
                    7) != 0) {
    size = 4;
  }
  *wordSize = size;
}

void ip_enterMMX(IPWState*) {}

void ip_leaveMMX(IPWState*) {
#if defined(__x86_64__) || defined(__i386__)
  if (plat_hasMultimediaWords()) __asm__ volatile("emms");
#endif
}

// ---- byte-swap row converters ----

void ip_swapRow0(IPWState*, const void* src, void* dst, int32_t words) {
  swapWords<false>(src, dst, words);
}
void ip_swapRow1(IPWState*, const void* src, void* dst, int32_t words) {
  swapWords<false>(src, dst, words);
}
void ip_swapRow2(IPWState*, const void* src, void* dst, int32_t words) {
  swapWords<false>(src, dst, words);
}
void ip_swapInvRow0(IPWState*, const void* src, void* dst, int32_t words) {
  swapWords<true>(src, dst, words);
}
void ip_swapInvRow1(IPWState*, const void* src, void* dst, int32_t words) {
  swapWords<true>(src, dst, words);
}
void ip_swapInvRow2(IPWState*, const void* src, void* dst, int32_t words) {
  swapWords<true>(src, dst, words);
}

void ip_getSwapRowFunc(IPWState*, uint32_t invert, uint32_t direction, IpSwapRowFn* slot1,
                       IpSwapRowFn* slot2, IpSwapRowFn* slot3) {
  if (direction == 0) {
    if (slot2 != nullptr) *slot2 = invert != 0 ? ip_swapInvRow0 : ip_swapRow0;
  } else if (direction == 1) {
    if (slot1 != nullptr) *slot1 = invert != 0 ? ip_swapInvRow1 : ip_swapRow1;
  } else {
    if (slot3 != nullptr) *slot3 = invert != 0 ? ip_swapInvRow2 : ip_swapRow2;
  }
}

uint32_t ip_getRowConverter(IPWState* state, uint32_t invert, uint32_t direction, uint32_t packed,
                            IpSwapRowFn* slot1, IpSwapRowFn* slot2, IpSwapRowFn* slot3,
                            IpPlanesRowFn* packedSlot) {
  if (packed != 0) {
    if (packedSlot == nullptr) return kIpBadParam;
    *packedSlot = direction != 0 ? ip_planesToPackedRow : ip_packedToPlanesRow;
    return kIpOk;
  }
  IpSwapRowFn* slot = direction == 0 ? slot2 : direction == 1 ? slot1 : slot3;
  if (slot == nullptr) return kIpBadParam;
  ip_getSwapRowFunc(state, invert, direction, slot1, slot2, slot3);
  return kIpOk;
}

uint32_t ip_applyRowsFlipped(IPWState* state, void* pc, uint8_t* imageStart, int32_t rows,
                             uint32_t invert, int32_t pcStride, int32_t imageStride,
                             uint32_t direction) {
  IpSwapRowFn fn = nullptr;
  ip_getSwapRowFunc(state, invert, direction, &fn, &fn, &fn);
  if (fn == nullptr) return kIpNotImplemented;
  uint8_t* buffer = static_cast<uint8_t*>(pc);
  const int32_t words = pcStride / 4;
  for (int32_t k = 0; k < rows; ++k) {
    uint8_t* pcRow = buffer + int64_t{k} * pcStride;
    uint8_t* imageRow = imageStart + int64_t{rows - 1 - k} * imageStride;
    if (direction == 0) {
      fn(state, pcRow, imageRow, words);
    } else {
      fn(state, imageRow, pcRow, words);
    }
  }
  return kIpOk;
}

uint32_t ip_packPlanesRows(IPWState* state, void* packed, uint8_t* plane0, uint8_t* plane1,
                           uint8_t* plane2, int32_t rows, int32_t pixels, int32_t packedStride,
                           int32_t planeStride, uint32_t toPacked) {
  uint8_t* buffer = static_cast<uint8_t*>(packed);
  for (int32_t k = 0; k < rows; ++k) {
    const int64_t planeOffset = int64_t{rows - 1 - k} * planeStride;
    uint8_t* row = buffer + int64_t{k} * packedStride;
    if (toPacked != 0) {
      ip_planesToPackedRow(state, row, plane0 + planeOffset, plane1 + planeOffset,
                           plane2 + planeOffset, pixels);
    } else {
      ip_packedToPlanesRow(state, row, plane0 + planeOffset, plane1 + planeOffset,
                           plane2 + planeOffset, pixels);
    }
  }
  return kIpOk;
}

void ip_planesToPackedRow(IPWState*, void* packed, void* plane0, void* plane1, void* plane2,
                          int32_t pixels) {
  uint8_t* out = static_cast<uint8_t*>(packed);
  const uint8_t* p0 = static_cast<const uint8_t*>(plane0);
  const uint8_t* p1 = static_cast<const uint8_t*>(plane1);
  const uint8_t* p2 = static_cast<const uint8_t*>(plane2);
  int32_t x = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (hasByteShuffle()) {
    x = interleaveSixteens(p0, p1, p2, out, pixels / 16);
    out += 3 * int64_t{x};
  }
#endif
  // Four pixels per step: one word of each plane, twelve packed bytes.
  for (; x + 4 <= pixels; x += 4, out += 12) {
    const uint32_t a = load32(p0 + x), b = load32(p1 + x), c = load32(p2 + x);
    for (int k = 0; k < 4; ++k) {
      const int bit = 24 - 8 * k;  // pixel k of a word is its byte 3 - k
      out[3 * k] = static_cast<uint8_t>(c >> bit);
      out[3 * k + 1] = static_cast<uint8_t>(b >> bit);
      out[3 * k + 2] = static_cast<uint8_t>(a >> bit);
    }
  }
  for (; x < pixels; ++x, out += 3) {
    const int at = x ^ 3;
    out[0] = p2[at];
    out[1] = p1[at];
    out[2] = p0[at];
  }
}

void ip_packedToPlanesRow(IPWState*, void* packed, void* plane0, void* plane1, void* plane2,
                          int32_t pixels) {
  const uint8_t* in = static_cast<const uint8_t*>(packed);
  uint8_t* p0 = static_cast<uint8_t*>(plane0);
  uint8_t* p1 = static_cast<uint8_t*>(plane1);
  uint8_t* p2 = static_cast<uint8_t*>(plane2);
  int32_t x = 0;
  for (; x + 4 <= pixels; x += 4, in += 12) {
    uint32_t a = 0, b = 0, c = 0;
    for (int k = 0; k < 4; ++k) {
      const int bit = 24 - 8 * k;
      c |= uint32_t{in[3 * k]} << bit;
      b |= uint32_t{in[3 * k + 1]} << bit;
      a |= uint32_t{in[3 * k + 2]} << bit;
    }
    store32(p0 + x, a);
    store32(p1 + x, b);
    store32(p2 + x, c);
  }
  for (; x < pixels; ++x, in += 3) {
    const int at = x ^ 3;
    p2[at] = in[0];
    p1[at] = in[1];
    p0[at] = in[2];
  }
}

// ---- row copies ----

void ip_copyRowAtByteOffset(IPWState*, void* dstRow, const void* srcRow, int32_t nBytes,
                            int32_t frameBytes, uint32_t lastWordMask) {
  if (nBytes < 0 || frameBytes < 0) return;
  uint8_t* d = static_cast<uint8_t*>(dstRow);
  const int32_t words = (nBytes + 3) / 4;
  const uintptr_t at = reinterpret_cast<uintptr_t>(srcRow);
  const int k = static_cast<int>(at & 3);
  uint8_t* out = d + frameBytes;
  if (words > 0) {
    if (k == 0) {
      memmove(out, srcRow, size_t{static_cast<uint32_t>(words)} * 4);
    } else {
      // Aligned source words i and i + 1 make destination word i; the last word of the source
      // is read only when it holds one of the nBytes bytes.  From the last word to the first,
      // so that a destination further on in the same buffer is safe.
      const uint8_t* s = static_cast<const uint8_t*>(srcRow) - k;
      const int32_t srcWords = (k + nBytes + 3) / 4;
      for (int32_t i = words - 1; i >= 0; --i) {
        uint32_t v = load32(s + 4 * i) << (8 * k);
        if (i + 1 < srcWords) v |= load32(s + 4 * (i + 1)) >> (32 - 8 * k);
        store32(out + 4 * i, v);
      }
    }
    store32(out + 4 * (words - 1), load32(out + 4 * (words - 1)) & lastWordMask);
  }
  memset(d, 0, static_cast<size_t>(frameBytes));
  memset(out + 4 * int64_t{words}, 0, static_cast<size_t>(frameBytes));
}

void ip_copyRowShifted(IPWState*, void* dstRow, const void* srcRow, int32_t nBytes) {
  if (nBytes <= 0) return;
  const uint8_t* s = static_cast<const uint8_t*>(srcRow);
  const int32_t words = (nBytes + 3) / 4;
  const uintptr_t at = reinterpret_cast<uintptr_t>(dstRow);
  const int k = static_cast<int>(at & 3);
  if (k == 0) {
    memmove(dstRow, srcRow, size_t{static_cast<uint32_t>(words)} * 4);
    return;
  }
  uint8_t* d = static_cast<uint8_t*>(dstRow) - k;
  // The words cover row bytes k .. k + 4 * words - 1 of the aligned destination; the first word
  // keeps its first k bytes, and a last word beyond the copied bytes keeps the bytes after them.
  const int32_t dstWords = (k + 4 * words + 3) / 4;
  const int sh = 8 * k;
  const uint32_t headMask = ~0u << (32 - sh);  // the first k bytes in row order
  // Top down is right for a destination before its source in the same buffer.
  uint32_t prev = 0;
  for (int32_t j = 0; j < dstWords; ++j) {
    const uint32_t cur = j < words ? load32(s + 4 * j) : 0;
    uint32_t v = (prev << (32 - sh)) | (cur >> sh);
    if (j == 0) v = (load32(d) & headMask) | (cur >> sh);
    if (j == dstWords - 1 && j >= words) v |= load32(d + 4 * j) & (~0u >> sh);
    store32(d + 4 * j, v);
    prev = cur;
  }
}

uint32_t ip_maskRowEnds(IPWState*, uint8_t* firstWord, int32_t stride, int32_t rows,
                        uint32_t keepMask, uint32_t testMask) {
  uint8_t* p = firstWord;
  for (int32_t r = 0; r < rows; ++r, p += stride) {
    const uint32_t w = load32(p);
    if ((w & testMask) != 0) store32(p, w & keepMask);
  }
  return kIpOk;
}

uint32_t i_copyRowsShifted(IPWState* state, const uint8_t* srcData, int32_t framedWidth,
                           int32_t framedHeight, int32_t depth, int32_t srcBytesPerLine,
                           uint8_t* dstData, int32_t dstBytesPerLine) {
  const int32_t f = kPixrFrame;
  const int32_t width = framedWidth - 2 * f;
  const int32_t rows = framedHeight - 2 * f;
  if (width < 1 || rows < 1) return kIpOk;
  const int32_t rowBytes = static_cast<int32_t>((int64_t{width} * depth + 7) / 8);
  const uint8_t* s = srcData + int64_t{f} * srcBytesPerLine + 4 * depth;
  uint8_t* d = dstData + int64_t{f} * dstBytesPerLine + 4 * depth;
  for (int32_t r = 0; r < rows; ++r) {
    ip_copyRowShifted(state, d + int64_t{r} * dstBytesPerLine, s + int64_t{r} * srcBytesPerLine,
                      rowBytes);
  }
  if (depth <= 8) i_maskLineEnds(state, d, width, rows, dstBytesPerLine, depth);
  return kIpOk;
}
