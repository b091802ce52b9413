// depth_core.cpp: the cores that convert the pixels of one framed image into another of the
// same size: value tables at 4 and 8 bits, 8 to 4 and 4 to 8 bits, bilevel to 4, 8 or 16 bits,
// and the row primitives they and the binarization drivers use.
//
//   i_map4bppLut, i_map8bppLut, i_convert8To4bpp, i_convert4To8bpp, i_expand1To8bpp,
//   i_expand1To4bpp, i_expand1To16bpp, i_expand1To8bppValues, ip_mapBytesRow, ip_8To4bppRow,
//   ip_4To2bppRow, ip_toBinaryCompareRow, ip_4bppToBinaryRow
//
// Notes:
//  1. Buffers are given by the framed corner and the framed size; the first image pixel is 32
//     rows and 32 pixels in.  Rows are 32-bit words, leftmost pixel in the most significant
//     bits, so byte k of a row in pixel order lies at k ^ 3 on this machine.
//  2. Each core writes an output row in whole words up to the word holding the row's last
//     pixel and no further, and leaves the bits of that word past the last pixel 0: the output
//     never depends on what the source's pad pixels hold, and an output 32 pixels narrower than
//     the source (a reused output) is never written past its row.
//  3. The expansion tables are constant (built at compile time); a 4-bit value table and the
//     1-to-8 table by values are built per call through the class-0 hooks.
//  4. A 4-bit value table's entries are taken to their low 4 bits, so an entry above 15 never
//     reaches the neighbouring pixel.

#include <array>
#include <cstring>

#include "imagelib/pixr.h"
#include "imagelib/wordio.h"

namespace {

constexpr int32_t kFrame = 32;

// Words of a row that hold width pixels of depth bits.
inline int32_t rowWords(int32_t width, int32_t depth) {
  return static_cast<int32_t>((int64_t{width} * depth + 31) / 32);
}

// The image area of a framed buffer.
struct Area {
  const uint8_t* src;
  uint8_t* dst;
  int32_t width, height;
};
inline Area areaOf(const uint8_t* src, int32_t framedWidth, int32_t framedHeight,
                   int32_t srcBytesPerLine, int32_t srcDepth, uint8_t* dst, int32_t dstBytesPerLine,
                   int32_t dstDepth) {
  Area a{nullptr, nullptr, framedWidth - 2 * kFrame, framedHeight - 2 * kFrame};
  if (a.width < 1 || a.height < 1) return a;
  a.src = src + int64_t{kFrame} * srcBytesPerLine + kFrame * srcDepth / 8;
  a.dst = dst + int64_t{kFrame} * dstBytesPerLine + kFrame * dstDepth / 8;
  return a;
}

// Bits 7 .. 8 - r of a byte: the r valid pixels of a row's last bilevel byte.
inline uint32_t validBits(int32_t r) {
  return (0xFFu << (8 - r)) & 0xFFu;
}

// Expansion of a source byte into bilevel pixels of depth bits: words[b * n .. b * n + n - 1].
template <int Depth>
constexpr auto makeExpansion(bool inverted) {
  constexpr int kWords = 8 * Depth / 32;
  std::array<uint32_t, 256 * kWords> t{};
  for (uint32_t b = 0; b < 256; ++b) {
    for (int i = 0; i < 8; ++i) {
      const bool set = ((b >> (7 - i)) & 1u) != 0;
      if (set == inverted) continue;
      const int bit = i * Depth;
      const uint32_t ones = Depth == 32 ? ~0u : (1u << Depth) - 1u;
      t[b * kWords + bit / 32] |= ones << (32 - bit % 32 - Depth);
    }
  }
  return t;
}
constexpr auto kTo4 = makeExpansion<4>(false);
constexpr auto kTo4Inv = makeExpansion<4>(true);
constexpr auto kTo8 = makeExpansion<8>(false);
constexpr auto kTo8Inv = makeExpansion<8>(true);
constexpr auto kTo16 = makeExpansion<16>(false);
constexpr auto kTo16Inv = makeExpansion<16>(true);

// One bilevel expansion: n output words per source byte from table t; the last byte of a row
// is limited to its valid pixels (cleared for the normal table, set for the inverted one, so
// that its pad pixels give 0), and only the output words inside the row are written.
template <int Words>
void expandRows(const Area& a, int32_t srcBpl, int32_t dstBpl, int32_t depth, const uint32_t* t,
                bool inverted) {
  const int32_t bytes = (a.width + 7) / 8;
  const int32_t r = a.width - 8 * (bytes - 1);
  const int32_t outWords = rowWords(a.width, depth);
  const uint32_t keep = validBits(r);
  for (int32_t y = 0; y < a.height; ++y) {
    const uint8_t* s = a.src + int64_t{y} * srcBpl;
    uint8_t* d = a.dst + int64_t{y} * dstBpl;
    for (int32_t k = 0; k < bytes; ++k) {
      uint32_t b = s[k ^ 3];
      if (k == bytes - 1) b = inverted ? (b | (~keep & 0xFFu)) : (b & keep);
      const uint32_t* e = t + b * Words;
      for (int32_t j = 0; j < Words && k * Words + j < outWords; ++j) {
        store32(d + 4 * (int64_t{k} * Words + j), e[j]);
      }
    }
  }
}

}  // namespace

