// colour_space_core.cpp: the cores of the colour spaces (see colour_spaces.h): white-point
// contexts, single colours to L*u*v* and L*a*b*, and whole images between RGB and 8-bit L*a*b*.
//
//   i_createLuvContext, i_rgbToLuv, i_destroyColorContext, i_createLabContext, i_rgbToLab,
//   i_rgbToLabImage, i_labToRgbImage, ip_labToRgbPixel, i_createRgbToLabTable,
//   i_rgbToLabImageByTable, ip_rgbToLabPixelByTable, i_destroyRgbToLabTable
//
// Notes
//   1. The constants are the library's own and differ on purpose between conversions: the Z row
//      of the matrix ends in 0.693101 for L*u*v* and 0.693103 for L*a*b*; the L*u*v* lightness
//      and the L*a*b* a* and b* switch to their linear piece at 0.01, the L*a*b* lightness at
//      0.008856; each context has its own default white.  Stored images depend on them.
//   2. Image conversions do no per-pixel matrix product: each channel value indexes a table of
//      its share of X, Y and Z in units of 1/2048 of the white, and the sums index a table of
//      the f function.  The tables are built per call, or once in an RgbToLabTable.
//   3. Truncation is toward zero and every byte result is clamped to 0..255 after it.

#include <cmath>
#include <cstring>

#include "imagelib/colour_spaces.h"

namespace {

// RGB to XYZ, rows X, Y, Z.
constexpr double kXr = 0.468682, kXg = 0.356608, kXb = 0.13862;
constexpr double kYr = 0.252939, kYg = 0.684458, kYb = 0.062603;
constexpr double kZr = 0.022318, kZg = 0.109283;
constexpr double kZbLuv = 0.693101, kZbLab = 0.693103;

constexpr double kLuvWhite[3] = {0.964, 1.0, 0.8246};
constexpr double kLabWhite[3] = {96.42, 100.0, 82.49};

constexpr double kCubeRootPower = 0.333333333;
constexpr double kLinearSlope = 7.787;
constexpr double kLinearOffset = 0.13793103448275862;

// 2048 x the matrix entry / the white (0.964, 1.0, 0.824), in the order XR, YR, ZR, XG, YG, ZG,
// XB, YB, ZB, for the per-call tables; the same over 2048 for the prebuilt table.
constexpr double kImageShares[9] = {995.7061576763487,  518.019072,  55.46998058252428,
                                    757.6070373443983,  1401.769984, 271.61600000000004,
                                    294.49560165975106, 128.210944,  1722.6637669902916};
constexpr double kTableShares[9] = {0.4861846473029046,  0.252939, 0.027084951456310683,
                                    0.3699253112033195,  0.684458, 0.13262500000000002,
                                    0.14379668049792532, 0.062603, 0.8411444174757283};

constexpr int32_t kImageFEntries = 2058;   // filled 0 to 2050
constexpr int32_t kTableFFilled = 2053;    // filled 0 to 2052
constexpr int32_t kFLinearEntries = 18;    // the linear piece: entries 0 to 17
constexpr int32_t kInverseEntries = 2050;  // filled 0 to 2048
constexpr int32_t kIndexMax = 2048;

inline uint8_t clampByte(int64_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}
inline int64_t trunc64(double v) {
  return static_cast<int64_t>(v);
}
inline int32_t clampIndex(int32_t v) {
  return v < 0 ? 0 : v > kIndexMax ? kIndexMax : v;
}

// Entry i of the f-table: the linear piece for i below 18, else (i / 2048)^0.3333.
double fEntry(int32_t i) {
  const double t = i / 2048.0;
  return i < kFLinearEntries ? t * kLinearSlope + 0.137931034 : std::pow(t, 0.3333);
}

// The inverse of f and the clamp to 0..1.
double finv(double t) {
  return t >= 0.206892706 ? t * t * t : (t - 0.137931034) * 0.1284191601386927;
}
double clamp01(double v) {
  return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
}

// Rows of three 8-bit channels addressed by their first image pixel.
struct Planes3 {
  const uint8_t* src[3];
  uint8_t* dst[3];
  int32_t srcLine, dstLine;
};

// L8, a8 and b8 from the f values of X, Y and Z.
inline void labBytes(double fx, double fy, double fz, int64_t l, uint8_t* out0, uint8_t* out1,
                     uint8_t* out2) {
  *out0 = clampByte(l);
  *out1 = clampByte(trunc64(500.0 * (fx - fy) + 128.5));
  *out2 = clampByte(trunc64(200.0 * (fy - fz) + 128.5));
}

// The nine shares of ip_labToRgbPixel and the per-call tables: RX, GX, BX on x; RY, GY, BY on
// y; RZ, GZ, BZ on z.
constexpr double kRx = 750.65829, kGx = 279.21939, kBx = 19.85379;
constexpr double kRy = 372.500685, kGy = 516.566505, kBy = 69.45384;
constexpr double kRz = 116.48655, kGz = 9.186375, kBz = 370.214355;
constexpr double kLabLightScale = 0.0033806626098715348;

inline int32_t share(double coefficient, double v) {
  return static_cast<int32_t>(coefficient * v + 0.4);
}

}  // namespace

