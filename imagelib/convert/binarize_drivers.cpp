// binarize_drivers.cpp: the drivers that reduce a framed 8-, 4- or 2-bit image to a bilevel
// (or 2-bit) image line by line, by fixed tables, a threshold, a band of values or a second
// image.
//
// Each driver walks the lines and hands every line to a line routine with four placement
// tables; without tables (t0 null) it builds them and frees them before it returns.  The
// table builders are not provided (6), and seven of the ten line routines do nothing: the
// drivers over those answer kIpNotImplemented with or without tables, so that no caller takes
// untouched lines for a result.  The drivers over the three working routines (4 to 2 bits, the
// 4-bit band, the comparison with a second image) work when the caller gives the tables.
//
//   i_toBinary128, i_toBinary128Inv, i_toBinaryFrom2bpp, i_toBinaryFrom2bppInv,
//   i_toBinaryFrom4bpp, i_toBinaryFrom4bppInv, i_toTwoBitsPerPixel, i_convert4To2bpp,
//   i_toBinaryThresh, i_toBinaryThreshInv, i_toBinaryFrom4bppThresh,
//   i_toBinaryFrom4bppThreshInv, i_toBinaryBandPass, i_toBinaryBandPassInv,
//   i_toBinaryFrom4bppBandPass, i_toBinaryFrom4bppBandPassInv, i_toBinaryByImage
//
// Notes:
//  1. The line offsets are those of the last destination word, of the last source group that
//     fills one destination word and of the last source word: 4 (W - 1) / 32, then 32, 16 or 8
//     times (W - 1) / 32 for 8-, 4- and 2-bit sources, and 4 (W - 1) / p for p source pixels a
//     word (4 (W - 1) / 16 and its multiples for the 2-bit outputs).
//  2. Values are packed for whole words: a byte value repeated in four bytes and halved (8
//     bits), a nibble repeated in eight nibbles and halved (4 bits).
//  3. A threshold image of another size is point-sampled to the source's size through the
//     rescaling tables, one line buffer rebuilt whenever the sampled row changes.

#include "imagelib/not_provided/not_provided.h"
#include "imagelib/pixr.h"