void ip_mapBytesRow(IPWState*, const void* src, void* dst, int32_t words, const uint8_t* table) {
  const auto* s = static_cast<const uint8_t*>(src);
  auto* d = static_cast<uint8_t*>(dst);
  const int64_t n = int64_t{words} * 4;
  for (int64_t i = 0; i < n; ++i) d[i] = table[s[i]];
}

uint32_t i_map4bppLut(IPWState* state, const uint8_t* src, int32_t framedWidth,
                      int32_t framedHeight, int32_t srcBytesPerLine, uint8_t* dst,
                      int32_t dstBytesPerLine, const uint8_t* table) {
  auto* pairs = state == nullptr ? nullptr : static_cast<uint8_t*>(ip_allocHeader(state, 256));
  if (pairs == nullptr) return kIpNoMemory;
  for (uint32_t b = 0; b < 256; ++b) {
    pairs[b] = static_cast<uint8_t>(((table[b >> 4] & 15u) << 4) | (table[b & 15u] & 15u));
  }
  const Area a =
      areaOf(src, framedWidth, framedHeight, srcBytesPerLine, 4, dst, dstBytesPerLine, 4);
  if (a.src != nullptr) {
    for (int32_t y = 0; y < a.height; ++y) {
      ip_mapBytesRow(state, a.src + int64_t{y} * srcBytesPerLine,
                     a.dst + int64_t{y} * dstBytesPerLine, rowWords(a.width, 4), pairs);
    }
    i_maskLineEnds(state, a.dst, a.width, a.height, dstBytesPerLine, 4);
  }
  ip_freeHeader(state, pairs);
  return kIpOk;
}

uint32_t i_map8bppLut(IPWState* state, const uint8_t* src, int32_t framedWidth,
                      int32_t framedHeight, int32_t srcBytesPerLine, uint8_t* dst,
                      int32_t dstBytesPerLine, const uint8_t* table) {
  const Area a =
      areaOf(src, framedWidth, framedHeight, srcBytesPerLine, 8, dst, dstBytesPerLine, 8);
  if (a.src == nullptr) return kIpOk;
  for (int32_t y = 0, n = a.height; y < a.height; ++y, --n) {
    ip_mapBytesRow(state, a.src + int64_t{y} * srcBytesPerLine,
                   a.dst + int64_t{y} * dstBytesPerLine, rowWords(a.width, 8), table);
    // The yield callback is asked directly every 1024 rows, without the countdown.
    if (n % 1024 == 0 && state != nullptr && state->yieldFn != nullptr) {
      const uint32_t answer = state->yieldFn(state->yieldArg);
      if (answer != 0) return answer;
    }
  }
  return i_maskLineEnds(state, a.dst, a.width, a.height, dstBytesPerLine, 8);
}

void ip_8To4bppRow(IPWState*, const void* src, void* dst, int32_t lastDstOffset, int32_t,
                   int32_t lastSrcOffset) {
  const auto* s = static_cast<const uint8_t*>(src);
  auto* d = static_cast<uint8_t*>(dst);
  const int32_t srcWords = lastSrcOffset / 4 + 1;
  // The high nibbles of a word's four bytes, in pixel order, as 16 bits.
  auto nibbles = [](uint32_t w) {
    return ((w >> 16) & 0xF000u) | ((w >> 12) & 0x0F00u) | ((w >> 8) & 0x00F0u) |
           ((w >> 4) & 0x000Fu);
  };
  for (int32_t k = lastDstOffset / 4; k >= 0; --k) {
    const uint32_t hi = nibbles(load32(s + 8 * int64_t{k}));
    const uint32_t lo = 2 * k + 1 < srcWords ? nibbles(load32(s + 8 * int64_t{k} + 4)) : 0u;
    store32(d + 4 * int64_t{k}, (hi << 16) | lo);
  }
}

uint32_t i_convert8To4bpp(IPWState* state, const uint8_t* src, int32_t framedWidth,
                          int32_t framedHeight, int32_t srcBytesPerLine, uint8_t* dst,
                          int32_t dstBytesPerLine) {
  const Area a =
      areaOf(src, framedWidth, framedHeight, srcBytesPerLine, 8, dst, dstBytesPerLine, 4);
  if (a.src == nullptr) return kIpOk;
  const int32_t q8 = (a.width - 1) / 8;
  const int32_t q4 = (a.width - 1) / 4;
  for (int32_t y = 0; y < a.height; ++y) {
    ip_8To4bppRow(state, a.src + int64_t{y} * srcBytesPerLine, a.dst + int64_t{y} * dstBytesPerLine,
                  4 * q8, 8 * q8, 4 * q4);
  }
  return i_maskLineEnds(state, a.dst, a.width, a.height, dstBytesPerLine, 4);
}

