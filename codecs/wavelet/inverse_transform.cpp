// inverse_transform.cpp: the 9/7 wavelet synthesis of one pyramid level, directly or through
// product tables, and the conversion of coefficient rows into 8-bit grey or RGB output rows.
//
//   i_wdInverseTransform, i_wdMakeMulTables, i_wdInverseTransformLut, i_wdWriteRows; private:
//   ip_wdInverseTransform, ip_wdMakeMulTables, ip_wdInverseTransformLut, ip_wdWriteRows
//
// Notes
//   1. A line of n samples holds (n + 1) / 2 low-pass values, then the high-pass ones; they are
//      interleaved (low at even positions) and extended by mirroring without repeating the
//      edge sample, four positions each side.  The mirror keeps a position's parity, so a
//      low-pass sample is never read as a high-pass one.  Lines shorter than 5 samples reflect
//      as often as needed; a line of one sample has no high-pass neighbours at all (they count
//      as 0), so it keeps the low-pass gain of longer lines.
//   2. Arithmetic is the stream's: each pair of samples at equal distance is summed in 16 bits
//      (wrapping) before it is multiplied, products and total are 32-bit (they cannot overflow:
//      the taps' magnitudes sum below 2^16), the shift is arithmetic and the result is stored
//      back as 16 bits.
//   3. Rows are synthesised from their two halves, extended in the line buffer, into a copy of
//      the region; columns a whole row at a time from that copy back into the plane; so every
//      inner loop runs along memory.
//   4. The product tables hold tap x v for v = -256 .. 256.  Centre samples and pair sums
//      outside that range are multiplied instead (the tap is the table's entry for v = 1), so
//      the table form gives the direct form's result for every plane, and no sample of a
//      plane can index outside a table.  The strip decoder uses the direct form: no stream
//      asks for the other.
//   5. The direct form takes eight outputs at a time where SSE2 is there and the taps fit 16 bits
//      (the stream's do): pair sums wrap in 16 bits as above, pmaddwd forms two products and
//      their sum exactly in 32 bits, and the result is cut to its low 16 bits, as the store
//      of the one-at-a-time form does; so both give the same plane.

#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codecs/wavelet/wavelet.h"
#include "codecs/wavelet/wavelet_internal.h"
#include "imagelib/iperr.h"

namespace {

constexpr int32_t kRound = 16384;
constexpr int32_t kMulCentre = (kWaveMulTableSize - 1) / 2;  // the entry of v = 0

inline int32_t pair(int16_t a, int16_t b) {
  return static_cast<int16_t>(a + b);
}

#if defined(__SSE2__)
// Eight outputs from 16-bit samples: centre and pair sums interleaved in pairs and multiplied
// by pairs of taps (pmaddwd: 16 x 16 bits into 32, two products a lane), summed, rounded,
// shifted, and cut to 16 bits as a store would (note 5).
struct VectorTaps {
  __m128i even01, even23, odd01, odd23, odd4;

  static __m128i tapPair(int32_t a, int32_t b) {
    return _mm_set1_epi32(static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16 | static_cast<uint16_t>(a)));
  }
  VectorTaps(const int32_t* o, const int32_t* e)
      : even01(tapPair(e[0], e[1])),
        even23(tapPair(e[2], e[3])),
        odd01(tapPair(o[0], o[1])),
        odd23(tapPair(o[2], o[3])),
        odd4(tapPair(o[4], 0)) {}

  static __m128i finish(__m128i lo, __m128i hi) {
    const __m128i round = _mm_set1_epi32(kRound);
    lo = _mm_srai_epi32(_mm_add_epi32(lo, round), 15);
    hi = _mm_srai_epi32(_mm_add_epi32(hi, round), 15);
    lo = _mm_srai_epi32(_mm_slli_epi32(lo, 16), 16);
    hi = _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16);
    return _mm_packs_epi32(lo, hi);
  }
  static __m128i terms(__m128i a, __m128i b, __m128i taps, __m128i* hi) {
    *hi = _mm_add_epi32(*hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), taps));
    return _mm_madd_epi16(_mm_unpacklo_epi16(a, b), taps);
  }
  __m128i even(__m128i c, __m128i p1, __m128i p2, __m128i p3) const {
    __m128i hi = _mm_setzero_si128();
    __m128i lo = terms(c, p1, even01, &hi);
    lo = _mm_add_epi32(lo, terms(p2, p3, even23, &hi));
    return finish(lo, hi);
  }
  __m128i odd(__m128i c, __m128i p1, __m128i p2, __m128i p3, __m128i p4) const {
    __m128i hi = _mm_setzero_si128();
    __m128i lo = terms(c, p1, odd01, &hi);
    lo = _mm_add_epi32(lo, terms(p2, p3, odd23, &hi));
    lo = _mm_add_epi32(lo, terms(p4, _mm_setzero_si128(), odd4, &hi));
    return finish(lo, hi);
  }
};

