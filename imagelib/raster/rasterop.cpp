// rasterop.cpp: the validating raster operation, single pixels, lines and rectangle outlines.
//
// w_rasterop checks both records and runs the raster engine once per channel, with each
// channel's framed size as clip limits and its frame as the origin's offset, so coordinates
// count from the first image pixel and negative ones reach into the frame.
//
//   w_rasterop, w_getPixel, w_setPixel, w_rasterLine, w_drawRectOutline (the line core
//   i_rasterLine: not_provided/histogram_and_line_cores.cpp)
//
// Notes:
//  1. The engine keeps every rectangle inside both framed areas, so no rectangle, however far
//     outside the images, makes it read or write past a buffer.
//  2. w_setPixel answers kIpRangeError for a position outside the image, as w_getPixel does: a
//     write that did not happen is not reported as done.

#include <algorithm>
#include <climits>

#include "imagelib/not_provided/not_provided.h"
#include "imagelib/pixr.h"
#include "imagelib/wordio.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("rast1");

constexpr uint32_t kRasterDepths = kPixrAnyDepth;
constexpr uint32_t kDrawDepths = kPixrDepth1 | kPixrDepth2 | kPixrDepth4 | kPixrDepth8;

// Start of row y of a one-channel framed record's image area.
inline uint8_t* imageRow(pixr* p, int32_t y) {
  return p->data + (int64_t{p->frame} + y) * p->bytesPerLine + int64_t{p->frame} * p->depth / 8;
}

}  // namespace

uint32_t w_rasterop(IPWState* state, int32_t sx, int32_t sy, pixr* src, uint32_t op, int32_t dx,
                    int32_t dy, int32_t width, int32_t height, pixr* dst) {
  IP_CALL(state, wp_checkPixr(state, dst, kPixrByteOrder0, kRasterDepths, kPixrAnyChannels,
                              kPixrAnyFrame));
  if (src != nullptr) {
    IP_CALL(state, wp_checkPixr(state, src, kPixrByteOrder0, kRasterDepths, kPixrAnyChannels,
                                kPixrAnyFrame));
  }
  const int32_t n = dst->channelCount;
  if (n != 1) {
    if (src != nullptr && src->channelCount != n) IP_FAIL(state, kIpChannelsDiffer);
    for (int32_t c = 0; c < n; ++c) {
      pixr* s = src != nullptr ? src->channels[c] : nullptr;
      IP_CALL(state, w_rasterop(state, src != nullptr ? sx : 0, src != nullptr ? sy : 0, s, op, dx,
                                dy, width, height, dst->channels[c]));
    }
    return kIpOk;
  }
  if (src != nullptr && src->channelCount != 1) IP_FAIL(state, kIpChannelsDiffer);
  const int32_t f = dst->frame;
  if (src == nullptr) {
    IP_CALL(state, i_rasterop(state, dst->data, dst->width + 2 * f, dst->height + 2 * f, f, f, dx,
                              dy, width, height, dst->depth, dst->bytesPerLine, op, nullptr, 0, 0,
                              0, 0, 0, 0, 0, 0));
  } else {
    const int32_t g = src->frame;
    IP_CALL(state, i_rasterop(state, dst->data, dst->width + 2 * f, dst->height + 2 * f, f, f, dx,
                              dy, width, height, dst->depth, dst->bytesPerLine, op, src->data,
                              src->width + 2 * g, src->height + 2 * g, sx, sy, g, g, src->depth,
                              src->bytesPerLine));
  }
  return kIpOk;
}

uint32_t w_getPixel(IPWState* state, pixr* p, int32_t x, int32_t y, uint32_t* value) {
  if (value == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state,
          wp_checkPixr(state, p, kPixrByteOrder0, kDrawDepths, kPixrOneChannel, kPixrFramed));
  if (x < 0 || x >= p->width || y < 0 || y >= p->height) IP_FAIL(state, kIpRangeError);
  const uint8_t* row = imageRow(p, y);
  switch (p->depth) {
    case 1: {
      *value = (load32(row + 4 * (x / 32)) >> (31 - x % 32)) & 1;
      break;
    }
    case 2:
      *value = (row[(x / 4) ^ 3] >> (6 - 2 * (x % 4))) & 3;
      break;
    case 4:
      *value = (row[(x / 2) ^ 3] >> ((x & 1) != 0 ? 0 : 4)) & 15;
      break;
    default:
      *value = row[x ^ 3];
      break;
  }
  return kIpOk;
}

uint32_t w_setPixel(IPWState* state, pixr* p, int32_t x, int32_t y, uint32_t value) {
  IP_CALL(state, wp_checkPixr(state, p, kPixrByteOrder0, kPixrDepth1 | kPixrDepth8,
                              kPixrAnyChannels, kPixrFramed));
  pixr* first = p->channelCount == 1 ? p : p->channels[0];
  if (x < 0 || x >= first->width || y < 0 || y >= first->height) IP_FAIL(state, kIpRangeError);
  const int32_t n = p->channelCount;
  for (int32_t c = 0; c < n; ++c) {
    pixr* ch = n == 1 ? p : p->channels[c];
    if (x >= ch->width || y >= ch->height) IP_FAIL(state, kIpRangeError);
    uint8_t* row = imageRow(ch, y);
    if (ch->depth == 1) {
      uint8_t* at = row + 4 * (x / 32);
      const uint32_t bit = 1u << (31 - x % 32);
      store32(at, value != 0 ? load32(at) | bit : load32(at) & ~bit);
    } else {
      row[x ^ 3] = static_cast<uint8_t>(value);
    }
  }
  return kIpOk;
}

