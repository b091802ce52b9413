// rescale.cpp: rescaling of framed images by point sampling, channel by channel.
//
// Every output pixel copies one source pixel, chosen by the index tables of rescale_core.cpp.
// w_rescalePixr scales to a size, w_rescalePixrGeneral by two rational factors, and
// w_makeRescaleTables with w_rescaleWithTables build the tables once for a source and an
// output size (w_makeRatioRescaleTables: for a ratio and an extent) and then give any window of
// the scaled image, band after band.  Interpolating
// rescaling is declared but not provided: every real change of size in that mode answers
// kIpNotImplemented.
//
//   w_rescalePixr, w_rescalePixrGeneral, w_rescalePixrGray, w_makeRescaleTables,
//   w_makeRatioRescaleTables, w_freeRescaleTables, w_rescaleWithTables, w_convertResolution;
//   private: makeTables
//
// Notes:
//  1. A kept output keeps its own size: the image is scaled to that size, and the frame strips
//     it falls short of the wanted size by are cleared afterwards.
//  2. The forms that take sizes give the new resolution in whole dots per inch (the source's
//     rounded, times new size / old size, truncated); the rational form keeps the fraction.
//  3. A factor term below 1 is refused with kIpBadParam (it would divide by zero); sizes below 1
//  make the
//     output and scale nothing.

#include <cstdint>

#include "imagelib/not_provided/not_provided.h"
#include "imagelib/pixr.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("rescale1");

constexpr uint32_t kPointDepths = kPixrDepth1 | kPixrDepth4 | kPixrDepth8;
constexpr uint32_t kOneOrThree = kPixrOneChannel | kPixrThreeChannels;

inline uint32_t checkImage(IPWState* state, pixr* p, uint32_t depths) {
  return wp_checkPixr(state, p, kPixrByteOrder0, depths, kOneOrThree, kPixrFramed);
}

// A resolution scaled by newSize / oldSize in whole dots per inch.
uint32_t scaledResolution(uint32_t res, int32_t newSize, int32_t oldSize) {
  if (oldSize <= 0) return res;
  const int64_t dpi = (static_cast<int64_t>(static_cast<int32_t>(res)) + 0x8000) >> 16;
  return static_cast<uint32_t>(static_cast<int32_t>(dpi * newSize / oldSize) << 16);
}

// The framed geometry of channel c of an image.
struct Channel {
  uint8_t* data;
  int32_t framedWidth, framedHeight, bytesPerLine, depth;
};
uint32_t readChannel(IPWState* state, pixr* p, int32_t c, Channel* ch) {
  pixr* one = nullptr;
  IP_CALL(state, w_getPixrChannel(state, p, c, &one));
  IP_CALL(state, w_getPixrData(state, one, &ch->data));
  IP_CALL(state, w_getPixrFramedWidth(state, one, &ch->framedWidth));
  IP_CALL(state, w_getPixrFramedHeight(state, one, &ch->framedHeight));
  IP_CALL(state, w_getPixrBytesPerLine(state, one, &ch->bytesPerLine));
  IP_CALL(state, w_getPixrDepth(state, one, &ch->depth));
  return kIpOk;
}

// Runs core(source channel, output channel) on every channel; reports a failing core.
template <typename Core>
uint32_t eachChannel(IPWState* state, pixr* src, pixr* output, int32_t channels, Core core) {
  for (int32_t c = 0; c < channels; ++c) {
    Channel s{}, o{};
    IP_CALL(state, readChannel(state, src, c, &s));
    IP_CALL(state, readChannel(state, output, c, &o));
    IP_YIELD(state);
    const uint32_t rc = core(s, o);
    if (rc != kIpOk) IP_FAIL(state, rc);
  }
  return kIpOk;
}

uint32_t clearShortfall(IPWState* state, pixr* output, int32_t dx, int32_t dy) {
  if (dx == 0 && dy == 0) return kIpOk;
  IP_CALL(state, w_clearOutputFrame(state, output, dx, dy));
  return kIpOk;
}

// Checks src (and a passed-in output) and obtains the output of the given size.
uint32_t obtainOutput(IPWState* state, uint32_t depths, const PixrGeometry& g, int32_t width,
                      int32_t height, uint32_t xRes, uint32_t yRes, pixr** output, int32_t* dx,
                      int32_t* dy, int32_t* created) {
  if (*output != nullptr) IP_CALL(state, checkImage(state, *output, depths));
  IP_CALL(state,
          w_createMultiPixrOrReuse(state, width, height, g.depth, xRes, yRes, g.frame, g.channels,
                                   g.colorSpace, g.colormap, output, dx, dy, created));
  return kIpOk;
}

}  // namespace