namespace {

constexpr int32_t kFrame = 32;

using TableSet = uint32_t (*)(IPWState*, uint32_t**, uint32_t**, uint32_t**, uint32_t**);

// The framed image area of a driver's source and destination.
struct Lines {
  const uint8_t* src;
  uint8_t* dst;
  int32_t width, height, srcBpl, dstBpl;
};
Lines linesOf(const uint8_t* src, int32_t framedWidth, int32_t framedHeight, int32_t srcBpl,
              int32_t srcDepth, uint8_t* dst, int32_t dstBpl, int32_t dstDepth) {
  return Lines{src + int64_t{kFrame} * srcBpl + kFrame * srcDepth / 8,
               dst + int64_t{kFrame} * dstBpl + kFrame * dstDepth / 8,
               framedWidth - 2 * kFrame,
               framedHeight - 2 * kFrame,
               srcBpl,
               dstBpl};
}

// The three line offsets for a source of srcDepth into one of dstDepth.
struct Offsets {
  int32_t lastDst, lastGroup, lastSrc;
};
Offsets offsetsOf(int32_t width, int32_t srcDepth, int32_t dstDepth) {
  const int32_t q = (width - 1) / (32 / dstDepth);
  return Offsets{4 * q, 4 * q * srcDepth / dstDepth, 4 * ((width - 1) / (32 / srcDepth))};
}

// Tables given, or built (and then owned by the driver).
struct Tables {
  uint32_t* t[4] = {};
  bool built = false;
  void release(IPWState* state) {
    if (!built) return;
    for (uint32_t*& p : t) ip_freeHeader(state, p), p = nullptr;
  }
};
uint32_t takeTables(IPWState* state, TableSet build, uint32_t* t0, uint32_t* t1, uint32_t* t2,
                    uint32_t* t3, Tables* tables) {
  if (t0 != nullptr) {
    *tables = Tables{{t0, t1, t2, t3}, false};
    return kIpOk;
  }
  tables->built = true;
  return build(state, &tables->t[0], &tables->t[1], &tables->t[2], &tables->t[3]);
}

// A driver whose line routine does nothing: nothing it could write would be a result.
uint32_t notProvidedDriver(IPWState* state, int32_t framedWidth, TableSet build, uint32_t* t0) {
  if (framedWidth - 2 * kFrame < 1) return kIpOk;
  if (t0 == nullptr) {
    Tables tables;
    const uint32_t rc = takeTables(state, build, nullptr, nullptr, nullptr, nullptr, &tables);
    tables.release(state);
    if (rc != kIpOk) return rc;
  }
  return kIpNotImplemented;
}

inline uint32_t packNibbles(uint32_t v) {
  return (v & 15u) * 0x11111111u;
}

// The 4-bit band driver of both polarities: lo <= v <= hi.
uint32_t band4(IPWState* state, const uint8_t* src, int32_t fw, int32_t fh, int32_t srcBpl,
               int32_t low, int32_t high, uint8_t* dst, int32_t dstBpl, uint32_t* t0, uint32_t* t1,
               uint32_t* t2, uint32_t* t3, TableSet build) {
  const Lines l = linesOf(src, fw, fh, srcBpl, 4, dst, dstBpl, 1);
  if (l.width < 1) return kIpOk;
  Tables tables;
  uint32_t rc = takeTables(state, build, t0, t1, t2, t3, &tables);
  if (rc == kIpOk) {
    const auto lo = static_cast<uint32_t>(low), span = static_cast<uint32_t>(high - low);
    const uint32_t c1 = (packNibbles(span) >> 1) | 0x88888888u;
    const uint32_t c2 = (packNibbles(lo) >> 1) & 0x77777777u;
    const uint32_t mode = ((span & 1u) << 1) | (lo & 1u);
    const Offsets o = offsetsOf(l.width, 4, 1);
    for (int32_t y = 0; y < l.height; ++y) {
      ip_4bppToBinaryRow(state, l.src + int64_t{y} * srcBpl, l.dst + int64_t{y} * dstBpl, o.lastDst,
                         o.lastGroup, o.lastSrc, tables.t[0], tables.t[1], tables.t[2], tables.t[3],
                         c1, c2, mode);
    }
    rc = i_maskLineEnds(state, l.dst, l.width, l.height, dstBpl, 1);
  }
  tables.release(state);
  return rc;
}

}  // namespace

#define IP_NOT_PROVIDED_DRIVER(name, builder)                                                     \
  uint32_t name(IPWState* state, const uint8_t*, int32_t framedWidth, int32_t, int32_t, uint8_t*, \
                int32_t, uint32_t* t0, uint32_t*, uint32_t*, uint32_t*) {                         \
    return notProvidedDriver(state, framedWidth, builder, t0);                                    \
  }
IP_NOT_PROVIDED_DRIVER(i_toBinary128, i_makeBinarizationTables)
IP_NOT_PROVIDED_DRIVER(i_toBinary128Inv, i_makeInvBinarizationTables)
IP_NOT_PROVIDED_DRIVER(i_toBinaryFrom2bpp, i_make2To1BinarizationTables)
IP_NOT_PROVIDED_DRIVER(i_toBinaryFrom2bppInv, i_make2To1InvBinarizationTables)
IP_NOT_PROVIDED_DRIVER(i_toBinaryFrom4bpp, i_make4To1BinarizationTables)
IP_NOT_PROVIDED_DRIVER(i_toBinaryFrom4bppInv, i_make4To1InvBinarizationTables)
IP_NOT_PROVIDED_DRIVER(i_toTwoBitsPerPixel, i_make2bppBinarizationTables)
#undef IP_NOT_PROVIDED_DRIVER