// ---- contexts and single colours ----

uint32_t i_createLuvContext(IPWState* state, double xn, double yn, double zn, ColorContext** out) {
  auto* c = static_cast<ColorContext*>(ip_allocHeader(state, sizeof(ColorContext)));
  *out = c;
  if (c == nullptr) return kIpNoMemory;
  if (xn == 0.0 && yn == 0.0 && zn == 0.0) {
    xn = kLuvWhite[0];
    yn = kLuvWhite[1];
    zn = kLuvWhite[2];
  }
  const double d = xn + 15.0 * yn + 3.0 * zn;
  *c = ColorContext{0.0, 0.0, yn, 4.0 * xn / d, 9.0 * yn / d};
  return kIpOk;
}

uint32_t i_rgbToLuv(IPWState*, int32_t r, int32_t g, int32_t b, const ColorContext* context,
                    double* l, double* u, double* v) {
  const double x = (kXr * r + kXg * g + kXb * b) / 255.0;
  const double y = (kYr * r + kYg * g + kYb * b) / 255.0;
  const double z = (kZr * r + kZg * g + kZbLuv * b) / 255.0;
  const double relative = y / context->yn;
  const double lightness =
      relative <= 0.01 ? 903.3 * relative : 116.0 * std::pow(relative, kCubeRootPower) - 16.0;
  const double d = x + 15.0 * y + 3.0 * z;
  const double up = d == 0.0 ? 0.0 : 4.0 * x / d;
  const double vp = d == 0.0 ? 0.0 : 9.0 * y / d;
  *l = lightness;
  *u = 13.0 * lightness * (up - context->un);
  *v = 13.0 * lightness * (vp - context->vn);
  return kIpOk;
}

uint32_t i_destroyColorContext(IPWState* state, ColorContext* context) {
  if (state != nullptr && context != nullptr) ip_freeHeader(state, context);
  return kIpOk;
}

uint32_t i_createLabContext(IPWState* state, double xn, double yn, double zn, ColorContext** out) {
  if (xn == 0.0 && yn == 0.0 && zn == 0.0) {
    xn = kLabWhite[0];
    yn = kLabWhite[1];
    zn = kLabWhite[2];
  } else if (xn == 0.0 || yn == 0.0 || zn == 0.0) {
    return kIpBadParam;
  }
  auto* c = static_cast<ColorContext*>(ip_allocHeader(state, sizeof(ColorContext)));
  *out = c;
  if (c == nullptr) return kIpNoMemory;
  *c = ColorContext{zn, xn, yn, 0.0, 0.0};
  return kIpOk;
}

uint32_t i_rgbToLab(IPWState*, int32_t r, int32_t g, int32_t b, const ColorContext* context,
                    double* l, double* a, double* bStar) {
  const double fx = (kXr * r + kXg * g + kXb * b) / context->xn;
  const double fy = (kYr * r + kYg * g + kYb * b) / context->yn;
  const double fz = (kZr * r + kZg * g + kZbLab * b) / context->zn;
  auto f = [](double t, double threshold) {
    return t > threshold ? std::pow(t, kCubeRootPower) : kLinearSlope * t + kLinearOffset;
  };
  *l = fy <= 0.008856 ? 903.3 * fy : 116.0 * std::pow(fy, kCubeRootPower) - 16.0;
  *a = 500.0 * (f(fx, 0.01) - f(fy, 0.008856));
  *bStar = 200.0 * (f(fy, 0.008856) - f(fz, 0.01));
  return kIpOk;
}

// ---- images ----

