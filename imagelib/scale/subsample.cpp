// subsample.cpp: reduction of 1-, 4- and 8-bit images by 2, 4, 8, 16 or 32 by point sampling,
// and of 4- and 8-bit images by 1.5 through a small filter.
//
//   w_subsample, i_reduceBinaryByLUT, i_subsample4bpp, i_subsample8bpp, ip_subsample4bppRow,
//   ip_subsample8bppRow
//
// Notes:
//  1. Output pixel (i, j) is source pixel (f i, f j), except at 1 bit by 16 and 32, where each
//     output byte takes from block k the bit at the position pixel k has in the byte: source
//     column f i + (i mod 8).  Stored pages were made that way.  The 1-bit reductions by 2 and 4
//     need tables this system does not provide: 6.
//  2. By 1.5 (factor code 1) every 3 x 3 block gives 2 x 2 pixels from its corners and edge
//     centres: left 2a + b + d, right 2c + b + f, over 4 (8 bits: a / 2 + b / 4 + d / 4, each
//     truncated), the centre pixel unused; output rows 2b and 2b + 1 take main rows 3b and
//     3b + 2 and the side row 3b + 1.
//  3. The cores work over the wanted output size even when a reused output is larger, so they
//     never read past the source.  Rows are written in whole words up to the word of the last
//     pixel, the bits past it 0, except the point-sampled 8-bit rows: their last pixels are
//     written byte by byte and the rest of that word keeps what it held.

#include <algorithm>

#include "imagelib/not_provided/not_provided.h"
#include "imagelib/pixr.h"
#include "imagelib/wordio.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("subsmpl3");

constexpr int32_t kFrame = 32;
constexpr int32_t kByOneAndAHalf = 1;

inline bool isPowerFactor(int32_t f) {
  return f == 2 || f == 4 || f == 8 || f == 16 || f == 32;
}

inline uint32_t nibbleAt(const uint8_t* row, int64_t x) {
  const uint32_t b = row[(x / 2) ^ 3];
  return (x & 1) == 0 ? b >> 4 : b & 15u;
}

// One output row of w pixels of depth bits built from pixel(i) and stored in whole words.
template <typename Pixel>
void storeRow(uint8_t* out, int32_t w, int32_t depth, Pixel pixel) {
  const int32_t per = 32 / depth;
  for (int32_t k = 0; k * per < w; ++k) {
    uint32_t word = 0;
    const int32_t n = std::min(per, w - k * per);
    for (int32_t i = 0; i < n; ++i) word |= pixel(k * per + i) << (32 - depth * (i + 1));
    store32(out + 4 * int64_t{k}, word);
  }
}

// The same at 8 bits for point sampling: whole words, then the last pixels byte by byte.
template <typename Pixel>
void storeRow8(uint8_t* out, int32_t w, Pixel pixel) {
  const int32_t full = w / 4;
  for (int32_t k = 0; k < full; ++k) {
    store32(out + 4 * int64_t{k},
            pixel(4 * k) << 24 | pixel(4 * k + 1) << 16 | pixel(4 * k + 2) << 8 | pixel(4 * k + 3));
  }
  for (int32_t x = 4 * full; x < w; ++x) out[x ^ 3] = static_cast<uint8_t>(pixel(x));
}

struct Geometry {
  uint8_t* out;
  int32_t width, height, outBpl;
  const uint8_t* src;
  int32_t srcBpl;
};
Geometry geometryOf(uint8_t* outData, int32_t outFramedWidth, int32_t outFramedHeight,
                    int32_t outBpl, const uint8_t* srcData, int32_t srcBpl, int32_t depth) {
  const int64_t first = kFrame * depth / 8;
  return Geometry{outData + int64_t{kFrame} * outBpl + first,
                  outFramedWidth - 2 * kFrame,
                  outFramedHeight - 2 * kFrame,
                  outBpl,
                  srcData + int64_t{kFrame} * srcBpl + first,
                  srcBpl};
}

}  // namespace

void ip_subsample8bppRow(IPWState*, uint8_t* out, int32_t width, const uint8_t* main,
                         int32_t sideOffset, uint32_t) {
  const uint8_t* side = main + sideOffset;
  storeRow(out, width, 8, [&](int32_t i) {
    const int64_t a = 3 * int64_t{i / 2};
    const uint32_t b = main[(a + 1) ^ 3];
    if ((i & 1) == 0) return (uint32_t{main[a ^ 3]} >> 1) + (b >> 2) + (uint32_t{side[a ^ 3]} >> 2);
    return (uint32_t{main[(a + 2) ^ 3]} >> 1) + (b >> 2) + (uint32_t{side[(a + 2) ^ 3]} >> 2);
  });
}

void ip_subsample4bppRow(IPWState*, uint8_t* out, int32_t width, const uint8_t* main,
                         int32_t sideOffset, uint32_t) {
  const uint8_t* side = main + sideOffset;
  storeRow(out, width, 4, [&](int32_t i) {
    const int64_t a = 3 * int64_t{i / 2};
    const uint32_t b = nibbleAt(main, a + 1);
    if ((i & 1) == 0) return (2 * nibbleAt(main, a) + b + nibbleAt(side, a)) / 4;
    return (2 * nibbleAt(main, a + 2) + b + nibbleAt(side, a + 2)) / 4;
  });
}

namespace {

// By 1.5: output row 2b from main row 3b, 2b + 1 from main row 3b + 2, both with side row 3b + 1.
template <typename RowFn>
void byOneAndAHalf(IPWState* state, const Geometry& g, RowFn row) {
  for (int32_t j = 0; j < g.height; ++j) {
    const int64_t block = j / 2;
    const int64_t mainRow = 3 * block + ((j & 1) == 0 ? 0 : 2);
    const int32_t side = (j & 1) == 0 ? g.srcBpl : -g.srcBpl;
    row(state, g.out + int64_t{j} * g.outBpl, g.width, g.src + mainRow * g.srcBpl, side, 0u);
  }
}

}  // namespace