uint32_t i_convert4To8bpp(IPWState* state, const uint8_t* src, int32_t framedWidth,
                          int32_t framedHeight, int32_t srcBytesPerLine, uint8_t* dst,
                          int32_t dstBytesPerLine, const uint16_t* table) {
  void* built = nullptr;
  if (table == nullptr) {
    const uint32_t rc = i_makeReplTable2(state, 4, &built);
    if (rc != kIpOk) {
      i_reportError(state, "src\\i_depth", __LINE__, rc);
      return rc;
    }
    table = static_cast<const uint16_t*>(built);
  }
  const Area a =
      areaOf(src, framedWidth, framedHeight, srcBytesPerLine, 4, dst, dstBytesPerLine, 8);
  if (a.src != nullptr) {
    const int32_t srcWords = rowWords(a.width, 4);
    const int32_t outWords = rowWords(a.width, 8);
    for (int32_t y = 0; y < a.height; ++y) {
      const uint8_t* s = a.src + int64_t{y} * srcBytesPerLine;
      uint8_t* d = a.dst + int64_t{y} * dstBytesPerLine;
      // Source word j holds pixels 8j .. 8j + 7: output words 2j and 2j + 1.
      for (int32_t j = 0; j < srcWords; ++j) {
        const uint32_t w = load32(s + 4 * int64_t{j});
        store32(d + 8 * int64_t{j}, (uint32_t{table[w >> 24]} << 16) | table[(w >> 16) & 0xFF]);
        if (2 * j + 1 < outWords) {
          store32(d + 8 * int64_t{j} + 4,
                  (uint32_t{table[(w >> 8) & 0xFF]} << 16) | table[w & 0xFF]);
        }
      }
    }
    i_maskLineEnds(state, a.dst, a.width, a.height, dstBytesPerLine, 8);
  }
  if (built != nullptr) ip_freeHeader(state, built);
  return kIpOk;
}

uint32_t i_expand1To8bpp(IPWState*, const uint8_t* src, int32_t framedWidth, int32_t framedHeight,
                         int32_t srcBytesPerLine, uint8_t* dst, int32_t dstBytesPerLine,
                         int32_t invert) {
  const Area a =
      areaOf(src, framedWidth, framedHeight, srcBytesPerLine, 1, dst, dstBytesPerLine, 8);
  if (a.src == nullptr) return kIpOk;
  const bool inv = invert == 1;
  expandRows<2>(a, srcBytesPerLine, dstBytesPerLine, 8, inv ? kTo8Inv.data() : kTo8.data(), inv);
  return kIpOk;
}

uint32_t i_expand1To4bpp(IPWState*, const uint8_t* src, int32_t framedWidth, int32_t framedHeight,
                         int32_t srcBytesPerLine, uint8_t* dst, int32_t dstBytesPerLine,
                         int32_t invert) {
  const Area a =
      areaOf(src, framedWidth, framedHeight, srcBytesPerLine, 1, dst, dstBytesPerLine, 4);
  if (a.src == nullptr) return kIpOk;
  const bool inv = invert != 0;
  expandRows<1>(a, srcBytesPerLine, dstBytesPerLine, 4, inv ? kTo4Inv.data() : kTo4.data(), inv);
  return kIpOk;
}

uint32_t i_expand1To16bpp(IPWState*, const uint8_t* src, int32_t framedWidth, int32_t framedHeight,
                          int32_t srcBytesPerLine, uint8_t* dst, int32_t dstBytesPerLine,
                          int32_t invert) {
  const Area a =
      areaOf(src, framedWidth, framedHeight, srcBytesPerLine, 1, dst, dstBytesPerLine, 16);
  if (a.src == nullptr) return kIpOk;
  const bool inv = invert == 1;
  expandRows<4>(a, srcBytesPerLine, dstBytesPerLine, 16, inv ? kTo16Inv.data() : kTo16.data(), inv);
  return kIpOk;
}

