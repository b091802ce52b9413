// interleaved.cpp: conversion between pixr images and pixel-interleaved (pc) buffers.
//
// A pc buffer holds rows of bytes in display order, bottom row first; a pixel of a colour image
// is three interleaved bytes.  One-channel images convert by reversing the bytes of every
// 32-bit word (optionally inverting); three 8-bit channels convert to and from packed 24-bit
// pixels.
//
//   w_getPcRowConverter, w_pixrToPc, w_pcToPixr, w_pixr3ToPc, w_pc24ToPixr3,
//   w_pixr3ToPcOrdered, w_pc24ToPixr3Ordered
//
// Notes:
//  1. The row range is checked against the image: a first row or a count that reaches outside
//     the image gives kIpRangeError, so a conversion never touches rows that are not there.
//  2. Packed pixels come in two byte orders: kPcOrderBgr puts channel 2 first (blue, green, red
//     for an RGB image: w_pixr3ToPc and w_pc24ToPixr3), kPcOrderRgb channel 0 first.  A caller
//     that wants red, green, blue asks for kPcOrderRgb instead of exchanging channels.

#include <utility>

#include "imagelib/pixr.h"
#include "imagelib/rows.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("pcconv");

// The rows a conversion covers: rowCount 0 is the whole image.
uint32_t rowRange(int32_t height, int32_t firstRow, int32_t rowCount, int32_t* first,
                  int32_t* rows) {
  if (rowCount == 0) {
    *first = 0;
    *rows = height;
    return kIpOk;
  }
  if (firstRow < 0 || rowCount < 0 || int64_t{firstRow} + rowCount > height) return kIpRangeError;
  *first = firstRow;
  *rows = rowCount;
  return kIpOk;
}

uint32_t oneChannel(IPWState* state, pixr* p, uint32_t invert, int32_t firstRow, int32_t rowCount,
                    void* pc, uint32_t direction) {
  IP_CALL(state,
          wp_checkPixr(state, p, kPixrByteOrder0, kPixrAnyDepth, kPixrOneChannel, kPixrFramed));
  if (pc == nullptr) IP_FAIL(state, kIpNullPointer);
  uint8_t* start = nullptr;
  int32_t depth = 0, width = 0, height = 0, line = 0;
  IP_CALL(state, w_getPixrImageStart(state, p, &start));
  IP_CALL(state, w_getPixrDepth(state, p, &depth));
  IP_CALL(state, w_getPixrWidth(state, p, &width));
  IP_CALL(state, w_getPixrHeight(state, p, &height));
  IP_CALL(state, w_getPixrBytesPerLine(state, p, &line));
  const int32_t pcStride = static_cast<int32_t>((int64_t{width} * depth + 31) / 32 * 4);
  int32_t first = 0, rows = 0;
  const uint32_t rc = rowRange(height, firstRow, rowCount, &first, &rows);
  if (rc != kIpOk) IP_FAIL(state, rc);
  IP_CALL(state, ip_applyRowsFlipped(state, pc, start + int64_t{first} * line, rows, invert,
                                     pcStride, line, direction));
  return kIpOk;
}

uint32_t threeChannels(IPWState* state, pixr* p, int32_t firstRow, int32_t rowCount, uint32_t order,
                       void* pc, uint32_t toPacked) {
  IP_CALL(state,
          wp_checkPixr(state, p, kPixrByteOrder0, kPixrDepth8, kPixrThreeChannels, kPixrFramed));
  if (pc == nullptr) IP_FAIL(state, kIpNullPointer);
  if (order != kPcOrderBgr && order != kPcOrderRgb) IP_FAIL(state, kIpBadParam);
  int32_t width = 0, height = 0, line = 0;
  IP_CALL(state, w_getPixrWidth(state, p, &width));
  IP_CALL(state, w_getPixrHeight(state, p, &height));
  IP_CALL(state, w_getPixrBytesPerLine(state, p, &line));
  uint8_t* starts[3] = {};
  for (int32_t c = 0; c < 3; ++c) {
    pixr* ch = nullptr;
    IP_CALL(state, w_getPixrChannel(state, p, c, &ch));
    // One stride serves the three planes: they must share the representative's geometry.
    if (ch->width != width || ch->height != height || ch->bytesPerLine != line || ch->depth != 8 ||
        ch->frame != kPixrFrame) {
      IP_FAIL(state, kIpDimensionsDiffer);
    }
    IP_CALL(state, w_getPixrImageStart(state, ch, &starts[c]));
  }
  const int32_t pcStride = static_cast<int32_t>((24 * int64_t{width} + 31) / 32 * 4);
  int32_t first = 0, rows = 0;
  const uint32_t rc = rowRange(height, firstRow, rowCount, &first, &rows);
  if (rc != kIpOk) IP_FAIL(state, rc);
  const int64_t skip = int64_t{first} * line;
  uint8_t* a = starts[0] + skip;
  uint8_t* c = starts[2] + skip;
  if (order == kPcOrderRgb) std::swap(a, c);
  IP_CALL(state, ip_packPlanesRows(state, pc, a, starts[1] + skip, c, rows, width, pcStride, line,
                                   toPacked));
  return kIpOk;
}

}  // namespace

uint32_t w_getPcRowConverter(IPWState* state, uint32_t invert, uint32_t direction,
                             uint32_t threeChannel, IpSwapRowFn* out0, IpSwapRowFn* out1,
                             IpSwapRowFn* out2, IpPlanesRowFn* outThree) {
  IP_CALL(state,
          ip_getRowConverter(state, invert, direction, threeChannel, out0, out1, out2, outThree));
  return kIpOk;
}

uint32_t w_pixrToPc(IPWState* state, pixr* p, uint32_t invert, int32_t firstRow, int32_t rowCount,
                    void* pc) {
  IP_CALL(state, oneChannel(state, p, invert, firstRow, rowCount, pc, 1));
  return kIpOk;
}

uint32_t w_pcToPixr(IPWState* state, void* pc, uint32_t invert, int32_t firstRow, int32_t rowCount,
                    pixr* p) {
  IP_CALL(state, oneChannel(state, p, invert, firstRow, rowCount, pc, 0));
  IP_CALL(state, w_fillFrame(state, p, 0));
  return kIpOk;
}

uint32_t w_pixr3ToPc(IPWState* state, pixr* p, int32_t firstRow, int32_t rowCount, void* pc) {
  IP_CALL(state, threeChannels(state, p, firstRow, rowCount, kPcOrderBgr, pc, 1));
  return kIpOk;
}

uint32_t w_pc24ToPixr3(IPWState* state, void* pc, int32_t firstRow, int32_t rowCount, pixr* p) {
  IP_CALL(state, threeChannels(state, p, firstRow, rowCount, kPcOrderBgr, pc, 0));
  return kIpOk;
}

uint32_t w_pixr3ToPcOrdered(IPWState* state, pixr* p, int32_t firstRow, int32_t rowCount,
                            uint32_t order, void* pc) {
  IP_CALL(state, threeChannels(state, p, firstRow, rowCount, order, pc, 1));
  return kIpOk;
}

uint32_t w_pc24ToPixr3Ordered(IPWState* state, void* pc, int32_t firstRow, int32_t rowCount,
                              uint32_t order, pixr* p) {
  IP_CALL(state, threeChannels(state, p, firstRow, rowCount, order, pc, 0));
  return kIpOk;
}