inline __m128i load8(const int16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

// Whether taps can go through the vector form: each fits 16 bits (not -32768), and no total of
// products of 16-bit samples leaves 32 bits.
bool tapsFitVectors(const int32_t* o, const int32_t* e) {
  int64_t oddSum = 0, evenSum = 0;
  for (int32_t k = 0; k < 5; ++k) {
    if (o[k] < -32767 || o[k] > 32767) return false;
    oddSum += o[k] < 0 ? -int64_t{o[k]} : o[k];
  }
  for (int32_t k = 0; k < 4; ++k) {
    if (e[k] < -32767 || e[k] > 32767) return false;
    evenSum += e[k] < 0 ? -int64_t{e[k]} : e[k];
  }
  const int64_t most = (oddSum > evenSum ? oddSum : evenSum) * 32768 + kRound;
  return most < (int64_t{1} << 31);
}

// Products by the taps, straight: odd(k, v) = odd tap k x v, even(k, v) likewise; eight
// outputs at a time where the processor and the taps allow (the same values: note 5).
struct DirectTaps {
  int32_t o[5];
  int32_t e[4];
  bool vector;
#if defined(__SSE2__)
  VectorTaps v;
#endif
  DirectTaps(const int32_t* oddTaps, const int32_t* evenTaps)
      : o{oddTaps[0], oddTaps[1], oddTaps[2], oddTaps[3], oddTaps[4]},
        e{evenTaps[0], evenTaps[1], evenTaps[2], evenTaps[3]},
        vector(tapsFitVectors(oddTaps, evenTaps))
#if defined(__SSE2__)
        ,
        v(oddTaps, evenTaps)
#endif
  {
  }
  int32_t odd(int32_t k, int32_t x) const {
    return o[k] * x;
  }
  int32_t even(int32_t k, int32_t x) const {
    return e[k] * x;
  }

  // The first sample pairs of a row from its extended halves (note 3); answers the index i
  // where the one-at-a-time loops go on.
  int32_t rowVector(const int16_t* low, const int16_t* high, int32_t highs, int16_t* out) const {
    int32_t i = 0;
#if defined(__SSE2__)
    if (!vector) return 0;
    for (; i + 8 <= highs; i += 8) {
      const __m128i l0 = load8(low + i), lm1 = load8(low + i - 1), lp1 = load8(low + i + 1);
      const __m128i lp2 = load8(low + i + 2);
      const __m128i h0 = load8(high + i), hm1 = load8(high + i - 1), hm2 = load8(high + i - 2);
      const __m128i hp1 = load8(high + i + 1), hp2 = load8(high + i + 2);
      const __m128i evens =
          v.even(l0, _mm_add_epi16(hm1, h0), _mm_add_epi16(lm1, lp1), _mm_add_epi16(hm2, hp1));
      const __m128i odds = v.odd(h0, _mm_add_epi16(l0, lp1), _mm_add_epi16(hm1, hp1),
                                 _mm_add_epi16(lm1, lp2), _mm_add_epi16(hm2, hp2));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi16(evens, odds));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 8),
                       _mm_unpackhi_epi16(evens, odds));
    }
#endif
    return i;
  }

  // Columns x of one output row from its nine source rows (r[4] the centre); answers the
  // first column left.
  int32_t columnVector(const int16_t* const* r, bool oddRow, int32_t width, int16_t* out) const {
    int32_t x = 0;
#if defined(__SSE2__)
    if (!vector) return 0;
    for (; x + 8 <= width; x += 8) {
      const __m128i c = load8(r[4] + x);
      const __m128i p1 = _mm_add_epi16(load8(r[3] + x), load8(r[5] + x));
      const __m128i p2 = _mm_add_epi16(load8(r[2] + x), load8(r[6] + x));
      const __m128i p3 = _mm_add_epi16(load8(r[1] + x), load8(r[7] + x));
      const __m128i o = oddRow
                            ? v.odd(c, p1, p2, p3, _mm_add_epi16(load8(r[0] + x), load8(r[8] + x)))
                            : v.even(c, p1, p2, p3);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), o);
    }
#endif
    return x;
  }
};

