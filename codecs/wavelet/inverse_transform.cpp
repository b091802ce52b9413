// inverse_transform.cpp: the 9/7 wavelet synthesis of one pyramid level, the conversion of
// coefficient rows into 8-bit grey or RGB output rows, and the arithmetic-decoding entry point
// that exists in the interface only.
//
//   i_wdInverseTransform, i_wdWriteRows, i_wdArithDecode; private: ip_wdInverseTransform,
//   ip_wdWriteRows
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
//   3. Rows are synthesised through the line buffer; columns a whole row at a time from a copy
//      of the region, so the inner loop runs along memory.

#include <cstring>

#include "codecs/wavelet/wavelet.h"
#include "imagelib/iperr.h"

namespace {

constexpr int32_t kMirror = 4;
constexpr int32_t kRound = 16384;

// The position inside a line of n samples that position k (-4 <= k < n + 4) mirrors to; -1
// for a high-pass neighbour of a one-sample line.
int32_t mirrored(int32_t k, int32_t n) {
  if (n == 1) return (k & 1) != 0 ? -1 : 0;
  const int32_t period = 2 * (n - 1);
  k %= period;
  if (k < 0) k += period;
  return k < n ? k : period - k;
}

inline int32_t pair(int16_t a, int16_t b) {
  return static_cast<int16_t>(a + b);
}

// One output sample from the interleaved, extended samples around s[0].
template <typename Sample>
inline int16_t synthesise(const Sample& s, bool odd, const int32_t* oddTaps,
                          const int32_t* evenTaps) {
  int32_t total = 0;
  if (odd) {
    total = oddTaps[0] * s(0) + oddTaps[1] * pair(s(-1), s(1)) + oddTaps[2] * pair(s(-2), s(2)) +
            oddTaps[3] * pair(s(-3), s(3)) + oddTaps[4] * pair(s(-4), s(4));
  } else {
    total = evenTaps[0] * s(0) + evenTaps[1] * pair(s(-1), s(1)) +
            evenTaps[2] * pair(s(-2), s(2)) + evenTaps[3] * pair(s(-3), s(3));
  }
  return static_cast<int16_t>((total + kRound) >> 15);
}

void synthesiseRow(int16_t* row, int32_t n, const int32_t* oddTaps, const int32_t* evenTaps,
                   int16_t* line) {
  const int32_t half = (n + 1) / 2;
  int16_t* s = line + kMirror;
  for (int32_t i = 0; i < half; ++i) s[2 * i] = row[i];
  for (int32_t i = 0; i < n - half; ++i) s[2 * i + 1] = row[half + i];
  for (int32_t k = 1; k <= kMirror; ++k) {
    int32_t left = mirrored(-k, n), right = mirrored(n - 1 + k, n);
    s[-k] = left < 0 ? 0 : s[left];
    s[n - 1 + k] = right < 0 ? 0 : s[right];
  }
  for (int32_t p = 0; p < n; ++p) {
    const int16_t* at = s + p;
    row[p] = synthesise([at](int32_t d) { return at[d]; }, (p & 1) != 0, oddTaps, evenTaps);
  }
}

// Columns: rows of the region copy stand for the samples of every column at once.
void synthesiseColumns(int16_t* plane, int32_t width, int32_t height, int32_t stride,
                       const int32_t* oddTaps, const int32_t* evenTaps, int16_t* zeros,
                       int16_t* copy) {
  for (int32_t y = 0; y < height; ++y) {
    memcpy(copy + int64_t{y} * width, plane + int64_t{y} * stride, sizeof(int16_t) * width);
  }
  const int32_t half = (height + 1) / 2;
  // The copy's row holding interleaved sample k of every column.
  auto source = [&](int32_t k) -> const int16_t* {
    int32_t m = mirrored(k, height);
    if (m < 0) return zeros;
    int32_t row = (m & 1) == 0 ? m / 2 : half + m / 2;
    return copy + int64_t{row} * width;
  };
  for (int32_t p = 0; p < height; ++p) {
    const int16_t* r[2 * kMirror + 1];
    for (int32_t d = -kMirror; d <= kMirror; ++d) r[d + kMirror] = source(p + d);
    int16_t* out = plane + int64_t{p} * stride;
    const bool odd = (p & 1) != 0;
    for (int32_t x = 0; x < width; ++x) {
      out[x] = synthesise([&r, x](int32_t d) { return r[d + kMirror][x]; }, odd, oddTaps,
                          evenTaps);
    }
  }
}

uint32_t ip_wdInverseTransform(int32_t width, int32_t height, int32_t stride,
                               const int32_t* oddTaps, const int32_t* evenTaps, int16_t* line,
                               int16_t* scratch, int16_t* plane) {
  if (width < 1 || height < 1) return kIpOk;
  for (int32_t y = 0; y < height; ++y) {
    synthesiseRow(plane + int64_t{y} * stride, width, oddTaps, evenTaps, line);
  }
  memset(line, 0, sizeof(int16_t) * static_cast<size_t>(width));
  synthesiseColumns(plane, width, height, stride, oddTaps, evenTaps, line, scratch);
  return kIpOk;
}

inline uint8_t clampByte(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

uint32_t ip_wdWriteRows(IPWState* state, int32_t components, int64_t outStride, int32_t xOffset,
                        int32_t firstRow, int32_t width, int32_t rows, uint8_t* const* out,
                        const int16_t* const* coef) {
  if (components == 1) {
    for (int32_t r = 0; r < rows; ++r) {
      const int16_t* src = coef[0] + int64_t{r} * width;
      uint8_t* dst = out[0] + (int64_t{firstRow} + r) * outStride;
      for (int32_t x = 0; x < width; ++x) dst[(xOffset + x) ^ 3] = clampByte(src[x]);
    }
    return kIpOk;
  }
  // The chroma terms: R and B already shifted, the two G terms summed before their shift.
  auto* tables = static_cast<int32_t*>(ip_calloc0(state, 4 * 256, sizeof(int32_t)));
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
  for (int32_t r = 0; r < rows; ++r) {
    const int16_t* y = coef[0] + int64_t{r} * width;
    const int16_t* cb = coef[1] + int64_t{r / 2} * chromaWidth;
    const int16_t* cr = coef[2] + int64_t{r / 2} * chromaWidth;
    const int64_t at = (int64_t{firstRow} + r) * outStride;
    uint8_t* red = out[0] + at;
    uint8_t* green = out[1] + at;
    uint8_t* blue = out[2] + at;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t b = clampByte(cb[x / 2]), c = clampByte(cr[x / 2]);
      const int32_t i = (xOffset + x) ^ 3;
      red[i] = clampByte(static_cast<int16_t>(y[x] + crToR[c]));
      green[i] = clampByte(static_cast<int16_t>(y[x] + ((cbToG[b] + crToG[c] + kRound) >> 15)));
      blue[i] = clampByte(static_cast<int16_t>(y[x] + cbToB[b]));
    }
  }
  ip_free0(state, tables);
  return kIpOk;
}

}  // namespace

uint32_t i_wdInverseTransform(IPWState* state, int32_t width, int32_t height, int32_t stride,
                              const int32_t* oddTaps, const int32_t* evenTaps, int16_t* line,
                              int16_t* scratch, int16_t* plane) {
  (void)state;
  return ip_wdInverseTransform(width, height, stride, oddTaps, evenTaps, line, scratch, plane);
}

uint32_t i_wdWriteRows(IPWState* state, int32_t components, int64_t outStride, int32_t xOffset,
                       int32_t firstRow, int32_t width, int32_t rows, uint8_t* const* out,
                       const int16_t* const* coef) {
  return ip_wdWriteRows(state, components, outStride, xOffset, firstRow, width, rows, out, coef);
}

uint32_t i_wdArithDecode(IPWState*) {
  return kIpNotImplemented;
}
