// raster_engine.cpp: the raster engine: a rectangle of a source (or a constant) combined with a
// rectangle of a destination under one of the sixteen Boolean functions of two operands.
//
// Rows are 32-bit words in native order with the leftmost pixel in the most significant bits,
// so every depth (1, 2, 4, 8, 16) is handled as a run of bits: the set-up turns pixels into bit
// positions, clips, and picks one row loop per (function, source kind) from a table.  A loop
// writes the first word under a mask, the whole words between, then the last word under a mask.
//
//   i_rasterop
//
// Notes:
//  1. The whole words are processed two at a time as 64-bit values.  Bitwise functions do not
//     care about word order; a shifted source is assembled in a big-endian 64-bit view (the
//     pair rotated by 32), shifted as one value and rotated back.
//  2. Rows go from top to bottom and words from left to right, and every source word of a row
//     is read before the destination word at the same place is written; a copy of a rectangle
//     one row down onto itself therefore repeats its first row (the rectangle fill relies on it).
//  3. A source word is read only when it holds a needed bit, so nothing past the rectangle's
//     last source word is touched; clipping keeps every rectangle inside both framed areas.
//  4. All loads and stores go through memcpy: rows may sit at any address, and 32-bit and 64-bit
//     accesses of the same words must not be assumed apart by the compiler.

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "imagelib/pixr.h"
#include "imagelib/wordio.h"

