// colour_convert.cpp: colour conversion of decoded TIFF / TIFF-FX strips in place: inversion,
// chunky RGB spread over three channels into separate planes (and back), the three Lab encodings of
// TIFF-FX to sRGB or grey, and the byte helpers of the strip reader (FillOrder 2 bit reversal,
// word byte swaps, packing of byte rows into words).
//
//   wp_TfxConvertColor, wp_TfxConvertLabToRgb, wp_TfxLabToRgbRows, wp_TfxLabToGreyRows,
//   wp_TfxBuildSrgbGammaTable, wp_TfxReverseBits, wp_TfxSwapRows32, wp_TfxPackRowsBigEndian,
//   tfxLabRanges, tfxGreyLabRange, tfxConvertLabPlanes, tfxMapSamples
//
// Notes
//   1. Samples sit in 32-bit words, first sample in the most significant byte: 8-bit sample x
//      of a row is the byte at x ^ 3.  Every conversion addresses them that way and works on
//      the rows it is given only, so converting one strip never touches the rows of another.
//   2. Lab to sRGB is integer only per pixel: 22-bit fixed-point coefficients index the inverse
//      Lab table by value >> 12, the D65 white point is folded into the matrix, and the 23-bit
//      results index the sRGB table.  The inverse table is signed: below 4/29 the linear part
//      of the Lab inverse is negative, and so is a colour's component there.
//   3. The tables are built once per process on first use (a function-local static, so a first
//      use from two threads is safe).
//   4. The RGB-to-Lab direction (flags 0x1000 to 0x3000), which the reader never asks for,
//      lives in colour_to_lab.cpp; it takes its ranges from tfxLabRanges as this direction does.
//   5. The chunky scratch buffer is sized in 64 bits; a strip too large for one block is
//   kIoNoMemory.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "doclayer/common/cielab.h"
#include "doclayer/tiff/tfx_internal.h"
#include "imagelib/pixr.h"

