// synthesis_by_type.cpp: the codec's other one-level synthesis routines, chosen by flag bits:
// the 13/7 integer lifting, the Daubechies 4-tap lifting in floating point, the two-ten
// integer lifting, and the 9/7 synthesis by lifting steps in Q15.  The strip decoder uses
// the 9/7 filter form of inverse_transform.cpp; nothing in a stream selects these.
//
//   i_wdInverseTransformByType; private: ip_wdSynthesisType4, ip_wdSynthesisType2,
//   ip_wdSynthesisType8, ip_wdSynthesisDefault
//
// Notes
//   1. Lines are laid out as for the strip decoder's transform: (n + 1) / 2 low-pass values,
//      then the high-pass ones; the outputs are interleaved back into the line, low-pass
//      positions even.  Rows are synthesised first, then columns.
//   2. The symmetric filters (9/7, 13/7) lift an interleaved line extended by the strip
//      decoder's mirror (no repeated edge sample, as often as a short line needs); lifting
//      keeps that symmetry, so the 9/7 steps compute the filter form's synthesis up to their
//      rounding.  The two-ten and 4-tap filters are not symmetric: their steps take the
//      nearest sample of the band at either end.  Any neighbour rule keeps the steps exactly
//      invertible; these are the ones the matching analyses use.
//   3. 9/7 by lifting, in Q15 throughout: low-pass values divided by the scaling 37670,
//      high-pass values multiplied by it, then the steps -14532, -28932, +1735, +51976 times
//      the sum of each sample's two neighbours; samples keep 15 fraction bits until the end,
//      where they are rounded.  (Rounding every step to whole samples would put errors of a
//      few units into small values: the steps' weights reach 1.6.)  A constant low band thus
//      comes out at the filter form's gain.
//   4. 13/7: even x -= (9 (two nearest odd) - (next two odd) + 16) >> 5, then odd x +=
//      (9 (two nearest even) - (next two even) + 8) >> 4.  Two-ten: from each smooth s and
//      detail d, t = d - ((22 (s[i+1] - s[i-1]) - 3 (s[i+2] - s[i-2]) + 32) >> 6), then x0 = s +
//      ((t + 1) >> 1) and x1 = x0 - t; a lone last low-pass value of an odd line is its sample.
//      Both have a gain of 1.  4-tap: s1 = 0.517638 s, d2 = 1.931852 d, d1 = d2 - s1[i+1],
//      x0 = s1 - (0.433013 d1[i] - 0.066987 d1[i-1]), x1 = d1 + 1.732051 x0.
//   5. A line of one sample is synthesised as the two-sample line of it and a high-pass 0, so
//      it keeps every routine's constant gain.  Results are stored as 16 bits as the strip
//      decoder's are: the integer routines wrap, the floating-point one rounds to nearest and
//      saturates.

#include <algorithm>
#include <cmath>

#include "codecs/wavelet/wavelet.h"
#include "codecs/wavelet/wavelet_internal.h"
#include "imagelib/iperr.h"