// Products by the taps, looked up (note 4): table k is odd tap k (k < 5) or even tap k - 5.
struct TableTaps {
  const int32_t* t;
  int32_t look(int32_t k, int32_t v) const {
    const int32_t* row = t + int64_t{k} * kWaveMulTableSize + kMulCentre;
    return static_cast<uint32_t>(v + kMulCentre) < uint32_t{kWaveMulTableSize} ? row[v]
                                                                               : row[1] * v;
  }
  int32_t odd(int32_t k, int32_t v) const { return look(k, v); }
  int32_t even(int32_t k, int32_t v) const { return look(5 + k, v); }
  int32_t rowVector(const int16_t*, const int16_t*, int32_t, int16_t*) const { return 0; }
  int32_t columnVector(const int16_t* const*, bool, int32_t, int16_t*) const { return 0; }
};

// A row: the low-pass and high-pass halves are extended by the mirror (two values each side
// are enough for the taps) into the line buffer, and even and odd outputs are computed from
// them along memory.
template <typename Taps>
void synthesiseRow(const int16_t* __restrict row, int16_t* __restrict out, int32_t n, const Taps& m,
                   int16_t* __restrict line) {
  const int32_t half = (n + 1) / 2, highs = n - half;
  int16_t* low = line + 2;              // low[-2 .. half + 1]
  int16_t* high = line + half + 4 + 2;  // high[-2 .. highs + 1]
  memcpy(low, row, sizeof(int16_t) * half);
  memcpy(high, row + half, sizeof(int16_t) * highs);
  for (int32_t j : {-2, -1, half, half + 1}) low[j] = row[wdMirrored(2 * j, n) / 2];
  for (int32_t j : {-2, -1, highs, highs + 1}) {
    const int32_t k = wdMirrored(2 * j + 1, n);
    high[j] = k < 0 ? 0 : row[half + k / 2];
  }
  const int32_t from = m.rowVector(low, high, highs, out);
  for (int32_t i = from; i < half; ++i) {
    const int32_t t = m.even(0, low[i]) + m.even(1, pair(high[i - 1], high[i])) +
                      m.even(2, pair(low[i - 1], low[i + 1])) +
                      m.even(3, pair(high[i - 2], high[i + 1]));
    out[2 * i] = static_cast<int16_t>((t + kRound) >> 15);
  }
  for (int32_t i = from; i < highs; ++i) {
    const int32_t t = m.odd(0, high[i]) + m.odd(1, pair(low[i], low[i + 1])) +
                      m.odd(2, pair(high[i - 1], high[i + 1])) +
                      m.odd(3, pair(low[i - 1], low[i + 2])) +
                      m.odd(4, pair(high[i - 2], high[i + 2]));
    out[2 * i + 1] = static_cast<int16_t>((t + kRound) >> 15);
  }
}

// Columns: rows of the region copy stand for the samples of every column at once.
template <typename Taps>
void synthesiseColumns(int16_t* plane, int32_t width, int32_t height, int32_t stride, const Taps& m,
                       const int16_t* zeros, const int16_t* copy) {
  const int32_t half = (height + 1) / 2;
  // The copy's row holding interleaved sample k of every column.
  auto source = [&](int32_t k) -> const int16_t* {
    int32_t at = wdMirrored(k, height);
    if (at < 0) return zeros;
    int32_t row = (at & 1) == 0 ? at / 2 : half + at / 2;
    return copy + int64_t{row} * width;
  };
  for (int32_t p = 0; p < height; ++p) {
    const int16_t* __restrict r0 = source(p - 4);
    const int16_t* __restrict r1 = source(p - 3);
    const int16_t* __restrict r2 = source(p - 2);
    const int16_t* __restrict r3 = source(p - 1);
    const int16_t* __restrict r4 = source(p);
    const int16_t* __restrict r5 = source(p + 1);
    const int16_t* __restrict r6 = source(p + 2);
    const int16_t* __restrict r7 = source(p + 3);
    const int16_t* __restrict r8 = source(p + 4);
    int16_t* __restrict out = plane + int64_t{p} * stride;
    const int16_t* const taps[9] = {r0, r1, r2, r3, r4, r5, r6, r7, r8};
    const int32_t from = m.columnVector(taps, (p & 1) != 0, width, out);
    if ((p & 1) != 0) {
      for (int32_t x = from; x < width; ++x) {
        const int32_t t = m.odd(0, r4[x]) + m.odd(1, pair(r3[x], r5[x])) +
                          m.odd(2, pair(r2[x], r6[x])) + m.odd(3, pair(r1[x], r7[x])) +
                          m.odd(4, pair(r0[x], r8[x]));
        out[x] = static_cast<int16_t>((t + kRound) >> 15);
      }
    } else {
      for (int32_t x = from; x < width; ++x) {
        const int32_t t = m.even(0, r4[x]) + m.even(1, pair(r3[x], r5[x])) +
                          m.even(2, pair(r2[x], r6[x])) + m.even(3, pair(r1[x], r7[x]));
        out[x] = static_cast<int16_t>((t + kRound) >> 15);
      }
    }
  }
}