namespace {

// The course of the three forms that scale a whole image: check, obtain the output of the new
// size, copy an unchanged size, else scale every channel with core, clear the shortfall.
template <typename Core>
uint32_t scaleWhole(IPWState* state, pixr* src, uint32_t depths, int32_t newWidth,
                    int32_t newHeight, uint32_t xRes, uint32_t yRes, const PixrGeometry& g,
                    pixr** out, Core core) {
  pixr* output = *out;
  int32_t dx = 0, dy = 0, created = 0;
  IP_CALL(state, obtainOutput(state, depths, g, newWidth, newHeight, xRes, yRes, &output, &dx, &dy,
                              &created));
  uint32_t rc = kIpOk;
  if (newWidth >= 1 && newHeight >= 1) {
    if (newWidth == g.width && newHeight == g.height) {
      rc = ip_yieldCheck(state);
      if (rc == kIpOk) rc = w_copyPixrFramed(state, src, &output);
    } else {
      rc = eachChannel(state, src, output, g.channels, core);
    }
    if (rc == kIpOk) rc = clearShortfall(state, output, dx, dy);
  }
  return IP_HAND_OVER(state, rc, output, created, out);
}

}  // namespace

uint32_t w_rescalePixr(IPWState* state, pixr* src, int32_t newWidth, int32_t newHeight,
                       pixr** out) {
  if (out == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, checkImage(state, src, kPointDepths));
  PixrGeometry g{};
  IP_CALL(state, wp_readPixrGeometry(state, src, &g));
  return scaleWhole(state, src, kPointDepths, newWidth, newHeight,
                    scaledResolution(g.xRes, newWidth, g.width),
                    scaledResolution(g.yRes, newHeight, g.height), g, out,
                    [&](const Channel& s, const Channel& o) {
                      return i_rescaleFramed(state, s.data, s.framedWidth, s.framedHeight,
                                             s.bytesPerLine, s.depth, o.data, o.framedWidth,
                                             o.framedHeight, o.bytesPerLine, o.depth);
                    });
}

uint32_t w_rescalePixrGeneral(IPWState* state, pixr* src, int32_t xNum, int32_t xDen, int32_t yNum,
                              int32_t yDen, int32_t mode, pixr** out) {
  if (out == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, checkImage(state, src, kPointDepths));
  if (xNum < 1 || xDen < 1 || yNum < 1 || yDen < 1) IP_FAIL(state, kIpBadParam);
  PixrGeometry g{};
  IP_CALL(state, wp_readPixrGeometry(state, src, &g));
  const auto newWidth =
      static_cast<int32_t>((double(g.width) * xNum + xDen - 1) / static_cast<double>(xDen));
  const auto newHeight =
      static_cast<int32_t>((double(g.height) * yNum + yDen - 1) / static_cast<double>(yDen));
  const auto xRes = static_cast<uint32_t>(double(g.xRes) * xNum / xDen + 0.5);
  const auto yRes = static_cast<uint32_t>(double(g.yRes) * yNum / yDen + 0.5);
  auto core = mode == 0 ? i_rescale : i_rescaleGray;
  return scaleWhole(state, src, kPointDepths, newWidth, newHeight, xRes, yRes, g, out,
                    [&](const Channel& s, const Channel& o) {
                      return core(state, xNum, xDen, yNum, yDen, s.data, s.framedWidth,
                                  s.framedHeight, s.bytesPerLine, s.depth, o.data, o.framedWidth,
                                  o.framedHeight, o.bytesPerLine, o.depth);
                    });
}

uint32_t w_rescalePixrGray(IPWState* state, pixr* src, int32_t newWidth, int32_t newHeight,
                           pixr** out) {
  constexpr uint32_t kGreyDepths = kPixrDepth4 | kPixrDepth8;
  if (out == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, checkImage(state, src, kGreyDepths));
  PixrGeometry g{};
  IP_CALL(state, wp_readPixrGeometry(state, src, &g));
  return scaleWhole(state, src, kGreyDepths, newWidth, newHeight,
                    scaledResolution(g.xRes, newWidth, g.width),
                    scaledResolution(g.yRes, newHeight, g.height), g, out,
                    [&](const Channel& s, const Channel& o) {
                      return i_rescaleGrayFramed(state, s.data, s.framedWidth, s.framedHeight,
                                                 s.bytesPerLine, s.depth, o.data, o.framedWidth,
                                                 o.framedHeight, o.bytesPerLine, o.depth);
                    });
}

namespace {

// The tables of width x height entries sampling src by the ratios, into *tables.
uint32_t makeTables(IPWState* state, pixr* src, const PixrGeometry& g, int32_t xNum, int32_t xDen,
                    int32_t yNum, int32_t yDen, int32_t width, int32_t height,
                    RescaleTables** tables) {
  int32_t bpl = 0;
  IP_CALL(state, w_getPixrBytesPerLine(state, src, &bpl));
  uint32_t size = 0;
  IP_CALL(state, i_getRescaleTableSize(state, g.depth, width, height, &size));
  // A block given back is released before it is replaced.
  w_freeRescaleTables(state, tables);
  auto* block = static_cast<RescaleTables*>(ip_allocHeader(state, size));
  if (block == nullptr) IP_FAIL(state, kIpNoMemory);
  const uint32_t rc =
      i_makeRescaleTables(state, xNum, xDen, yNum, yDen, bpl, g.depth, width, height, size, block);
  if (rc != kIpOk) {
    ip_freeHeader(state, block);
    IP_FAIL(state, rc);
  }
  *tables = block;
  return kIpOk;
}

}  // namespace

