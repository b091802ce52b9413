// colour_to_lab.cpp: the direction of the TIFF-FX colour conversion towards the Lab encodings:
// sRGB strips of three channels and grey strips of one channel into CIELab, ICCLab or ITULab
// bytes in place, through the forward Lab table.
//
//   wp_TfxConvertRgbToLab, wp_TfxRgbToLabRows, wp_TfxGreyToLabRows, wp_TfxBuildLabForwardTable
//
// Notes
//   1. The reverse of the Lab to sRGB rows: sRGB bytes become linear values through a table,
//      the D65 white point is folded into the matrix (12 fraction bits), and the results index
//      the forward f table of 4097 entries (i / 4095, 14 fraction bits).  L*, a* and b* leave
//      through 22-bit fixed-point coefficients of the variant's ranges, rounded to the nearest
//      byte, so bytes converted back with the same ranges land where they started.
//   2. The ranges come from the variant and the Decode field exactly as on the way to sRGB.  A
//      Decode range can be as narrow as one part in 2^31: its coefficients are held to 2^40 so
//      the products stay inside 64 bits (such a range saturates its bytes).
//   3. The tables are built once per process on first use (function-local statics).

#include <cmath>
#include <cstdint>

#include "doclayer/common/cielab.h"
#include "doclayer/tiff/tfx_internal.h"
#include "imagelib/pixr.h"

namespace {

constexpr uint32_t kForwardEntries = 4097;
constexpr double kFixed22 = 4194304.0;
constexpr double kCoefficientLimit = 1099511627776.0;  // 2^40

// sRGB byte to linear light, times 4095 x 16.
const uint32_t* linearTable() {
  static const auto table = [] {
    struct {
      uint32_t v[256];
    } t{};
    for (int i = 0; i < 256; ++i) {
      double c = i / 255.0;
      c = c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
      t.v[i] = static_cast<uint32_t>(c * 4095.0 * 16.0 + 0.5);
    }
    return t;
  }();
  return table.v;
}

// sRGB to X / Xn, Y / Yn, Z / Zn with the D65 white folded in, 12 fraction bits.
struct Matrix {
  int64_t m[3][3];
};
const Matrix& labMatrix() {
  static const Matrix matrix = [] {
    const double rows[3][3] = {{0.4124 * 1.0520779, 0.3576 * 1.0520779, 0.1805 * 1.0520779},
                               {0.2126, 0.7152, 0.0722},
                               {0.0193 * 0.9182736, 0.1192 * 0.9182736, 0.9505 * 0.9182736}};
    Matrix t{};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) t.m[r][c] = std::llround(rows[r][c] * 4096.0);
    }
    return t;
  }();
  return matrix;
}

int64_t coefficient(double v) {
  if (!(v > -kCoefficientLimit)) return v != v ? 0 : static_cast<int64_t>(-kCoefficientLimit);
  if (v > kCoefficientLimit) return static_cast<int64_t>(kCoefficientLimit);
  return static_cast<int64_t>(v);
}

inline uint32_t forwardIndex(int64_t v) {
  v >>= 16;
  return v < 0 ? 0 : v >= kForwardEntries ? kForwardEntries - 1 : static_cast<uint32_t>(v);
}

inline uint8_t byteOf(int64_t v) {
  v >>= 22;
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Scale and offset that turn the f-difference d (14 fraction bits) into the byte of a range:
// byte = (scale x d - min) x 255 / (max - min), rounded.
struct Encoding {
  int64_t k, c;
};
Encoding encodingOf(double scale, double offset, const TfxLabRange& r) {
  const double span = 255.0 / (static_cast<double>(r.max) - r.min);
  return Encoding{coefficient(scale * span * 256.0),
                  coefficient((0.5 + (offset - r.min) * span) * kFixed22)};
}

}  // namespace