namespace {

struct LabTables {
  int32_t inverse[1025];
  uint8_t srgb[1024];
};

const LabTables& labTables() {
  static const LabTables tables = [] {
    LabTables t{};
    for (int i = 0; i <= 1024; ++i) {
      float v = static_cast<float>(i) * 0.0009775171f;
      float y = v >= 0.20689303f ? v * v * v : (v - 0.13793103f) * 0.12841916f;
      t.inverse[i] = static_cast<int32_t>(y * 16384.0f);
    }
    for (int i = 0; i < 1024; ++i) {
      float v = static_cast<float>(i) * 0.0009775171f;
      float s =
          v > 0.00313f
              ? (static_cast<float>(std::pow(v, 0.41666666666666669)) * 1.055f - 0.055f) * 256.0f
              : v * 3307.52f;
      t.srgb[i] = s > 255.0f ? 255 : s < 0.0f ? 0 : static_cast<uint8_t>(s);
    }
    return t;
  }();
  return tables;
}

const uint8_t* reversedBits() {
  static const auto table = [] {
    struct {
      uint8_t v[256];
    } t{};
    for (int i = 0; i < 256; ++i) {
      uint8_t r = 0;
      for (int b = 0; b < 8; ++b) r = static_cast<uint8_t>(r | (((i >> b) & 1) << (7 - b)));
      t.v[i] = r;
    }
    return t;
  }();
  return table.v;
}

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline void store32(uint8_t* p, uint32_t v) {
  memcpy(p, &v, 4);
}

// Complements every pixel of rows [first, first + count) of one channel; pad bits stay.
void invertRows(const TfxPlanes& pl, uint32_t c, uint32_t first, uint32_t count) {
  uint64_t bits = uint64_t{pl.width} * pl.depth;
  uint64_t words = bits / 32;
  uint32_t tail = static_cast<uint32_t>(bits % 32);
  uint32_t tailMask = tail != 0 ? ~0u << (32 - tail) : 0;
  for (uint32_t r = first; r < first + count; ++r) {
    uint8_t* row = pl.start[c] + uint64_t{r} * pl.bytesPerLine;
    for (uint64_t w = 0; w < words; ++w) store32(row + 4 * w, ~load32(row + 4 * w));
    if (tail != 0) store32(row + 4 * words, load32(row + 4 * words) ^ tailMask);
  }
}

void swapRowWords(const TfxPlanes& pl, uint32_t c, uint32_t first, uint32_t count) {
  uint64_t bytes = (uint64_t{pl.width} * pl.depth + 7) / 8;
  for (uint32_t r = first; r < first + count; ++r) {
    wp_TfxSwapRows32(pl.start[c] + uint64_t{r} * pl.bytesPerLine, static_cast<int64_t>(bytes));
  }
}

// Flag 0x20 (toPlanes) and its reverse 0x10.  The scratch buffer holds the rows' bytes in file
// order: three bytes per pixel for chunky data, or the channels one after another.
uint32_t reshuffle(TfxInstance* instance, const TfxPlanes& pl, uint32_t first, uint32_t count,
                   bool toPlanes, bool keepByteOrder) {
  if (pl.channels != 3 || pl.depth != 8) return kIoBadParam;
  uint64_t w = pl.width;
  uint64_t size = 3 * w * count;
  if (size == 0) return kIoOk;
  auto* scratch = static_cast<uint8_t*>(tfxAlloc(instance, size));
  if (scratch == nullptr) return kIoNoMemory;
  auto row = [&](uint32_t c, uint64_t r) { return pl.start[c] + (first + r) * pl.bytesPerLine; };
  uint64_t k = 0;
  if (toPlanes) {
    for (uint32_t c = 0; c < 3; ++c) {
      for (uint64_t r = 0; r < count; ++r) {
        const uint8_t* p = row(c, r);
        for (uint64_t x = 0; x < w; ++x) scratch[k++] = p[x ^ 3];
      }
    }
    uint32_t flip = keepByteOrder ? 0 : 3;
    k = 0;
    for (uint64_t r = 0; r < count; ++r) {
      uint8_t* p0 = row(0, r);
      uint8_t* p1 = row(1, r);
      uint8_t* p2 = row(2, r);
      for (uint64_t x = 0; x < w; ++x, k += 3) {
        p0[x ^ flip] = scratch[k];
        p1[x ^ flip] = scratch[k + 1];
        p2[x ^ flip] = scratch[k + 2];
      }
    }
  } else {
    for (uint64_t r = 0; r < count; ++r) {
      const uint8_t* p0 = row(0, r);
      const uint8_t* p1 = row(1, r);
      const uint8_t* p2 = row(2, r);
      for (uint64_t x = 0; x < w; ++x) {
        scratch[k++] = p0[x ^ 3];
        scratch[k++] = p1[x ^ 3];
        scratch[k++] = p2[x ^ 3];
      }
    }
    uint32_t flip = keepByteOrder ? 0 : 3;
    k = 0;
    for (uint32_t c = 0; c < 3; ++c) {
      for (uint64_t r = 0; r < count; ++r) {
        uint8_t* p = row(c, r);
        for (uint64_t x = 0; x < w; ++x) p[x ^ flip] = scratch[k++];
      }
    }
  }
  tfxFree(instance, scratch);
  return kIoOk;
}

float rationalValue(const int32_t* decode, uint32_t i) {
  return static_cast<float>(decode[2 * i]) / static_cast<float>(decode[2 * i + 1]);
}

// The Lab ranges of a Decode field over the starting ranges: each pair replaces its range; a
// pair with a denominator of 0 stands for the pair before it.  False for a pair whose minimum
// exceeds its maximum.
bool decodeRanges(const int32_t* decode, uint32_t count, TfxLabRange* ranges) {
  if (count > 6) count = 6;
  int32_t v[12] = {};
  memcpy(v, decode, sizeof(int32_t) * 2 * count);
  if (v[1] == 0 || v[3] == 0) return true;  // no usable L pair: Decode is ignored
  for (uint32_t i = 0; i < 3; ++i) {
    if (i > 0 && (v[4 * i + 1] == 0 || v[4 * i + 3] == 0)) {
      memcpy(v + 4 * i, v + 4 * (i - 1), 4 * sizeof(int32_t));
    }
    float lo = rationalValue(v, 2 * i), hi = rationalValue(v, 2 * i + 1);
    if (lo > hi) return false;
    if (lo < hi) ranges[i] = TfxLabRange{lo, hi};
  }
  return true;
}

int32_t fixed22(float v) {
  float s = v * 4194304.0f;
  if (!(s > -2147483648.0f)) return s != s ? 0 : INT32_MIN;
  if (s >= 2147483647.0f) return INT32_MAX;
  return static_cast<int32_t>(s);
}

inline uint32_t inverseIndex(int64_t v) {
  if (v < 0) return 0;
  if (v >= 4194304) return 1024;
  return static_cast<uint32_t>(v >> 12);
}

inline uint8_t srgbOf(const uint8_t* srgb, int64_t v) {
  if (v < 0) return srgb[0];
  if (v < 8388096) return srgb[(v + 512) >> 13];
  return srgb[1023];
}

}  // namespace