namespace {

constexpr int32_t kPad = 4;  // mirrored positions kept each side of an interleaved line
constexpr int64_t kRound = 16384;
constexpr int64_t kScaling = 37670;

constexpr int32_t kStepsQ15[4] = {-14532, -28932, 1735, 51976};  // even, odd, even, odd

constexpr double kD4Low = 0.517638;
constexpr double kD4High = 1.931852;
constexpr double kD4Update0 = 0.433013;
constexpr double kD4Update1 = -0.066987;
constexpr double kD4Predict = 1.732051;

// One line's memory: the line as stored (low then high), the interleaved samples with kPad
// positions each side (whole, or in Q15 for the 9/7 steps), and the 4-tap routine's three
// bands.
struct LineWork {
  int32_t* in;
  int32_t* x;  // x[-kPad .. n + kPad)
  int64_t* q;  // likewise
  double* s1;
  double* d1;
  double* d2;
};

template <typename T>
void extend(T* x, int32_t n) {
  for (int32_t k = 1; k <= kPad; ++k) {
    x[-k] = x[wdMirrored(-k, n)];
    x[n - 1 + k] = x[wdMirrored(n - 1 + k, n)];
  }
}

void interleave(const int32_t* in, int32_t n, int32_t* x) {
  const int32_t half = (n + 1) / 2;
  for (int32_t i = 0; i < half; ++i) x[2 * i] = in[i];
  for (int32_t i = 0; half + i < n; ++i) x[2 * i + 1] = in[half + i];
}

int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

void ip_wdSynthesisType4(LineWork& w, int32_t n) {
  int32_t* x = w.x;
  interleave(w.in, n, x);
  extend(x, n);
  for (int32_t p = 0; p < n; p += 2) {
    x[p] -= (9 * (x[p - 1] + x[p + 1]) - (x[p - 3] + x[p + 3]) + 16) >> 5;
  }
  extend(x, n);
  for (int32_t p = 1; p < n; p += 2) {
    x[p] += (9 * (x[p - 1] + x[p + 1]) - (x[p - 3] + x[p + 3]) + 8) >> 4;
  }
}

void ip_wdSynthesisType8(LineWork& w, int32_t n) {
  const int32_t half = (n + 1) / 2, highs = n - half;
  const int32_t* s = w.in;
  auto at = [&](int32_t j) { return s[std::clamp(j, 0, half - 1)]; };
  for (int32_t i = 0; i < highs; ++i) {
    const int32_t predict = (22 * (at(i + 1) - at(i - 1)) - 3 * (at(i + 2) - at(i - 2)) + 32) >> 6;
    const int32_t t = s[half + i] - predict;
    const int32_t x0 = s[i] + ((t + 1) >> 1);
    w.x[2 * i] = x0;
    w.x[2 * i + 1] = x0 - t;
  }
  if (half > highs) w.x[n - 1] = s[half - 1];
}

int32_t roundSaturated(double v) {
  if (!(v > -32768.5)) return -32768;
  if (!(v < 32767.5)) return 32767;
  return static_cast<int32_t>(std::floor(v + 0.5));
}

void ip_wdSynthesisType2(LineWork& w, int32_t n) {
  const int32_t half = (n + 1) / 2, highs = n - half;
  for (int32_t i = 0; i < half; ++i) w.s1[i] = kD4Low * w.in[i];
  for (int32_t i = 0; i < highs; ++i) {
    w.d2[i] = kD4High * w.in[half + i];
    w.d1[i] = w.d2[i] - w.s1[std::min(i + 1, half - 1)];
  }
  auto d1 = [&](int32_t j) { return w.d1[std::clamp(j, 0, highs - 1)]; };
  for (int32_t i = 0; i < half; ++i) {
    const double even = w.s1[i] - (kD4Update0 * d1(i) + kD4Update1 * d1(i - 1));
    w.x[2 * i] = roundSaturated(even);
    if (i < highs) w.x[2 * i + 1] = roundSaturated(w.d1[i] + kD4Predict * even);
  }
}

// Samples in Q15 stay below 2^40 through the steps, their products below 2^58.
void ip_wdSynthesisDefault(LineWork& w, int32_t n) {
  const int32_t half = (n + 1) / 2;
  int64_t* q = w.q;
  for (int32_t i = 0; i < half; ++i) {
    q[2 * i] = floorDiv((int64_t{w.in[i]} << 31) + kScaling, 2 * kScaling);
  }
  for (int32_t i = 0; half + i < n; ++i) q[2 * i + 1] = w.in[half + i] * kScaling;
  for (int32_t step = 0; step < 4; ++step) {
    extend(q, n);
    const int64_t c = kStepsQ15[step];
    for (int32_t p = step & 1; p < n; p += 2) q[p] += (c * (q[p - 1] + q[p + 1]) + kRound) >> 15;
  }
  for (int32_t p = 0; p < n; ++p) w.x[p] = static_cast<int32_t>((q[p] + kRound) >> 15);
}

using Routine = void (*)(LineWork&, int32_t);

// The line of n values at line[0], line[step], ...: synthesised in place (note 5 for n = 1).
void synthesiseLine(Routine routine, LineWork& w, int16_t* line, int64_t step, int32_t n) {
  for (int32_t i = 0; i < n; ++i) w.in[i] = line[i * step];
  const int32_t len = n == 1 ? 2 : n;
  if (n == 1) w.in[1] = 0;
  routine(w, len);
  for (int32_t i = 0; i < n; ++i) line[i * step] = static_cast<int16_t>(w.x[i]);
}

}  // namespace

uint32_t i_wdInverseTransformByType(IPWState* state, uint32_t flags, int32_t width, int32_t height,
                                    int32_t stride, int16_t* plane) {
  if (width < 1 || height < 1) return kIpOk;
  const Routine routine = (flags & kWaveSynthesis13x7) != 0     ? ip_wdSynthesisType4
                          : (flags & kWaveSynthesisD4) != 0     ? ip_wdSynthesisType2
                          : (flags & kWaveSynthesisTwoTen) != 0 ? ip_wdSynthesisType8
                                                                : ip_wdSynthesisDefault;
  const size_t n = static_cast<size_t>(std::max(width, height)) + 1;
  const size_t wide = n + 2 * kPad;
  const size_t bytes =
      3 * n * sizeof(double) + wide * sizeof(int64_t) + (n + wide) * sizeof(int32_t);
  auto* block = static_cast<unsigned char*>(ip_callocHeader(state, bytes, 1));
  if (block == nullptr) return kIpNoMemory;
  auto* bands = reinterpret_cast<double*>(block);
  auto* q = reinterpret_cast<int64_t*>(block + 3 * n * sizeof(double));
  auto* ints = reinterpret_cast<int32_t*>(block + 3 * n * sizeof(double) + wide * sizeof(int64_t));
  LineWork w{ints, ints + n + kPad, q + kPad, bands, bands + n, bands + 2 * n};
  for (int32_t y = 0; y < height; ++y) {
    synthesiseLine(routine, w, plane + int64_t{y} * stride, 1, width);
  }
  for (int32_t x = 0; x < width; ++x) synthesiseLine(routine, w, plane + x, stride, height);
  ip_freeHeader(state, block);
  return kIpOk;
}