uint32_t w_rasterLine(IPWState* state, pixr* p, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      uint32_t value) {
  IP_CALL(state,
          wp_checkPixr(state, p, kPixrByteOrder0, kDrawDepths, kPixrOneChannel, kPixrFramed));
  const int64_t xmax = int64_t{p->width} - 1, ymax = int64_t{p->height} - 1;
  int64_t ax = x0, ay = y0, bx = x1, by = y1;
  if ((ax < 0 && bx < 0) || (ay < 0 && by < 0) || (ax > xmax && bx > xmax) ||
      (ay > ymax && by > ymax)) {
    return kIpOk;
  }
  // Clip against each edge in turn with the slope of the whole segment; the guards only keep a
  // zero divisor out, since a segment needing a clip in x spans some width.
  const int64_t dx = bx - ax, dy = by - ay;
  if (dx != 0) {
    if (ax < 0) ay = by - (dx / 2 + dy * bx) / dx, ax = 0;
    if (bx < 0) by = ay - (dx / 2 + dy * ax) / dx, bx = 0;
    if (ax > xmax) ay = by - (dx / 2 + (bx - xmax) * dy) / dx, ax = xmax;
    if (bx > xmax) by = ay - (dx / 2 + (ax - xmax) * dy) / dx, bx = xmax;
  }
  if (dy != 0) {
    if (ay < 0) ax = bx - (dy / 2 + dx * by) / dy, ay = 0;
    if (by < 0) bx = ax - (dy / 2 + dx * ay) / dy, by = 0;
    if (ay > ymax) ax = bx - (dy / 2 + (by - ymax) * dx) / dy, ay = ymax;
    if (by > ymax) bx = ax - (dy / 2 + (ay - ymax) * dx) / dy, by = ymax;
  }
  auto narrow = [](int64_t v) {
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
  };
  const int32_t f = p->frame;
  IP_CALL(state, i_rasterLine(state, p->data, p->width + 2 * f, p->height + 2 * f, p->depth,
                              p->bytesPerLine, f, f, narrow(ax), narrow(ay), narrow(bx), narrow(by),
                              value));
  return kIpOk;
}

uint32_t w_drawRectOutline(IPWState* state, pixr* p, IPRect* rect, int32_t thickness,
                           uint32_t value) {
  IP_CALL(state,
          wp_checkPixr(state, p, kPixrByteOrder0, kDrawDepths, kPixrOneChannel, kPixrFramed));
  if (rect == nullptr) IP_FAIL(state, kIpNullPointer);
  uint8_t inside = 0;
  IP_CALL(state, i_isRectInImage(state, p, rect, &inside));
  IPRect* work = nullptr;
  if (inside != 0) {
    IP_CALL(state, i_copyRect(state, rect, &work));
  } else {
    IP_CALL(state, i_createRect(state, 0, 0, 0, 0, &work));
    uint32_t rc = ip_yieldCheck(state);
    if (rc == kIpOk) {
      rc = i_makeClippedImageRect(state, rect, p->width, p->height, work, p, 0);
    }
    if (rc != kIpOk) {
      i_destroyRect(state, &work);
      IP_FAIL(state, rc);
    }
  }
  uint32_t rc = kIpOk;
  const int32_t x = work->x, y = work->y, w = work->width, h = work->height;
  if (w > 0 && h > 0) {
    if (thickness < 1) {
      rc = kIpBadParam;
    } else {
      const uint8_t v = static_cast<uint8_t>(value);
      const uint8_t values[4] = {v, v, v, v};
      IPRect bands[4];
      int32_t count = 1;
      bands[0] = IPRect{nullptr, nullptr, x, y, w, h, 0};
      if (thickness <= std::min(w, h) / 2) {
        bands[0] = IPRect{nullptr, nullptr, x, y, w, thickness, 0};
        bands[1] = IPRect{nullptr, nullptr, x, y + h - thickness, w, thickness, 0};
        bands[2] = IPRect{nullptr, nullptr, x, y, thickness, h, 0};
        bands[3] = IPRect{nullptr, nullptr, x + w - thickness, y, thickness, h, 0};
        count = 4;
      }
      for (int32_t i = 0; i < count && rc == kIpOk; ++i) {
        rc = ip_yieldCheck(state);
        if (rc == kIpOk) rc = w_fillRect(state, p, &bands[i], values);
      }
    }
  }
  i_destroyRect(state, &work);
  if (rc != kIpOk) IP_FAIL(state, rc);
  return kIpOk;
}