uint32_t tfxLabRanges(uint32_t variant, const int32_t* decode, uint32_t decodeCount,
                      TfxLabRange* r) {
  if (decode != nullptr) {
    r[0] = {0.0f, 100.0f};
    r[1] = r[2] = {-128.0f, 127.0f};
    return decodeRanges(decode, decodeCount, r) ? kIoOk : kIoCorrupt;  // the file's Decode
  }
  if (variant == 1 || variant == 2) {
    r[0] = {0.0f, 100.0f};
    r[1] = r[2] = {-128.0f, 127.0f};
    return kIoOk;
  }
  if (variant == 3) {
    r[0] = {0.0f, 100.0f};
    r[1] = {-85.333336f, 84.666664f};
    r[2] = {-75.29412f, 124.70588f};
    return kIoOk;
  }
  return kIoNotSupported;
}

bool tfxGreyLabRange(const int32_t* decode, uint32_t decodeCount, float* lo, float* hi) {
  if (decode != nullptr && decodeCount >= 2 && decode[1] != 0 && decode[3] != 0) {
    float a = rationalValue(decode, 0), b = rationalValue(decode, 1);
    if (a > b) return false;
    if (a < b) *lo = a, *hi = b;
  }
  return true;
}

void wp_TfxBuildSrgbGammaTable(const uint32_t** inverse, const uint8_t** srgb) {
  const LabTables& t = labTables();
  if (inverse != nullptr) *inverse = reinterpret_cast<const uint32_t*>(t.inverse);
  if (srgb != nullptr) *srgb = t.srgb;
}

uint32_t wp_TfxReverseBits(uint8_t* buffer, uint64_t count) {
  const uint8_t* table = reversedBits();
  for (uint64_t i = 0; i < count; ++i) buffer[i] = table[buffer[i]];
  return kIoOk;
}

uint32_t wp_TfxSwapRows32(uint8_t* row, int64_t count) {
  if (count <= 0) return kIoOk;
  uint64_t words = (static_cast<uint64_t>(count) + 3) / 4;
  for (uint64_t w = 0; w < words; ++w) store32(row + 4 * w, __builtin_bswap32(load32(row + 4 * w)));
  return kIoOk;
}

uint32_t wp_TfxPackRowsBigEndian(pixr* p, const uint8_t* src, uint64_t srcBytesPerRow, uint8_t* dst,
                                 uint64_t dstBytesPerRow) {
  if (p == nullptr || src == nullptr || dst == nullptr) return kIoBadParam;
  TfxPlanes pl = tfxPlanesOf(p);
  const uint64_t bytes = (uint64_t{pl.width} * pl.depth + 7) / 8;
  const uint64_t words = (bytes + 3) / 4;
  if (srcBytesPerRow < bytes || dstBytesPerRow < 4 * words) return kIoBadParam;
  for (uint64_t row = 0; row < pl.height; ++row) {
    const uint8_t* s = src + row * srcBytesPerRow;
    uint8_t* d = dst + row * dstBytesPerRow;
    for (uint64_t w = 0; w < words; ++w) {
      uint32_t v = 0;
      for (uint64_t i = 4 * w; i < 4 * w + 4; ++i) v = v << 8 | (i < bytes ? s[i] : 0u);
      store32(d + 4 * w, v);
    }
  }
  return kIoOk;
}

