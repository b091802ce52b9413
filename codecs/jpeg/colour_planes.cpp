// colour_planes.cpp: YCbCr component rows into RGB planes in word order (see colour_planes.h).
//
//   iw_hasPlaneKernels, iw_planesFromComponents, iw_planesFromComponentsScalar; private:
//   upsampled, yccToRgb, chroma32, mulRound, convert32, tailBytes, group64, planesVector
//
// Notes
//   1. The library's tables: R = Y + round(1.40200 Cr'), B = Y + round(1.77200 Cb'), G = Y +
//      ((-0.34414 Cb' - 0.71414 Cr') in 16.16 fixed point, rounded, shifted), Cb' = Cb - 128,
//      Cr' = Cr - 128, every constant FIX(c) = c * 65536 rounded; results clamped to 0..255.
//      The vector kernel splits each constant into a whole part and a 16-bit one (91881 =
//      65536 + 26345, 116130 = 2 x 65536 - 14942, -46802 = -65536 + 18734), so that every
//      product fits 16 bits plus its exact rounding carry: (x c + 32768) >> 16 is the high half
//      of x c plus the top bit of its low half.
//   2. The library's fancy upsampling: column sums s = 3 near + far (far = near without
//      vertical subsampling), then output pixel 2c = (3 s[c] + s[c - 1] + b0) >> 4 and 2c + 1 =
//      (3 s[c] + s[c + 1] + b1) >> 4, with (b0, b1) = (8, 7) for 2 x 2 and (4, 8) for 2 x 1 (its
//      h2v1 biases 1 and 2 on a quarter of the scale).  The edge columns repeat (the caller's
//      padding); the library takes this filter only for chroma rows wider than 2 samples.

#include "codecs/jpeg/colour_planes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

inline uint8_t clampSample(int v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The upsampled chroma sample of output pixel x.
inline int upsampled(const uint8_t* near, const uint8_t* far, uint32_t x, bool halfWidth,
                     bool halfHeight) {
  if (!halfWidth) return near[x];
  const int64_t c = x >> 1;
  const int64_t side = (x & 1) != 0 ? c + 1 : c - 1;
  const int sum = 3 * near[c] + far[c];
  const int sideSum = 3 * near[side] + far[side];
  const int bias = halfHeight ? ((x & 1) != 0 ? 7 : 8) : ((x & 1) != 0 ? 8 : 4);
  return (3 * sum + sideSum + bias) >> 4;
}

inline void yccToRgb(int y, int cb, int cr, uint8_t* r, uint8_t* g, uint8_t* b) {
  const int crq = cr - 128, cbq = cb - 128;
  *r = clampSample(y + ((91881 * crq + 32768) >> 16));
  *g = clampSample(y + ((-22554 * cbq - 46802 * crq + 32768) >> 16));
  *b = clampSample(y + ((116130 * cbq + 32768) >> 16));
}

#if defined(__x86_64__) || defined(__i386__)
#define IW_PLANE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

// For 32 output pixels from pixel x0 of a 2 x subsampled row: lane j takes column sum j / 2 + 1
// of the 32 sums loaded from chroma column x0 / 2 - 1, and its side sum j / 2 (even j) or
// j / 2 + 2 (odd j).
struct Lanes {
  alignas(64) uint16_t centre[32];
  alignas(64) uint16_t side[32];
};

constexpr Lanes makeLanes() {
  Lanes l{};
  for (int j = 0; j < 32; ++j) {
    l.centre[j] = static_cast<uint16_t>(j / 2 + 1);
    l.side[j] = static_cast<uint16_t>((j & 1) != 0 ? j / 2 + 2 : j / 2);
  }
  return l;
}

constexpr Lanes kLanes = makeLanes();

// packus(first 32, last 32) holds pixel x of 64 at byte 16 (x % 32 / 8) + 8 (x / 32) + x % 8;
// destination byte j takes pixel j ^ 3.
struct Placement {
  alignas(64) uint8_t from[64];
};

constexpr Placement makePlacement() {
  Placement p{};
  for (int x = 0; x < 64; ++x) {
    p.from[x ^ 3] = static_cast<uint8_t>(16 * (x % 32 / 8) + 8 * (x / 32) + x % 8);
  }
  return p;
}

constexpr Placement kPlacement = makePlacement();

constexpr int32_t pairOf(int16_t low, int16_t high) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16) |
                              static_cast<uint16_t>(low));
}

