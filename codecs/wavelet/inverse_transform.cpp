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
//   3. Rows are synthesised from their two halves, extended in the line buffer; columns a whole
//      row at a time from a copy of the region; so every inner loop runs along memory.
//   4. The product tables hold tap x v for v = -256 .. 256.  Centre samples and pair sums
//      outside that range are multiplied instead (the tap is the table's entry for v = 1), so
//      the table form gives the direct form's result for every plane, and no sample of a
//      plane can index outside a table.  The strip decoder uses the direct form: no stream
//      asks for the other.

#include <cstring>
#include <initializer_list>

#include "codecs/wavelet/wavelet.h"
#include "codecs/wavelet/wavelet_internal.h"
#include "imagelib/iperr.h"

namespace {

constexpr int32_t kRound = 16384;
constexpr int32_t kMulCentre = (kWaveMulTableSize - 1) / 2;  // the entry of v = 0

inline int32_t pair(int16_t a, int16_t b) {
  return static_cast<int16_t>(a + b);
}

// Products by the taps, straight: odd(k, v) = odd tap k x v, even(k, v) likewise.
struct DirectTaps {
  int32_t o[5];
  int32_t e[4];
  DirectTaps(const int32_t* oddTaps, const int32_t* evenTaps)
      : o{oddTaps[0], oddTaps[1], oddTaps[2], oddTaps[3], oddTaps[4]},
        e{evenTaps[0], evenTaps[1], evenTaps[2], evenTaps[3]} {}
  int32_t odd(int32_t k, int32_t v) const { return o[k] * v; }
  int32_t even(int32_t k, int32_t v) const { return e[k] * v; }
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
};

// A row: the low-pass and high-pass halves are extended by the mirror (two values each side
// are enough for the taps) into the line buffer, and even and odd outputs are computed from
// them along memory.
template <typename Taps>
void synthesiseRow(int16_t* __restrict row, int32_t n, const Taps& m, int16_t* __restrict line) {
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
  for (int32_t i = 0; i < half; ++i) {
    const int32_t t = m.even(0, low[i]) + m.even(1, pair(high[i - 1], high[i])) +
                      m.even(2, pair(low[i - 1], low[i + 1])) +
                      m.even(3, pair(high[i - 2], high[i + 1]));
    row[2 * i] = static_cast<int16_t>((t + kRound) >> 15);
  }
  for (int32_t i = 0; i < highs; ++i) {
    const int32_t t = m.odd(0, high[i]) + m.odd(1, pair(low[i], low[i + 1])) +
                      m.odd(2, pair(high[i - 1], high[i + 1])) +
                      m.odd(3, pair(low[i - 1], low[i + 2])) +
                      m.odd(4, pair(high[i - 2], high[i + 2]));
    row[2 * i + 1] = static_cast<int16_t>((t + kRound) >> 15);
  }
}

// Columns: rows of the region copy stand for the samples of every column at once.
template <typename Taps>
void synthesiseColumns(int16_t* plane, int32_t width, int32_t height, int32_t stride, const Taps& m,
                       int16_t* zeros, int16_t* copy) {
  for (int32_t y = 0; y < height; ++y) {
    memcpy(copy + int64_t{y} * width, plane + int64_t{y} * stride, sizeof(int16_t) * width);
  }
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
    if ((p & 1) != 0) {
      for (int32_t x = 0; x < width; ++x) {
        const int32_t t = m.odd(0, r4[x]) + m.odd(1, pair(r3[x], r5[x])) +
                          m.odd(2, pair(r2[x], r6[x])) + m.odd(3, pair(r1[x], r7[x])) +
                          m.odd(4, pair(r0[x], r8[x]));
        out[x] = static_cast<int16_t>((t + kRound) >> 15);
      }
    } else {
      for (int32_t x = 0; x < width; ++x) {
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
  for (int32_t y = 0; y < height; ++y) synthesiseRow(plane + int64_t{y} * stride, width, m, line);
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

// Stores the pixels of one output row: four at a time as a word (first pixel in the most
// significant byte) where the row is word-aligned, else byte by byte at x ^ 3.
template <typename PixelFn>
inline void storeRow(uint8_t* row, int32_t xOffset, int32_t width, PixelFn pixel) {
  int32_t x = 0;
  if ((xOffset & 3) == 0) {
    uint8_t* at = row + xOffset;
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
      storeRow(out[0] + (int64_t{firstRow} + r) * outStride, xOffset, width,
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
  // The three chroma terms of each chroma sample of a row pair.
  auto* terms =
      static_cast<int32_t*>(ip_callocHeader(state, 3 * size_t(chromaWidth), sizeof(int32_t)));
  if (terms == nullptr) {
    ip_freeHeader(state, tables);
    return kIpNoMemory;
  }
  int32_t* rTerm = terms;
  int32_t* gTerm = terms + chromaWidth;
  int32_t* bTerm = terms + 2 * chromaWidth;
  for (int32_t r = 0; r < rows; ++r) {
    if (r % 2 == 0) {
      const int16_t* cb = coef[1] + int64_t{r / 2} * chromaWidth;
      const int16_t* cr = coef[2] + int64_t{r / 2} * chromaWidth;
      for (int32_t i = 0; i < chromaWidth; ++i) {
        const uint8_t b = clampByte(cb[i]), c = clampByte(cr[i]);
        rTerm[i] = crToR[c];
        gTerm[i] = (cbToG[b] + crToG[c] + kRound) >> 15;
        bTerm[i] = cbToB[b];
      }
    }
    const int16_t* y = coef[0] + int64_t{r} * width;
    const int64_t at = (int64_t{firstRow} + r) * outStride;
    const int32_t* t[3] = {rTerm, gTerm, bTerm};
    for (int32_t c = 0; c < 3; ++c) {
      const int32_t* term = t[c];
      storeRow(out[c] + at, xOffset, width, [y, term](int32_t x) {
        return clampByte(static_cast<int16_t>(y[x] + term[x >> 1]));
      });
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