uint32_t wp_TfxLabToRgbRows(IPWState*, uint8_t* const* channels, uint32_t width, uint32_t rows,
                            uint64_t bytesPerRow, uint32_t variant, const int32_t* decode,
                            uint32_t decodeCount) {
  TfxLabRange r[3];
  const uint32_t rc = tfxLabRanges(variant, decode, decodeCount, r);
  if (rc != kIoOk) return rc == kIoNotSupported ? kIoOk : rc;  // an unknown variant: nothing
  const int64_t kL = fixed22((r[0].max - r[0].min) * 3.3806627e-05f);
  const int64_t cL = fixed22((r[0].min + 16.0f) * 0.0086206896f);
  const int64_t ka = fixed22((r[1].max - r[1].min) * 7.8431376e-06f);
  const int64_t ca = fixed22(r[1].min * 0.002f);
  const int64_t kb = fixed22((r[2].max - r[2].min) * 1.9607844e-05f);
  const int64_t cb = fixed22(r[2].min * -0.005f);
  const uint8_t offset = variant == 1 ? 0x80 : 0;  // signed a and b bytes, moved to 0..255
  const LabTables& t = labTables();
  for (uint32_t row = 0; row < rows; ++row) {
    uint8_t* pl = channels[0] + row * bytesPerRow;
    uint8_t* pa = channels[1] + row * bytesPerRow;
    uint8_t* pb = channels[2] + row * bytesPerRow;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t at = x ^ 3;
      int64_t fy = pl[at] * kL + cL;
      int64_t fx = static_cast<uint8_t>(pa[at] ^ offset) * ka + fy + ca;
      int64_t fz = fy - static_cast<uint8_t>(pb[at] ^ offset) * kb + cb;
      int64_t cx = t.inverse[inverseIndex(fx)];
      int64_t cy = t.inverse[inverseIndex(fy)];
      int64_t cz = t.inverse[inverseIndex(fz)];
      pl[at] = srgbOf(t.srgb, 1577 * cx - 787 * cy - 278 * cz);
      pa[at] = srgbOf(t.srgb, -471 * cx + 960 * cy + 23 * cz);
      pb[at] = srgbOf(t.srgb, 27 * cx - 104 * cy + 589 * cz);
    }
  }
  return kIoOk;
}

uint32_t wp_TfxLabToGreyRows(IPWState*, uint8_t* channel, uint32_t width, uint32_t rows,
                             uint64_t bytesPerRow, const int32_t* decode, uint32_t decodeCount) {
  float lo = 0.0f, hi = 100.0f;
  if (!tfxGreyLabRange(decode, decodeCount, &lo, &hi)) return kIoCorrupt;  // the file's Decode
  if (!(hi > lo) || (lo == 0.0f && hi == 100.0f)) return kIoOk;
  uint8_t map[256];
  for (int v = 0; v < 256; ++v) {
    float m = static_cast<float>(v) * (hi - lo) * 0.003921569f + lo;
    map[v] = m > 255.0f ? 255 : !(m > 0.0f) ? 0 : static_cast<uint8_t>(m);
  }
  tfxMapSamples(channel, width, rows, bytesPerRow, map);
  return kIoOk;
}

void tfxMapSamples(uint8_t* channel, uint32_t width, uint32_t rows, uint64_t bytesPerRow,
                   const uint8_t* map) {
  for (uint32_t row = 0; row < rows; ++row) {
    uint8_t* p = channel + row * bytesPerRow;
    for (uint32_t x = 0; x < width; ++x) p[x ^ 3] = map[p[x ^ 3]];
  }
}