namespace {

// The Boolean function with truth table F: bit 2s + d of F is the result for bits s and d.
template <unsigned F, typename T>
constexpr T apply(T s, T d) {
  T r = 0;
  if constexpr ((F & 8) != 0) r |= s & d;
  if constexpr ((F & 4) != 0) r |= s & ~d;
  if constexpr ((F & 2) != 0) r |= ~s & d;
  if constexpr ((F & 1) != 0) r |= ~s & ~d;
  return r;
}

template <unsigned F>
inline constexpr bool kReadsSource = apply<F, uint32_t>(~0u, 0) != apply<F, uint32_t>(0, 0) ||
                                     apply<F, uint32_t>(~0u, ~0u) != apply<F, uint32_t>(0, ~0u);

enum SourceKind { kConstant = 0, kAligned = 1, kShifted = 2 };

// Everything a row loop needs, fixed for the whole call.
struct Rows {
  uint8_t* dst;        // word holding the first destination pixel of the first row
  const uint8_t* src;  // word holding the first source pixel, or null
  int64_t dstStride;
  int64_t srcStride;
  int64_t rows;
  int64_t words;       // destination words per row (1 or more)
  uint32_t firstMask;  // bits of the first word to write (both ends when words is 1)
  uint32_t lastMask;   // bits of the last word to write
  int32_t shift;       // shifted source: the source word for destination word j is the
  int32_t base;        //   32 bits at bit `shift` of source words base + j and base + j + 1
  int64_t srcLast;     // index of the last source word holding a needed bit
  uint32_t constant;   // the constant source word
};

inline uint32_t merge(uint32_t value, uint32_t d, uint32_t mask) {
  return (value & mask) | (d & ~mask);
}

// Source word for destination word j, reading only words that hold needed bits.
template <SourceKind K>
inline uint32_t edgeSource(const Rows& g, const uint8_t* s, int64_t j) {
  if constexpr (K == kConstant) {
    return g.constant;
  } else if constexpr (K == kAligned) {
    return load32(s + 4 * j);
  } else {
    const int64_t hi = g.base + j;
    const int64_t lo = hi + 1;
    uint32_t v = 0;
    if (hi >= 0 && hi <= g.srcLast) v = load32(s + 4 * hi) << g.shift;
    if (lo >= 0 && lo <= g.srcLast) v |= load32(s + 4 * lo) >> (32 - g.shift);
    return v;
  }
}

// Stores n copies of a constant word (0 or all ones).
inline void fillWords(uint8_t* d, int64_t n, uint32_t value) {
  memset(d, value & 0xFF, static_cast<size_t>(n) * 4);
}

// The whole words 1 .. words - 2 of one row.
template <unsigned F, SourceKind K>
inline void middle(const Rows& g, uint8_t* d, const uint8_t* s) {
  const int64_t end = g.words - 1;
  if (end <= 1) return;
  if constexpr (F == 0 || F == 15) {
    fillWords(d + 4, end - 1, F == 0 ? 0u : ~0u);
  } else if constexpr (F == 12 && K == kAligned) {
    memmove(d + 4, s + 4, static_cast<size_t>(end - 1) * 4);
  } else if constexpr (F == 12 && K == kConstant) {
    fillWords(d + 4, end - 1, g.constant);
  } else {
    int64_t j = 1;
    if constexpr (K == kConstant) {
      const uint64_t c = (uint64_t{g.constant} << 32) | g.constant;
      for (; j + 2 <= end; j += 2) store64(d + 4 * j, apply<F>(c, load64(d + 4 * j)));
      for (; j < end; ++j) store32(d + 4 * j, apply<F>(g.constant, load32(d + 4 * j)));
    } else if constexpr (K == kAligned) {
      for (; j + 2 <= end; j += 2) {
        store64(d + 4 * j, apply<F>(load64(s + 4 * j), load64(d + 4 * j)));
      }
      for (; j < end; ++j) store32(d + 4 * j, apply<F>(load32(s + 4 * j), load32(d + 4 * j)));
    } else {
      // Destination word j takes source words base + j and base + j + 1 (j >= 1, so never
      // a word before the row's first).
      const int sh = g.shift;
      const int64_t b = g.base;
      for (; j + 2 <= end; j += 2) {
        const uint64_t pair = swapHalves(load64(s + 4 * (b + j)));
        const uint64_t v = (pair << sh) | (load32(s + 4 * (b + j + 2)) >> (32 - sh));
        store64(d + 4 * j, apply<F>(swapHalves(v), load64(d + 4 * j)));
      }
      for (; j < end; ++j) {
        const uint32_t v =
            (load32(s + 4 * (b + j)) << sh) | (load32(s + 4 * (b + j + 1)) >> (32 - sh));
        store32(d + 4 * j, apply<F>(v, load32(d + 4 * j)));
      }
    }
  }
}

template <unsigned F, SourceKind K>
void rowLoop(const Rows& call) {
  // A local copy: stores into the rows cannot then be taken to change the parameters.
  const Rows g = call;
  uint8_t* d = g.dst;
  const uint8_t* s = g.src;
  const int64_t last = g.words - 1;
  if constexpr (F == 0 || F == 15) {
    // Rows of whole words: one block fill per row, or one for all when the rows are contiguous.
    if (g.firstMask == ~0u && g.lastMask == ~0u) {
      const uint32_t v = F == 0 ? 0u : ~0u;
      if (g.dstStride == 4 * g.words) {
        fillWords(d, g.words * g.rows, v);
      } else {
        for (int64_t r = 0; r < g.rows; ++r, d += g.dstStride) fillWords(d, g.words, v);
      }
      return;
    }
  }
  for (int64_t r = 0; r < g.rows; ++r) {
    // Every source word of the row is read before the destination word at its place.
    const uint32_t first = edgeSource<K>(g, s, 0);
    store32(d, merge(apply<F>(first, load32(d)), load32(d), g.firstMask));
    if (last > 0) {
      middle<F, K>(g, d, s);
      const uint32_t end = edgeSource<K>(g, s, last);
      const uint32_t old = load32(d + 4 * last);
      store32(d + 4 * last, merge(apply<F>(end, old), old, g.lastMask));
    }
    d += g.dstStride;
    if constexpr (K != kConstant) s += g.srcStride;
  }
}

using RowLoopFn = void (*)(const Rows&);

template <unsigned F>
constexpr std::array<RowLoopFn, 3> loopsOf() {
  if constexpr (!kReadsSource<F>) {
    return {rowLoop<F, kConstant>, rowLoop<F, kConstant>, rowLoop<F, kConstant>};
  } else {
    return {rowLoop<F, kConstant>, rowLoop<F, kAligned>, rowLoop<F, kShifted>};
  }
}

template <unsigned... Fs>
constexpr std::array<std::array<RowLoopFn, 3>, 16> makeTable(
    std::integer_sequence<unsigned, Fs...>) {
  return {loopsOf<Fs>()...};
}

constexpr auto kLoops = makeTable(std::make_integer_sequence<unsigned, 16>{});

inline uint32_t topBits(int64_t n) {
  return n <= 0 ? 0u : n >= 32 ? ~0u : ~0u << (32 - n);
}

}  // namespace