uint32_t i_expand1To8bppValues(IPWState* state, const uint8_t* src, int32_t framedWidth,
                               int32_t framedHeight, int32_t srcBytesPerLine, uint8_t* dst,
                               int32_t dstBytesPerLine, uint8_t value0, uint8_t value1) {
  auto* t = state == nullptr ? nullptr : static_cast<uint32_t*>(ip_allocHeader(state, 2048));
  if (t == nullptr) return kIpNoMemory;
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t w[2] = {0, 0};
    for (int i = 0; i < 8; ++i) {
      const uint32_t v = ((b >> (7 - i)) & 1u) != 0 ? value1 : value0;
      w[i / 4] |= v << (24 - 8 * (i % 4));
    }
    t[2 * b] = w[0];
    t[2 * b + 1] = w[1];
  }
  const Area a =
      areaOf(src, framedWidth, framedHeight, srcBytesPerLine, 1, dst, dstBytesPerLine, 8);
  if (a.src != nullptr) {
    expandRows<2>(a, srcBytesPerLine, dstBytesPerLine, 8, t, false);
    i_maskLineEnds(state, a.dst, a.width, a.height, dstBytesPerLine, 8);
  }
  ip_freeHeader(state, t);
  return kIpOk;
}

void ip_4To2bppRow(IPWState*, const void* src, void* dst, int32_t lastDstOffset, int32_t,
                   int32_t lastSrcOffset, const uint32_t* table) {
  const auto* s = static_cast<const uint8_t*>(src);
  auto* d = static_cast<uint8_t*>(dst);
  const int32_t srcWords = lastSrcOffset / 4 + 1;
  for (int32_t k = lastDstOffset / 4; k >= 0; --k) {
    const uint32_t a = load32(s + 8 * int64_t{k});
    const uint32_t b = 2 * k + 1 < srcWords ? load32(s + 8 * int64_t{k} + 4) : 0u;
    const uint32_t f = (a & 0xCCCCCCCCu) | ((b >> 2) & 0x33333333u);
    store32(d + 4 * int64_t{k}, table[f >> 24] | (table[(f >> 16) & 0xFF] >> 4) |
                                    (table[(f >> 8) & 0xFF] >> 8) | (table[f & 0xFF] >> 12));
  }
}

void ip_toBinaryCompareRow(IPWState*, const void* rowA, const void* rowB, void* dst,
                           int32_t lastDstOffset, int32_t, int32_t lastSrcOffset,
                           const uint32_t* t0, const uint32_t* t1, const uint32_t* t2,
                           const uint32_t* t3) {
  const auto* a = static_cast<const uint8_t*>(rowA);
  const auto* b = static_cast<const uint8_t*>(rowB);
  auto* d = static_cast<uint8_t*>(dst);
  const int32_t srcWords = lastSrcOffset / 4 + 1;
  for (int32_t k = lastDstOffset / 4; k >= 0; --k) {
    uint32_t f = 0;
    for (int32_t i = 0; i < 8; ++i) {
      const int32_t word = 8 * k + i;
      uint32_t bits = 0;
      if (word < srcWords) {
        const uint32_t x = load32(a + 4 * int64_t{word}) >> 1;
        const uint32_t y = load32(b + 4 * int64_t{word}) >> 1;
        bits = (((x | 0x80808080u) - (y & 0x7F7F7F7Fu)) >> 7) & 0x01010101u;
      }
      f |= bits << (7 - i);
    }
    store32(d + 4 * int64_t{k},
            t0[f >> 24] | t1[(f >> 16) & 0xFF] | t2[(f >> 8) & 0xFF] | t3[f & 0xFF]);
  }
}

void ip_4bppToBinaryRow(IPWState*, const void* src, void* dst, int32_t lastDstOffset, int32_t,
                        int32_t lastSrcOffset, const uint32_t* t0, const uint32_t* t1,
                        const uint32_t* t2, const uint32_t* t3, uint32_t c1, uint32_t c2,
                        uint32_t mode) {
  const auto* s = static_cast<const uint8_t*>(src);
  auto* d = static_cast<uint8_t*>(dst);
  const int32_t srcWords = lastSrcOffset / 4 + 1;
  auto band = [&](uint32_t x) {
    const uint32_t half = (x | 0x11111110u) >> 1;
    const uint32_t u = ~x & 0x11111111u;
    switch (mode & 3u) {
      case 0:
        return ((c1 - ((half - c2) & 0x77777777u)) - (x & 0x11111111u)) & 0x88888888u;
      case 1:
        return ((c1 - (((half - u) - c2) & 0x77777777u)) - u) & 0x88888888u;
      case 2:
        return (c1 - ((half - c2) & 0x77777777u)) & 0x88888888u;
      default:
        return (c1 - (((half - u) - c2) & 0x77777777u)) & 0x88888888u;
    }
  };
  for (int32_t k = lastDstOffset / 4; k >= 0; --k) {
    uint32_t f = 0;
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t word = 4 * k + i;
      if (word < srcWords) f |= band(load32(s + 4 * int64_t{word})) >> i;
    }
    store32(d + 4 * int64_t{k},
            t0[f >> 24] | t1[(f >> 16) & 0xFF] | t2[(f >> 8) & 0xFF] | t3[f & 0xFF]);
  }
}