#define IP_NOT_PROVIDED_THRESHOLD_DRIVER(name, builder)                                          \
  uint32_t name(IPWState* state, const uint8_t*, int32_t framedWidth, int32_t, int32_t, int32_t, \
                uint8_t*, int32_t, uint32_t* t0, uint32_t*, uint32_t*, uint32_t*) {              \
    return notProvidedDriver(state, framedWidth, builder, t0);                                   \
  }
IP_NOT_PROVIDED_THRESHOLD_DRIVER(i_toBinaryThresh, i_makeBinarizationTables)
IP_NOT_PROVIDED_THRESHOLD_DRIVER(i_toBinaryThreshInv, i_makeInvBinarizationTables)
IP_NOT_PROVIDED_THRESHOLD_DRIVER(i_toBinaryFrom4bppThresh, i_make4To1BinarizationTables)
IP_NOT_PROVIDED_THRESHOLD_DRIVER(i_toBinaryFrom4bppThreshInv, i_make4To1InvBinarizationTables)
#undef IP_NOT_PROVIDED_THRESHOLD_DRIVER

uint32_t i_toBinaryBandPass(IPWState* state, const uint8_t*, int32_t framedWidth, int32_t, int32_t,
                            int32_t, int32_t, uint8_t*, int32_t, uint32_t* t0, uint32_t*, uint32_t*,
                            uint32_t*) {
  return notProvidedDriver(state, framedWidth, i_makeBinarizationTables, t0);
}

uint32_t i_toBinaryBandPassInv(IPWState* state, const uint8_t*, int32_t framedWidth, int32_t,
                               int32_t, int32_t, int32_t, uint8_t*, int32_t, uint32_t* t0,
                               uint32_t*, uint32_t*, uint32_t*) {
  return notProvidedDriver(state, framedWidth, i_makeInvBinarizationTables, t0);
}

uint32_t i_convert4To2bpp(IPWState* state, const uint8_t* src, int32_t framedWidth,
                          int32_t framedHeight, int32_t srcBpl, uint8_t* dst, int32_t dstBpl,
                          uint32_t* table) {
  const Lines l = linesOf(src, framedWidth, framedHeight, srcBpl, 4, dst, dstBpl, 2);
  if (l.width < 1) return kIpOk;
  uint32_t* built = nullptr;
  if (table == nullptr) {
    const uint32_t rc = i_make4To2bppBinarizationTable(state, &built);
    if (rc != kIpOk) {
      ip_freeHeader(state, built);
      return rc;
    }
    table = built;
  }
  const Offsets o = offsetsOf(l.width, 4, 2);
  for (int32_t y = 0; y < l.height; ++y) {
    ip_4To2bppRow(state, l.src + int64_t{y} * srcBpl, l.dst + int64_t{y} * dstBpl, o.lastDst,
                  o.lastGroup, o.lastSrc, table);
  }
  ip_freeHeader(state, built);
  return i_maskLineEnds(state, l.dst, l.width, l.height, dstBpl, 2);
}

uint32_t i_toBinaryFrom4bppBandPass(IPWState* state, const uint8_t* src, int32_t framedWidth,
                                    int32_t framedHeight, int32_t srcBpl, int32_t low, int32_t high,
                                    uint8_t* dst, int32_t dstBpl, uint32_t* t0, uint32_t* t1,
                                    uint32_t* t2, uint32_t* t3) {
  return band4(state, src, framedWidth, framedHeight, srcBpl, low, high, dst, dstBpl, t0, t1, t2,
               t3, i_make4To1BinarizationTables);
}

uint32_t i_toBinaryFrom4bppBandPassInv(IPWState* state, const uint8_t* src, int32_t framedWidth,
                                       int32_t framedHeight, int32_t srcBpl, int32_t low,
                                       int32_t high, uint8_t* dst, int32_t dstBpl, uint32_t* t0,
                                       uint32_t* t1, uint32_t* t2, uint32_t* t3) {
  return band4(state, src, framedWidth, framedHeight, srcBpl, low, high, dst, dstBpl, t0, t1, t2,
               t3, i_make4To1InvBinarizationTables);
}