// Upsampled chroma minus 128 (int16) for output pixels x0 .. x0 + 31, of which `pixels` are
// in the row (full-width chroma is loaded under that mask).  The bias carries -128 << 4, so
// the arithmetic shift leaves the sample minus 128.
IW_PLANE_TARGET inline __m512i chroma32(const uint8_t* near, const uint8_t* far, uint32_t x0,
                                        __mmask64 pixels, bool halfWidth, bool halfHeight) {
  if (!halfWidth) {
    const __m512i v =
        _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(static_cast<__mmask32>(pixels), near + x0));
    return _mm512_sub_epi16(v, _mm512_set1_epi16(128));
  }
  const int64_t c0 = static_cast<int64_t>(x0 / 2) - 1;
  const __m512i n =
      _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(near + c0)));
  const __m512i f =
      _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(far + c0)));
  const __m512i sums = _mm512_add_epi16(_mm512_add_epi16(_mm512_slli_epi16(n, 1), n), f);
  const __m512i centre = _mm512_permutexvar_epi16(_mm512_load_si512(kLanes.centre), sums);
  const __m512i side = _mm512_permutexvar_epi16(_mm512_load_si512(kLanes.side), sums);
  const __m512i bias = halfHeight ? _mm512_set1_epi32(pairOf(8 - 2048, 7 - 2048))
                                  : _mm512_set1_epi32(pairOf(4 - 2048, 8 - 2048));
  const __m512i three = _mm512_add_epi16(_mm512_slli_epi16(centre, 1), centre);
  return _mm512_srai_epi16(_mm512_add_epi16(_mm512_add_epi16(three, side), bias), 4);
}

// (x c + 32768) >> 16 for int16 x and c, exactly (note 1).
IW_PLANE_TARGET inline __m512i mulRound(__m512i x, int16_t c) {
  const __m512i k = _mm512_set1_epi16(c);
  return _mm512_add_epi16(_mm512_mulhi_epi16(x, k),
                          _mm512_srli_epi16(_mm512_mullo_epi16(x, k), 15));
}

struct Rgb16 {
  __m512i r, g, b;
};

// 32 pixels: luma and chroma minus 128 as int16 into unclamped R, G, B (note 1).
IW_PLANE_TARGET inline Rgb16 convert32(__m512i y, __m512i cb, __m512i cr) {
  Rgb16 o;
  o.r = _mm512_add_epi16(y, _mm512_add_epi16(cr, mulRound(cr, 26345)));
  o.b = _mm512_add_epi16(y, _mm512_add_epi16(_mm512_add_epi16(cb, cb), mulRound(cb, -14942)));
  // The green sum needs 32 bits: pairs (Cb', Cr') times (-22554, 18734), rounded and shifted;
  // the two halves pack back into pixel order.
  // (The zero-masked shift: GCC 12 takes the plain one's undefined source for uninitialised.)
  const __m512i k = _mm512_set1_epi32(pairOf(-22554, 18734));
  const __m512i half = _mm512_set1_epi32(32768);
  const __m512i low = _mm512_maskz_srai_epi32(
      0xFFFF, _mm512_add_epi32(_mm512_madd_epi16(_mm512_unpacklo_epi16(cb, cr), k), half), 16);
  const __m512i high = _mm512_maskz_srai_epi32(
      0xFFFF, _mm512_add_epi32(_mm512_madd_epi16(_mm512_unpackhi_epi16(cb, cr), k), half), 16);
  o.g = _mm512_add_epi16(y, _mm512_sub_epi16(_mm512_packs_epi32(low, high), cr));
  return o;
}