template <typename Taps>
void synthesiseLevel(int32_t width, int32_t height, int32_t stride, const Taps& m, int16_t* line,
                     int16_t* scratch, int16_t* plane) {
  if (width < 1 || height < 1) return;
  for (int32_t y = 0; y < height; ++y) {
    synthesiseRow(plane + int64_t{y} * stride, scratch + int64_t{y} * width, width, m, line);
  }
  memset(line, 0, sizeof(int16_t) * static_cast<size_t>(width));
  synthesiseColumns(plane, width, height, stride, m, line, scratch);
}

uint32_t ip_wdInverseTransform(int32_t width, int32_t height, int32_t stride,
                               const int32_t* oddTaps, const int32_t* evenTaps, int16_t* line,
                               int16_t* scratch, int16_t* plane) {
  synthesiseLevel(width, height, stride, DirectTaps(oddTaps, evenTaps), line, scratch, plane);
  return kIpOk;
}

uint32_t ip_wdMakeMulTables(IPWState* state, const int32_t* oddTaps, const int32_t* evenTaps,
                            int32_t** tables) {
  *tables = nullptr;
  auto* t = static_cast<int32_t*>(
      ip_callocHeader(state, size_t{kWaveMulTables} * kWaveMulTableSize, sizeof(int32_t)));
  if (t == nullptr) return kIpNoMemory;
  for (int32_t k = 0; k < kWaveMulTables; ++k) {
    const int32_t tap = k < 5 ? oddTaps[k] : evenTaps[k - 5];
    for (int32_t i = 0; i < kWaveMulTableSize; ++i) {
      t[k * kWaveMulTableSize + i] = tap * (i - kMulCentre);
    }
  }
  *tables = t;
  return kIpOk;
}

uint32_t ip_wdInverseTransformLut(int32_t width, int32_t height, int32_t stride,
                                  const int32_t* tables, int16_t* line, int16_t* scratch,
                                  int16_t* plane) {
  synthesiseLevel(width, height, stride, TableTaps{tables}, line, scratch, plane);
  return kIpOk;
}