const uint32_t* wp_TfxBuildLabForwardTable() {
  static const auto table = [] {
    struct {
      uint32_t v[kForwardEntries];
    } t{};
    for (uint32_t i = 0; i < kForwardEntries; ++i) {
      float v = static_cast<float>(i) * 0.00024420026f;
      float f = v > 0.008856f ? LabCubeRoot(v, 1e-5f) : 7.787f * v + 0.13793103f;
      t.v[i] = static_cast<uint32_t>(f * 16384.0f);
    }
    return t;
  }();
  return table.v;
}

uint32_t wp_TfxRgbToLabRows(IPWState*, uint8_t* const* channels, uint32_t width, uint32_t rows,
                            uint64_t bytesPerRow, uint32_t variant, const int32_t* decode,
                            uint32_t decodeCount) {
  TfxLabRange r[3];
  const uint32_t rc = tfxLabRanges(variant, decode, decodeCount, r);
  if (rc != kIoOk) return rc == kIoNotSupported ? kIoOk : rc;
  // L* = 116 fy - 16, a* = 500 (fx - fy), b* = 200 (fy - fz).
  const Encoding el = encodingOf(116.0, -16.0, r[0]);
  const Encoding ea = encodingOf(500.0, 0.0, r[1]);
  const Encoding eb = encodingOf(200.0, 0.0, r[2]);
  const uint8_t offset = variant == 1 ? 0x80 : 0;  // signed a and b bytes
  const uint32_t* forward = wp_TfxBuildLabForwardTable();
  const uint32_t* linear = linearTable();
  const Matrix& m = labMatrix();
  for (uint32_t row = 0; row < rows; ++row) {
    uint8_t* pr = channels[0] + row * bytesPerRow;
    uint8_t* pg = channels[1] + row * bytesPerRow;
    uint8_t* pb = channels[2] + row * bytesPerRow;
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t at = x ^ 3;
      const int64_t cr = linear[pr[at]], cg = linear[pg[at]], cb = linear[pb[at]];
      const int64_t fx = forward[forwardIndex(m.m[0][0] * cr + m.m[0][1] * cg + m.m[0][2] * cb)];
      const int64_t fy = forward[forwardIndex(m.m[1][0] * cr + m.m[1][1] * cg + m.m[1][2] * cb)];
      const int64_t fz = forward[forwardIndex(m.m[2][0] * cr + m.m[2][1] * cg + m.m[2][2] * cb)];
      pr[at] = byteOf(fy * el.k + el.c);
      pg[at] = static_cast<uint8_t>(byteOf((fx - fy) * ea.k + ea.c) ^ offset);
      pb[at] = static_cast<uint8_t>(byteOf((fy - fz) * eb.k + eb.c) ^ offset);
    }
  }
  return kIoOk;
}

uint32_t wp_TfxGreyToLabRows(IPWState*, uint8_t* channel, uint32_t width, uint32_t rows,
                             uint64_t bytesPerRow, const int32_t* decode, uint32_t decodeCount) {
  float lo = 0.0f, hi = 100.0f;
  if (!tfxGreyLabRange(decode, decodeCount, &lo, &hi)) return kIoCorrupt;  // the file's Decode
  if (!(hi > lo) || (lo == 0.0f && hi == 100.0f)) return kIoOk;
  uint8_t map[256];
  for (int v = 0; v < 256; ++v) {
    float l = static_cast<float>(v) * 0.39215687f;
    l = l < lo ? lo : l > hi ? hi : l;
    float e = (l - lo) * 256.0f / (hi - lo);
    map[v] = e > 255.0f ? 255 : !(e > 0.0f) ? 0 : static_cast<uint8_t>(e);
  }
  tfxMapSamples(channel, width, rows, bytesPerRow, map);
  return kIoOk;
}

uint32_t wp_TfxConvertRgbToLab(TfxImage*, pixr* target, uint32_t variant, const int32_t* decode,
                               uint32_t decodeCount, uint32_t firstRow, uint32_t rowCount) {
  return tfxConvertLabPlanes(target, wp_TfxRgbToLabRows, wp_TfxGreyToLabRows, variant, decode,
                             decodeCount, firstRow, rowCount);
}