// The bytes of a 64-pixel group that hold its first n pixels (pixel j at byte j ^ 3): the whole
// words below pixel n & ~3, and the high bytes of the word the last pixels share.
inline uint64_t tailBytes(uint32_t n) {
  const uint32_t whole = n & ~3u;
  uint64_t mask = whole >= 64 ? ~uint64_t{0} : (uint64_t{1} << whole) - 1;
  if ((n & 3) != 0) mask |= uint64_t{(0xF0u >> (n & 3)) & 0xFu} << whole;
  return mask;
}

// 64 pixels from pixel x, or the first n of them (n < 64: the row's tail).  Luma and
// full-width chroma are loaded under the mask of those pixels; subsampled chroma reads at most
// the repeats after its row.
IW_PLANE_TARGET inline void group64(const IwPlaneRow& a, uint32_t x, uint32_t n, __m512i place) {
  const __mmask64 pixels = n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
  const __mmask64 upper = pixels >> 32;
  const __m512i luma = _mm512_maskz_loadu_epi8(pixels, a.luma + x);
  // (The zero-masked extractions: GCC 12 takes the plain ones' undefined source for
  // uninitialised.)
  const __m512i y0 = _mm512_cvtepu8_epi16(_mm512_maskz_extracti64x4_epi64(0xFF, luma, 0));
  const __m512i y1 = _mm512_cvtepu8_epi16(_mm512_maskz_extracti64x4_epi64(0xFF, luma, 1));
  const bool hw = a.halfWidth, hh = a.halfHeight;
  const Rgb16 first = convert32(y0, chroma32(a.cbNear, a.cbFar, x, pixels, hw, hh),
                                chroma32(a.crNear, a.crFar, x, pixels, hw, hh));
  const Rgb16 second = convert32(y1, chroma32(a.cbNear, a.cbFar, x + 32, upper, hw, hh),
                                 chroma32(a.crNear, a.crFar, x + 32, upper, hw, hh));
  const __m512i r = _mm512_packus_epi16(first.r, second.r);
  const __m512i g = _mm512_packus_epi16(first.g, second.g);
  const __m512i b = _mm512_packus_epi16(first.b, second.b);
  const __mmask64 bytes = tailBytes(n);
  _mm512_mask_storeu_epi8(a.planes[0] + x, bytes, _mm512_maskz_permutexvar_epi8(~0ull, place, r));
  _mm512_mask_storeu_epi8(a.planes[1] + x, bytes, _mm512_maskz_permutexvar_epi8(~0ull, place, g));
  _mm512_mask_storeu_epi8(a.planes[2] + x, bytes, _mm512_maskz_permutexvar_epi8(~0ull, place, b));
}

// The whole row: groups of 64 pixels, then the tail as one group under masks.
IW_PLANE_TARGET void planesVector(const IwPlaneRow& a) {
  const __m512i place = _mm512_load_si512(kPlacement.from);
  uint32_t x = 0;
  for (; x + 64 <= a.width; x += 64) group64(a, x, 64, place);
  if (x < a.width) group64(a, x, a.width - x, place);
}
#endif

}  // namespace

bool iw_hasPlaneKernels() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vl") &&
                          __builtin_cpu_supports("avx512vbmi");
  return has;
#else
  return false;
#endif
}

void iw_planesFromComponentsScalar(const IwPlaneRow& a, uint32_t from) {
  for (uint32_t x = from; x < a.width; ++x) {
    const int cb = upsampled(a.cbNear, a.cbFar, x, a.halfWidth, a.halfHeight);
    const int cr = upsampled(a.crNear, a.crFar, x, a.halfWidth, a.halfHeight);
    yccToRgb(a.luma[x], cb, cr, &a.planes[0][x ^ 3], &a.planes[1][x ^ 3], &a.planes[2][x ^ 3]);
  }
}

void iw_planesFromComponents(const IwPlaneRow& a) {
#if defined(__x86_64__) || defined(__i386__)
  if (iw_hasPlaneKernels()) {
    planesVector(a);
    return;
  }
#endif
  iw_planesFromComponentsScalar(a, 0);
}