uint32_t w_makeRescaleTables(IPWState* state, pixr* src, int32_t width, int32_t height,
                             RescaleTables** tables) {
  if (tables == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, checkImage(state, src, kPointDepths));
  PixrGeometry g{};
  IP_CALL(state, wp_readPixrGeometry(state, src, &g));
  return makeTables(state, src, g, width, g.width, height, g.height, width, height, tables);
}

uint32_t w_makeRatioRescaleTables(IPWState* state, pixr* src, int32_t xNum, int32_t xDen,
                                  int32_t yNum, int32_t yDen, int32_t width, int32_t height,
                                  RescaleTables** tables) {
  if (tables == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, checkImage(state, src, kPointDepths));
  PixrGeometry g{};
  IP_CALL(state, wp_readPixrGeometry(state, src, &g));
  // Every entry must name a source pixel: the last output column and row sample inside it.
  if (xNum < 1 || yNum < 1 || xDen < 1 || yDen < 1 || width < 1 || height < 1 ||
      (int64_t{width} - 1) * xDen / xNum >= g.width ||
      (int64_t{height} - 1) * yDen / yNum >= g.height) {
    IP_FAIL(state, kIpBadParam);
  }
  return makeTables(state, src, g, xNum, xDen, yNum, yDen, width, height, tables);
}

uint32_t w_freeRescaleTables(IPWState* state, RescaleTables** tables) {
  if (tables == nullptr) return kIpOk;
  if (*tables != nullptr && state != nullptr) ip_freeHeader(state, *tables);
  *tables = nullptr;
  return kIpOk;
}

uint32_t w_rescaleWithTables(IPWState* state, pixr* src, IPRect* rect, RescaleTables* tables,
                             pixr** out) {
  IP_CALL(state, checkImage(state, src, kPointDepths));
  if (tables == nullptr || rect == nullptr || out == nullptr) IP_FAIL(state, kIpNullPointer);
  if (rect->width < 1 || rect->height < 1) return kIpOk;
  PixrGeometry g{};
  IP_CALL(state, wp_readPixrGeometry(state, src, &g));
  int32_t tw = 0, th = 0;
  IP_CALL(state, i_getRescaleTableDims(state, tables, &tw, &th));
  if (rect->x < 0 || rect->y < 0) IP_FAIL(state, kIpBadParam);
  if (int64_t{rect->x} + rect->width > tw) IP_FAIL(state, kIpBadParam);
  if (int64_t{rect->y} + rect->height > th) IP_FAIL(state, kIpBadParam);
  pixr* output = *out;
  int32_t dx = 0, dy = 0, created = 0;
  IP_CALL(state, obtainOutput(state, kPointDepths, g, rect->width, rect->height,
                              scaledResolution(g.xRes, tw, g.width),
                              scaledResolution(g.yRes, th, g.height), &output, &dx, &dy, &created));
  int32_t ow = 0, oh = 0;
  uint32_t rc = w_getPixrWidth(state, output, &ow);
  if (rc == kIpOk) rc = w_getPixrHeight(state, output, &oh);
  if (rc == kIpOk && (ow != rect->width || oh != rect->height)) rc = kIpBadParam;
  if (rc == kIpOk) {
    rc = eachChannel(state, src, output, g.channels, [&](const Channel& s, const Channel& o) {
      return i_rescaleRowsByTable(state, s.data, s.framedWidth, s.framedHeight, s.bytesPerLine,
                                  s.depth, tables, o.data, rect->x, rect->y,
                                  rect->width + 2 * g.frame, rect->height + 2 * g.frame,
                                  o.bytesPerLine, o.depth);
    });
  }
  if (rc == kIpOk) rc = clearShortfall(state, output, dx, dy);
  return IP_HAND_OVER(state, rc, output, created, out);
}

uint32_t w_convertResolution(IPWState* state, pixr* src, int32_t xNum, int32_t xDen, int32_t yNum,
                             int32_t yDen, int32_t mode, pixr** out) {
  const int64_t xn = xNum, xd = xDen, yn = yNum, yd = yDen;
  if (xn * yd == xd * yn && (xn * 3 == xd || xn * 2 == xd || xn * 2 == xd * 3 || xn == xd * 2)) {
    IP_CALL(state, w_resConv(state, src, xDen, xNum, out));
    return kIpOk;
  }
  if (xn == xd && yn == yd) {
    IP_CALL(state, w_copyPixrFramed(state, src, out));
    return kIpOk;
  }
  if (xn * 3 == xd * 2 && yn * 3 == yd * 2) {
    pixr* temp = nullptr;
    uint32_t rc = w_resConv(state, src, 200, 400, &temp);
    if (rc == kIpOk) rc = w_resConv(state, temp, 300, 100, out);
    if (temp != nullptr) w_destroyPixr(state, &temp);
    if (rc != kIpOk) IP_FAIL(state, rc);
    return kIpOk;
  }
  IP_CALL(state, w_rescalePixrGeneral(state, src, xNum, xDen, yNum, yDen, mode, out));
  return kIpOk;
}