inline uint8_t clampByte(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Stores the pixels of one output row: sixteen at a time through SSE2 and four at a time as a
// word (first pixel in the most significant byte) where the row is word-aligned, else byte by
// byte at x ^ 3.  vector(x) gives pixels x .. x + 15 as 16-bit values, pixel(x) one of them;
// both clamp to 0..255.
template <typename VectorFn, typename PixelFn>
inline void storeRow(uint8_t* row, int32_t xOffset, int32_t width, VectorFn vector, PixelFn pixel) {
  int32_t x = 0;
  if ((xOffset & 3) == 0) {
    uint8_t* at = row + xOffset;
#if defined(__SSE2__)
    for (; x + 16 <= width; x += 16) {
      __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
      vector(x, &lo, &hi);
      __m128i bytes = _mm_packus_epi16(lo, hi);
      // Each word's bytes reversed: its two halves swapped, then the bytes of each half.
      bytes = _mm_shufflehi_epi16(_mm_shufflelo_epi16(bytes, 0xB1), 0xB1);
      bytes = _mm_or_si128(_mm_slli_epi16(bytes, 8), _mm_srli_epi16(bytes, 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + x), bytes);
    }
#else
    (void)vector;
#endif
    for (; x + 4 <= width; x += 4) {
      const uint32_t word = uint32_t{pixel(x)} << 24 | uint32_t{pixel(x + 1)} << 16 |
                            uint32_t{pixel(x + 2)} << 8 | pixel(x + 3);
      memcpy(at + x, &word, sizeof word);
    }
  }
  for (; x < width; ++x) row[(xOffset + x) ^ 3] = pixel(x);
}

uint32_t ip_wdWriteRows(IPWState* state, int32_t components, int64_t outStride, int32_t xOffset,
                        int32_t firstRow, int32_t width, int32_t rows, uint8_t* const* out,
                        const int16_t* const* coef) {
  if (components == 1) {
    for (int32_t r = 0; r < rows; ++r) {
      const int16_t* src = coef[0] + int64_t{r} * width;
      storeRow(
          out[0] + (int64_t{firstRow} + r) * outStride, xOffset, width,
          [src](int32_t x, auto* lo, auto* hi) {
#if defined(__SSE2__)
            *lo = load8(src + x);
            *hi = load8(src + x + 8);
#endif
          },
          [src](int32_t x) { return clampByte(src[x]); });
    }
    return kIpOk;
  }
  // The chroma terms: R and B already shifted, the two G terms summed before their shift.
  auto* tables = static_cast<int32_t*>(ip_callocHeader(state, 4 * 256, sizeof(int32_t)));
  if (tables == nullptr) return kIpNoMemory;
  int32_t* crToR = tables;
  int32_t* cbToB = tables + 256;
  int32_t* cbToG = tables + 512;
  int32_t* crToG = tables + 768;
  for (int32_t i = 0; i < 256; ++i) {
    crToR[i] = (45940 * (i - 128) + kRound) >> 15;
    cbToB[i] = (58064 * (i - 128) + kRound) >> 15;
    cbToG[i] = -11276 * (i - 128);
    crToG[i] = -23400 * (i - 128);
  }
  const int32_t chromaWidth = (width + 1) / 2;
  // The three chroma terms of a row pair, once per pixel (each chroma sample's twice; the
  // terms fit 16 bits: at most 180 either way).
  const size_t termWidth = 2 * size_t(chromaWidth) + 16;
  auto* terms = static_cast<int16_t*>(ip_callocHeader(state, 3 * termWidth, sizeof(int16_t)));
  if (terms == nullptr) {
    ip_freeHeader(state, tables);
    return kIpNoMemory;
  }
  int16_t* const t[3] = {terms, terms + termWidth, terms + 2 * termWidth};
  for (int32_t r = 0; r < rows; ++r) {
    if (r % 2 == 0) {
      const int16_t* cb = coef[1] + int64_t{r / 2} * chromaWidth;
      const int16_t* cr = coef[2] + int64_t{r / 2} * chromaWidth;
      for (int32_t i = 0; i < chromaWidth; ++i) {
        const uint8_t b = clampByte(cb[i]), c = clampByte(cr[i]);
        const int16_t red = static_cast<int16_t>(crToR[c]);
        const int16_t green = static_cast<int16_t>((cbToG[b] + crToG[c] + kRound) >> 15);
        const int16_t blue = static_cast<int16_t>(cbToB[b]);
        t[0][2 * i] = t[0][2 * i + 1] = red;
        t[1][2 * i] = t[1][2 * i + 1] = green;
        t[2][2 * i] = t[2][2 * i + 1] = blue;
      }
    }
    const int16_t* y = coef[0] + int64_t{r} * width;
    const int64_t at = (int64_t{firstRow} + r) * outStride;
    for (int32_t c = 0; c < 3; ++c) {
      const int16_t* term = t[c];
      storeRow(
          out[c] + at, xOffset, width,
          [y, term](int32_t x, auto* lo, auto* hi) {
#if defined(__SSE2__)
            *lo = _mm_add_epi16(load8(y + x), load8(term + x));
            *hi = _mm_add_epi16(load8(y + x + 8), load8(term + x + 8));
#endif
          },
          [y, term](int32_t x) { return clampByte(static_cast<int16_t>(y[x] + term[x])); });
    }
  }
  ip_freeHeader(state, terms);
  ip_freeHeader(state, tables);
  return kIpOk;
}

}  // namespace

uint32_t i_wdInverseTransform(IPWState* state, int32_t width, int32_t height, int32_t stride,
                              const int32_t* oddTaps, const int32_t* evenTaps, int16_t* line,
                              int16_t* scratch, int16_t* plane) {
  (void)state;
  return ip_wdInverseTransform(width, height, stride, oddTaps, evenTaps, line, scratch, plane);
}

uint32_t i_wdMakeMulTables(IPWState* state, const int32_t* oddTaps, const int32_t* evenTaps,
                           int32_t** tables) {
  return ip_wdMakeMulTables(state, oddTaps, evenTaps, tables);
}

uint32_t i_wdInverseTransformLut(IPWState* state, int32_t width, int32_t height, int32_t stride,
                                 const int32_t* tables, int16_t* line, int16_t* scratch,
                                 int16_t* plane) {
  (void)state;
  return ip_wdInverseTransformLut(width, height, stride, tables, line, scratch, plane);
}

uint32_t i_wdWriteRows(IPWState* state, int32_t components, int64_t outStride, int32_t xOffset,
                       int32_t firstRow, int32_t width, int32_t rows, uint8_t* const* out,
                       const int16_t* const* coef) {
  return ip_wdWriteRows(state, components, outStride, xOffset, firstRow, width, rows, out, coef);
}