uint32_t i_rgbToLabImage(IPWState* state, const uint8_t* r, const uint8_t* g, const uint8_t* b,
                         int32_t srcBytesPerLine, int32_t dstBytesPerLine, int32_t width,
                         int32_t height, uint8_t* l, uint8_t* a, uint8_t* bOut) {
  auto* shares = static_cast<int32_t(*)[256]>(ip_allocHeader(state, sizeof(int32_t[9][256])));
  if (shares == nullptr) return kIpNoMemory;
  auto* f = static_cast<double*>(ip_allocHeader(state, sizeof(double) * kImageFEntries));
  if (f == nullptr) {
    ip_freeHeader(state, shares);
    return kIpNoMemory;
  }
  for (int32_t t = 0; t < 9; ++t) {
    for (int32_t v = 0; v < 256; ++v) {
      shares[t][v] = static_cast<int32_t>(v * (1.0 / 255.0) * kImageShares[t]);
    }
  }
  for (int32_t i = 0; i < kImageFEntries; ++i) f[i] = i <= kIndexMax + 2 ? fEntry(i) : 0.0;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* rr = r + int64_t{y} * srcBytesPerLine;
    const uint8_t* gr = g + int64_t{y} * srcBytesPerLine;
    const uint8_t* br = b + int64_t{y} * srcBytesPerLine;
    uint8_t* lr = l + int64_t{y} * dstBytesPerLine;
    uint8_t* ar = a + int64_t{y} * dstBytesPerLine;
    uint8_t* bo = bOut + int64_t{y} * dstBytesPerLine;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t at = x ^ 3;
      const uint8_t vr = rr[at], vg = gr[at], vb = br[at];
      const double fx = f[shares[0][vr] + shares[3][vg] + shares[6][vb]];
      const double fy = f[shares[1][vr] + shares[4][vg] + shares[7][vb]];
      const double fz = f[shares[2][vr] + shares[5][vg] + shares[8][vb]];
      labBytes(fx, fy, fz, trunc64(295.8 * fy - 40.3), &lr[at], &ar[at], &bo[at]);
    }
  }
  ip_freeHeader(state, f);
  ip_freeHeader(state, shares);
  return kIpOk;
}

uint32_t i_labToRgbImage(IPWState* state, const uint8_t* l, const uint8_t* a, const uint8_t* b,
                         int32_t srcBytesPerLine, int32_t dstBytesPerLine, int32_t width,
                         int32_t height, uint8_t* r, uint8_t* g, uint8_t* bOut) {
  // By the byte: Ta, TL, Tb, RY, GY, BY.  By the index: RX, GX, BX, RZ, GZ, BZ.
  auto* bytes = static_cast<int32_t(*)[256]>(ip_allocHeader(state, sizeof(int32_t[6][256])));
  if (bytes == nullptr) return kIpNoMemory;
  auto* index = static_cast<int32_t(*)[kInverseEntries]>(
      ip_allocHeader(state, sizeof(int32_t[6][kInverseEntries])));
  if (index == nullptr) {
    ip_freeHeader(state, bytes);
    return kIpNoMemory;
  }
  for (int32_t v = 0; v < 256; ++v) {
    bytes[0][v] = static_cast<int32_t>((v - 128) * 4.096);
    bytes[1][v] = static_cast<int32_t>((v + 40.8) * 6.923597025016903);
    bytes[2][v] = static_cast<int32_t>((v - 128) * 10.24);
    const double y = clamp01(finv((v + 40.8) * kLabLightScale));
    bytes[3][v] = share(kRy, y);
    bytes[4][v] = share(kGy, y);
    bytes[5][v] = share(kBy, y);
  }
  for (int32_t i = 0; i < kInverseEntries; ++i) {
    const double c = i <= kIndexMax ? clamp01(finv(i / 2048.0)) : 0.0;
    const double x = c * 0.964, z = c * 0.824;
    index[0][i] = share(kRx, x);
    index[1][i] = share(kGx, x);
    index[2][i] = share(kBx, x);
    index[3][i] = share(kRz, z);
    index[4][i] = share(kGz, z);
    index[5][i] = share(kBz, z);
  }
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* lr = l + int64_t{y} * srcBytesPerLine;
    const uint8_t* ar = a + int64_t{y} * srcBytesPerLine;
    const uint8_t* br = b + int64_t{y} * srcBytesPerLine;
    uint8_t* ro = r + int64_t{y} * dstBytesPerLine;
    uint8_t* go = g + int64_t{y} * dstBytesPerLine;
    uint8_t* bo = bOut + int64_t{y} * dstBytesPerLine;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t at = x ^ 3;
      const uint8_t vl = lr[at], va = ar[at], vb = br[at];
      const int32_t ix = clampIndex(bytes[1][vl] + bytes[0][va]);
      const int32_t iz = clampIndex(bytes[1][vl] - bytes[2][vb]);
      ro[at] = clampByte(int64_t{index[0][ix]} - bytes[3][vl] - index[3][iz]);
      go[at] = clampByte(int64_t{bytes[4][vl]} - index[1][ix] + index[4][iz]);
      bo[at] = clampByte(int64_t{index[2][ix]} - bytes[5][vl] + index[5][iz]);
    }
  }
  ip_freeHeader(state, index);
  ip_freeHeader(state, bytes);
  return kIpOk;
}