uint32_t i_toBinaryByImage(IPWState* state, const uint8_t* src, int32_t framedWidth,
                           int32_t framedHeight, int32_t srcBpl, const uint8_t* thresholds,
                           int32_t thrFramedWidth, int32_t thrFramedHeight, int32_t thrBpl,
                           int32_t flag, uint8_t* dst, int32_t dstBpl, uint32_t* t0, uint32_t* t1,
                           uint32_t* t2, uint32_t* t3) {
  const Lines l = linesOf(src, framedWidth, framedHeight, srcBpl, 8, dst, dstBpl, 1);
  if (l.width < 1 || l.height < 1) return kIpOk;
  const int32_t tw = thrFramedWidth - 2 * kFrame, th = thrFramedHeight - 2 * kFrame;
  if (tw < 1 || th < 1) {
    i_reportError(state, "src\\i_binarize", __LINE__, kIpBadParam);
    return kIpBadParam;
  }
  Tables tables;
  uint32_t rc =
      takeTables(state, flag == 0 ? i_makeInvBinarizationTables : i_makeBinarizationTables, t0, t1,
                 t2, t3, &tables);
  const Offsets o = offsetsOf(l.width, 8, 1);
  const uint8_t* thrFirst = thresholds + int64_t{kFrame} * thrBpl + kFrame;
  if (rc == kIpOk && tw == l.width && th == l.height) {
    for (int32_t y = 0; y < l.height; ++y) {
      ip_toBinaryCompareRow(state, l.src + int64_t{y} * srcBpl, thrFirst + int64_t{y} * thrBpl,
                            l.dst + int64_t{y} * dstBpl, o.lastDst, o.lastGroup, o.lastSrc,
                            tables.t[0], tables.t[1], tables.t[2], tables.t[3]);
    }
  } else if (rc == kIpOk) {
    // The threshold image point-sampled to the source's size, a line at a time.
    uint32_t size = 0;
    RescaleTables* map = nullptr;
    const int32_t lineBytes = 4 * ((l.width + 3) / 4);
    auto* line = static_cast<uint8_t*>(ip_callocHeader(state, size_t(lineBytes), 1));
    rc = line == nullptr ? kIpNoMemory : i_getRescaleTableSize(state, 8, l.width, l.height, &size);
    if (rc == kIpOk) {
      map = static_cast<RescaleTables*>(ip_allocHeader(state, size));
      rc = map == nullptr ? kIpNoMemory
                          : i_makeRescaleTables(state, l.width, tw, l.height, th, thrBpl, 8,
                                                l.width, l.height, size, map);
    }
    if (rc == kIpOk) {
      const auto* xs = reinterpret_cast<const int32_t*>(map + 1);
      const int32_t* ys = xs + l.width;
      for (int32_t y = 0; y < l.height; ++y) {
        if (y == 0 || ys[y] != ys[y - 1]) {
          const uint8_t* row = thrFirst + ys[y];
          for (int32_t x = l.width - 1; x >= 0; --x) line[x ^ 3] = row[xs[x] ^ 3];
        }
        ip_toBinaryCompareRow(state, l.src + int64_t{y} * srcBpl, line, l.dst + int64_t{y} * dstBpl,
                              o.lastDst, o.lastGroup, o.lastSrc, tables.t[0], tables.t[1],
                              tables.t[2], tables.t[3]);
      }
    }
    if (rc != kIpOk) i_reportError(state, "src\\i_binarize", __LINE__, rc);
    ip_freeHeader(state, map);
    ip_freeHeader(state, line);
  } else {
    i_reportError(state, "src\\i_binarize", __LINE__, rc);
  }
  tables.release(state);
  if (rc != kIpOk) return rc;
  return i_maskLineEnds(state, l.dst, l.width, l.height, dstBpl, 1);
}