uint32_t i_subsample8bpp(IPWState* state, uint8_t* outData, int32_t outFramedWidth,
                         int32_t outFramedHeight, int32_t outBpl, const uint8_t* srcData,
                         int32_t srcBpl, int32_t factor) {
  const Geometry g =
      geometryOf(outData, outFramedWidth, outFramedHeight, outBpl, srcData, srcBpl, 8);
  if (factor == kByOneAndAHalf) {
    byOneAndAHalf(state, g, ip_subsample8bppRow);
    return kIpOk;
  }
  for (int32_t j = 0; j < g.height; ++j) {
    const uint8_t* s = g.src + int64_t{j} * factor * srcBpl;
    storeRow8(g.out + int64_t{j} * outBpl, g.width,
              [&](int32_t i) { return uint32_t{s[(int64_t{i} * factor) ^ 3]}; });
  }
  return kIpOk;
}

uint32_t i_subsample4bpp(IPWState* state, uint8_t* outData, int32_t outFramedWidth,
                         int32_t outFramedHeight, int32_t outBpl, const uint8_t* srcData,
                         int32_t srcBpl, int32_t factor) {
  const Geometry g =
      geometryOf(outData, outFramedWidth, outFramedHeight, outBpl, srcData, srcBpl, 4);
  if (factor == kByOneAndAHalf) {
    byOneAndAHalf(state, g, ip_subsample4bppRow);
    return kIpOk;
  }
  for (int32_t j = 0; j < g.height; ++j) {
    const uint8_t* s = g.src + int64_t{j} * factor * srcBpl;
    storeRow(g.out + int64_t{j} * outBpl, g.width, 4,
             [&](int32_t i) { return nibbleAt(s, int64_t{i} * factor); });
  }
  return kIpOk;
}

uint32_t i_reduceBinaryByLUT(IPWState* state, uint8_t* outData, int32_t outFramedWidth,
                             int32_t outFramedHeight, int32_t outBpl, const uint8_t* srcData,
                             int32_t srcBpl, int32_t factor) {
  if (factor == 2 || factor == 4) {
    uint8_t* table = nullptr;
    return factor == 2 ? ip_makeRedLUT2(state, &table) : ip_makeRedLUT4(state, &table);
  }
  const Geometry g =
      geometryOf(outData, outFramedWidth, outFramedHeight, outBpl, srcData, srcBpl, 1);
  for (int32_t j = 0; j < g.height; ++j) {
    const uint8_t* s = g.src + int64_t{j} * factor * srcBpl;
    storeRow(g.out + int64_t{j} * outBpl, g.width, 1, [&](int32_t i) {
      const int64_t x = int64_t{i} * factor + (factor == 8 ? 0 : i % 8);
      return uint32_t{(s[(x / 8) ^ 3] >> (7 - x % 8)) & 1u};
    });
  }
  return kIpOk;
}

uint32_t w_subsample(IPWState* state, pixr* src, int32_t factor, pixr** out) {
  constexpr uint32_t kDepths = kPixrDepth1 | kPixrDepth4 | kPixrDepth8;
  constexpr uint32_t kChannels = kPixrOneChannel | kPixrThreeChannels;
  if (out == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, wp_checkPixr(state, src, kPixrByteOrder0, kDepths, kChannels, kPixrFramed));
  if (*out != nullptr) {
    IP_CALL(state, wp_checkPixr(state, *out, kPixrByteOrder0, kDepths, kChannels, kPixrFramed));
  }
  if (factor != kByOneAndAHalf && !isPowerFactor(factor)) IP_FAIL(state, kIpBadParam);
  PixrGeometry g{};
  IP_CALL(state, wp_readPixrGeometry(state, src, &g));
  if (factor == kByOneAndAHalf && g.depth == 1) IP_FAIL(state, kIpBadParam);
  auto reduce = [&](int64_t v) { return factor == kByOneAndAHalf ? 2 * v / 3 : v / factor; };
  const auto w = static_cast<int32_t>(reduce(g.width)), h = static_cast<int32_t>(reduce(g.height));
  pixr* output = *out;
  int32_t dx = 0, dy = 0, created = 0;
  IP_CALL(state, w_createMultiPixrOrReuse(state, w, h, g.depth, uint32_t(reduce(g.xRes)),
                                          uint32_t(reduce(g.yRes)), kFrame, g.channels,
                                          g.colorSpace, g.colormap, &output, &dx, &dy, &created));
  auto core = g.depth == 1 ? i_reduceBinaryByLUT : g.depth == 4 ? i_subsample4bpp : i_subsample8bpp;
  uint32_t rc = kIpOk;
  for (int32_t c = 0; c < g.channels && rc == kIpOk; ++c) {
    pixr *sc = nullptr, *oc = nullptr;
    rc = w_getPixrChannel(state, src, c, &sc);
    if (rc == kIpOk) rc = w_getPixrChannel(state, output, c, &oc);
    if (rc == kIpOk) rc = ip_yieldCheck(state);
    if (rc == kIpOk && w > 0 && h > 0) {
      // The wanted size bounds the work (a kept output may be larger).
      rc = core(state, oc->data, std::min(oc->width, w) + 2 * kFrame,
                std::min(oc->height, h) + 2 * kFrame, oc->bytesPerLine, sc->data, sc->bytesPerLine,
                factor);
    }
  }
  if (rc == kIpOk && (dx != 0 || dy != 0)) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) rc = w_clearOutputFrame(state, output, dx, dy);
  }
  return IP_HAND_OVER(state, rc, output, created, out);
}