uint32_t i_rasterop(IPWState* state, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
                    int32_t dstXoff, int32_t dstYoff, int32_t x, int32_t y, int32_t width,
                    int32_t height, int32_t depth, int32_t dstBytesPerLine, uint32_t op,
                    const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t sx, int32_t sy,
                    int32_t srcXoff, int32_t srcYoff, int32_t srcDepth, int32_t srcBytesPerLine) {
  if (src != nullptr && srcDepth != depth) return kIpBadDepth;
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return kIpBadDepth;
  const unsigned fn = (op >> 1) & 15;
  const bool clip = (op & kRopNoClip) == 0;
  const bool withSource = src != nullptr && kLoops[fn][1] != kLoops[fn][0];

  // Horizontal quantities in bits, vertical ones in rows; all in 64 bits.
  int64_t dx = int64_t{x} * depth, dy = y, w = int64_t{width} * depth, h = height;
  int64_t sxb = int64_t{sx} * depth, syr = sy;
  const int64_t dxo = int64_t{dstXoff} * depth, sxo = int64_t{srcXoff} * depth;

  // Start clipping.
  if (clip) {
    if (dx < 0) sxb -= dx, w += dx, dx = 0;
    if (dy < 0) syr -= dy, h += dy, dy = 0;
    if (src != nullptr) {
      if (sxb < 0) dx -= sxb, w += sxb, sxb = 0;
      if (syr < 0) dy -= syr, h += syr, syr = 0;
    }
  }
  // Never before either framed area.
  if (dxo + dx < 0) {
    const int64_t p = dxo + dx;
    sxb -= p, dx -= p, w += p;
  }
  if (dstYoff + dy < 0) {
    const int64_t q = dstYoff + dy;
    syr -= q, dy -= q, h += q;
  }
  if (src != nullptr) {
    if (sxo + sxb < 0) {
      const int64_t p = sxo + sxb;
      dx -= p, sxb -= p, w += p;
    }
    if (srcYoff + syr < 0) {
      const int64_t q = srcYoff + syr;
      dy -= q, syr -= q, h += q;
    }
  }
  if (w == 0 || h == 0) return kIpOk;
  if (w < 0 || h < 0) return kIpBadParam;

  // End clipping: never past either framed area.  Unclipped calls with framed sizes of 0
  // address a rectangle their caller has placed.
  if (clip || dstWidth > 0) w = std::min(w, int64_t{dstWidth} * depth - (dxo + dx));
  if (clip || dstHeight > 0) h = std::min(h, int64_t{dstHeight} - (dstYoff + dy));
  if (src != nullptr) {
    if (clip || srcWidth > 0) w = std::min(w, int64_t{srcWidth} * depth - (sxo + sxb));
    if (clip || srcHeight > 0) h = std::min(h, int64_t{srcHeight} - (srcYoff + syr));
  }
  if (w <= 0 || h <= 0 || fn == 10) return kIpOk;

  const int64_t dbit = dxo + dx;
  const int64_t dOff = dbit % 32;
  Rows g{};
  g.dst = dst + (dstYoff + dy) * int64_t{dstBytesPerLine} + 4 * (dbit / 32);
  g.dstStride = dstBytesPerLine;
  g.rows = h;
  g.words = (dOff + w + 31) / 32;
  g.firstMask = (~0u >> dOff) & (g.words == 1 ? topBits(dOff + w) : ~0u);
  g.lastMask = topBits((dOff + w - 1) % 32 + 1);
  g.constant = (src == nullptr && (op >> 5) != 0) ? ~0u : 0u;
  SourceKind kind = kConstant;
  if (withSource) {
    const int64_t sbit = sxo + sxb;
    const int64_t sOff = sbit % 32;
    g.src = src + (srcYoff + syr) * int64_t{srcBytesPerLine} + 4 * (sbit / 32);
    g.srcStride = srcBytesPerLine;
    g.srcLast = (sOff + w - 1) / 32;
    const int64_t shift = sOff - dOff;
    if (shift == 0) {
      kind = kAligned;
    } else {
      kind = kShifted;
      g.base = shift > 0 ? 0 : -1;
      g.shift = static_cast<int32_t>(shift > 0 ? shift : shift + 32);
    }
  }
  kLoops[fn][kind](g);
  return kIpOk;
}