uint32_t wp_TfxConvertLabToRgb(TfxImage*, pixr* target, uint32_t variant, const int32_t* decode,
                               uint32_t decodeCount, uint32_t firstRow, uint32_t rowCount) {
  return tfxConvertLabPlanes(target, wp_TfxLabToRgbRows, wp_TfxLabToGreyRows, variant, decode,
                             decodeCount, firstRow, rowCount);
}

uint32_t tfxConvertLabPlanes(pixr* target, TfxLabRowsFn three, TfxGreyRowsFn one, uint32_t variant,
                             const int32_t* decode, uint32_t decodeCount, uint32_t firstRow,
                             uint32_t rowCount) {
  TfxPlanes pl = tfxPlanesOf(target);
  if (pl.depth != 8 || firstRow >= pl.height) return kIoNotSupported;
  if (rowCount > pl.height - firstRow) rowCount = pl.height - firstRow;
  uint8_t* starts[3] = {};
  for (uint32_t c = 0; c < pl.channels; ++c) starts[c] = pl.start[c] + firstRow * pl.bytesPerLine;
  // The row converters' own answers (a Decode pair out of order) leave the rows as they are.
  if (pl.channels == 3) {
    three(nullptr, starts, pl.width, rowCount, pl.bytesPerLine, variant, decode, decodeCount);
  } else if (pl.channels == 1) {
    one(nullptr, starts[0], pl.width, rowCount, pl.bytesPerLine, decode, decodeCount);
  } else {
    return kIoNotSupported;
  }
  return kIoOk;
}

uint32_t wp_TfxConvertColor(TfxImage* image, pixr* target, uint32_t flags, uint32_t firstRow,
                            uint32_t rowCount) {
  if (image == nullptr || target == nullptr) return kIoBadParam;
  TfxInstance* instance = tfxInstanceOf(image->page);
  TfxPlanes pl = tfxPlanesOf(target);
  if (firstRow >= pl.height) return kIoOk;
  if (rowCount > pl.height - firstRow) rowCount = pl.height - firstRow;
  bool keepByteOrder = (flags & kTfxColorSwapNoRestore) != 0;

  if (flags & kTfxColorInvert) {
    for (uint32_t c = 0; c < pl.channels; ++c) invertRows(pl, c, firstRow, rowCount);
  }
  if (flags & kTfxColorChunkyToPlanes) {
    uint32_t rc = reshuffle(instance, pl, firstRow, rowCount, true, keepByteOrder);
    if (rc != kIoOk) return rc;
  }
  uint32_t lab = flags & kTfxColorLabGroup;
  if (lab >= kTfxColorRgbToCieLab && lab <= kTfxColorItuLabToRgb) {
    const bool toRgb = lab >= kTfxColorCieLabToRgb;
    uint32_t variant = toRgb ? (lab >> 12) - 3 : lab >> 12;
    const TfxTiffFields& f = image->fields;
    bool decode = variant == 3 && tfxHas(f, kFDecode) && f.decodeCount != 0;
    const int32_t* values = decode ? f.decode : nullptr;
    const uint32_t count = decode ? f.decodeCount : 0;
    uint32_t rc =
        toRgb ? wp_TfxConvertLabToRgb(image, target, variant, values, count, firstRow, rowCount)
              : wp_TfxConvertRgbToLab(image, target, variant, values, count, firstRow, rowCount);
    if (rc != kIoOk) return rc;
  }
  if (flags & kTfxColorPlanesToChunky) {
    uint32_t rc = reshuffle(instance, pl, firstRow, rowCount, false, keepByteOrder);
    if (rc != kIoOk) return rc;
  }
  // A swap that the shuffles did not take over reverses every word at the end.
  bool swapped = (flags & (kTfxColorChunkyToPlanes | kTfxColorPlanesToChunky)) != 0;
  if ((flags & kTfxColorSwapWords) || ((flags & kTfxColorSwapNoRestore) && !swapped)) {
    for (uint32_t c = 0; c < pl.channels; ++c) swapRowWords(pl, c, firstRow, rowCount);
  }
  return kIoOk;
}