uint32_t ip_labToRgbPixel(IPWState*, uint8_t l, uint8_t a, uint8_t b, uint8_t* r, uint8_t* g,
                          uint8_t* bOut) {
  const double fy = (l + 40.8) * kLabLightScale;
  const double fx = fy + (a - 128) * 0.002;
  const double fz = fy - (b - 128) * 0.005;
  const double y = clamp01(finv(fy));
  const double x = clamp01(finv(fx)) * 0.964;
  const double z = clamp01(finv(fz)) * 0.824;
  *r = clampByte(int64_t{share(kRx, x)} - share(kRy, y) - share(kRz, z));
  *g = clampByte(int64_t{share(kGy, y)} - share(kGx, x) + share(kGz, z));
  *bOut = clampByte(int64_t{share(kBx, x)} - share(kBy, y) + share(kBz, z));
  return kIpOk;
}

// ---- the prebuilt table ----

uint32_t i_createRgbToLabTable(IPWState* state, RgbToLabTable** out) {
  auto* t = static_cast<RgbToLabTable*>(ip_allocHeader(state, sizeof(RgbToLabTable)));
  *out = t;
  if (t == nullptr) return kIpNoMemory;
  memset(t, 0, sizeof *t);
  for (int32_t k = 0; k < 9; ++k) {
    for (int32_t v = 0; v < 256; ++v) {
      t->contribution[k][v] = static_cast<int32_t>((v * (1.0 / 255.0) * 2048.0) * kTableShares[k]);
    }
  }
  for (int32_t i = 0; i < kTableFFilled; ++i) {
    t->f[i] = fEntry(i);
    t->l[i] = static_cast<int32_t>(295.8 * t->f[i] - 40.3);
  }
  t->built = kRgbToLabTableBuilt;
  return kIpOk;
}

uint32_t ip_rgbToLabPixelByTable(IPWState*, const RgbToLabTable* table, uint8_t r, uint8_t g,
                                 uint8_t b, uint8_t* l, uint8_t* a, uint8_t* bOut) {
  const auto& c = table->contribution;
  const int32_t ix = c[0][r] + c[3][g] + c[6][b];
  const int32_t iy = c[1][r] + c[4][g] + c[7][b];
  const int32_t iz = c[2][r] + c[5][g] + c[8][b];
  labBytes(table->f[ix], table->f[iy], table->f[iz], table->l[iy], l, a, bOut);
  return kIpOk;
}

uint32_t i_rgbToLabImageByTable(IPWState* state, const RgbToLabTable* table, const uint8_t* r,
                                const uint8_t* g, const uint8_t* b, const uint8_t* mask,
                                int32_t srcBytesPerLine, int32_t dstBytesPerLine,
                                int32_t maskBytesPerLine, int32_t width, int32_t height, uint8_t* l,
                                uint8_t* a, uint8_t* bOut) {
  for (int32_t y = 0; y < height; ++y) {
    const int64_t s = int64_t{y} * srcBytesPerLine, d = int64_t{y} * dstBytesPerLine;
    const uint8_t* m = mask != nullptr ? mask + int64_t{y} * maskBytesPerLine : nullptr;
    for (int32_t x = 0; x < width; ++x) {
      uint8_t bits = 0xFF;
      if (m != nullptr) {
        bits = m[(x >> 3) ^ 3];
        if (bits == 0) {
          x |= 7;  // the whole byte is unselected
          continue;
        }
        if ((bits & (0x80 >> (x & 7))) == 0) continue;
      }
      const int64_t at = x ^ 3;
      ip_rgbToLabPixelByTable(state, table, r[s + at], g[s + at], b[s + at], &l[d + at], &a[d + at],
                              &bOut[d + at]);
      // Every selected pixel keeps a lightness of at least 2.
      if (m != nullptr && l[d + at] < 2) l[d + at] = 2;
    }
  }
  return kIpOk;
}

uint32_t i_destroyRgbToLabTable(IPWState* state, RgbToLabTable** table) {
  if (state != nullptr && table != nullptr && *table != nullptr) {
    ip_freeHeader(state, *table);
    *table = nullptr;
  }
  return kIpOk;
}
