// rectangles.cpp: rectangle records and lists: creation, copies, clipping, scaling, tests.
//
// A rectangle covers columns x .. x + width - 1 and rows y .. y + height - 1; records come from
// the state's class-0 hooks and may be chained into a doubly linked list held by its head.
//
//   i_createRect, i_initRect, i_destroyRect, i_destroyRectList, i_unlinkRect, i_copyRect,
//   i_makeCentredRect, i_shiftScaleRect, i_shiftScaleRectList, i_shiftScaleRectCopy,
//   i_clipRectCopy, i_clipRect, i_makeImageRect, i_unionRect, i_isRectInImage,
//   i_makeClippedImageRect
//
// Notes:
//  1. Edges are computed in 64 bits and results brought back into 32 bits, so a rectangle near
//     the ends of the range clips correctly instead of wrapping.
//  2. Scaled values are clamped to the 32-bit range, and a factor that is not a number is
//     refused like a negative one.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "imagelib/pixr.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("rectops");

inline int32_t narrow(int64_t v) {
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

inline int64_t clampTo(int64_t v, int64_t lo, int64_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// Halves away from zero, clamped to 32 bits.
inline int32_t roundAway(double v) {
  if (!(v == v)) return 0;
  const double r = v > 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
  if (r <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  if (r >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(r);
}

inline bool badFactor(float f) {
  return !(f >= 0.0f);
}

void scaleInPlace(int32_t dx, int32_t dy, float sx, float sy, IPRect* r) {
  r->x = roundAway((static_cast<double>(r->x) + dx) * sx);
  r->y = roundAway((static_cast<double>(r->y) + dy) * sy);
  r->width = std::max(1, roundAway(static_cast<double>(r->width) * sx));
  r->height = std::max(1, roundAway(static_cast<double>(r->height) * sy));
}

// Clips r in place to (0, 0, limitW, limitH) by the rule of the clipped copy.
void clipToLimits(IPRect* r, int32_t limitW, int32_t limitH) {
  int64_t x = r->x, y = r->y;
  int64_t x2 = x + r->width - 1, y2 = y + r->height - 1;
  if (x2 >= 0 && y2 >= 0 && x < limitW && y < limitH) {
    x = clampTo(x, 0, limitW - 1);
    x2 = clampTo(x2, 0, limitW - 1);
    y = clampTo(y, 0, limitH - 1);
    y2 = clampTo(y2, 0, limitH - 1);
    r->x = narrow(x);
    r->y = narrow(y);
    r->width = narrow(x2 - x + 1);
    r->height = narrow(y2 - y + 1);
  } else {
    r->x = narrow(clampTo(x, 0, limitW - 1));
    r->y = narrow(clampTo(y, 0, limitH - 1));
    r->width = 0;
    r->height = 0;
  }
}

uint32_t imageSize(IPWState* state, pixr* image, int32_t* w, int32_t* h) {
  uint32_t rc = ip_yieldCheck(state);
  if (rc == kIpOk) {
    rc = wp_checkPixr(state, image, kPixrAnyByteOrder, kPixrAnyDepth, kPixrAnyChannels,
                      kPixrAnyFrame);
  }
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_getPixrWidth(state, image, w);
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_getPixrHeight(state, image, h);
  return rc;
}

}  // namespace

uint32_t i_initRect(IPWState* state, int32_t x, int32_t y, int32_t width, int32_t height,
                    IPRect* rect) {
  *rect = IPRect{nullptr, nullptr, x, y, width, height, 0};
  return kIpOk;
}

uint32_t i_createRect(IPWState* state, int32_t x, int32_t y, int32_t width, int32_t height,
                      IPRect** out) {
  if (out == nullptr) IP_FAIL(state, kIpNullPointer);
  if (*out != nullptr) IP_FAIL(state, kIpExpectedNull);
  if (width < 0 || height < 0) IP_FAIL(state, kIpBadParam);
  if (state == nullptr) return kIpNoMemory;
  IPRect* r = static_cast<IPRect*>(ip_allocHeader(state, sizeof(IPRect)));
  if (r == nullptr) IP_FAIL(state, kIpNoMemory);
  i_initRect(state, x, y, width, height, r);
  *out = r;
  return kIpOk;
}

uint32_t i_destroyRect(IPWState* state, IPRect** rect) {
  if (rect == nullptr) IP_FAIL(state, kIpNullPointer);
  if (*rect == nullptr || state == nullptr) return kIpOk;
  ip_freeHeader(state, *rect);
  *rect = nullptr;
  return kIpOk;
}

uint32_t i_destroyRectList(IPWState* state, IPRect** head) {
  if (head == nullptr) IP_FAIL(state, kIpNullPointer);
  IPRect* r = *head;
  while (r != nullptr) {
    IPRect* next = r->next;
    if (state != nullptr) ip_freeHeader(state, r);
    r = next;
  }
  *head = nullptr;
  return kIpOk;
}

uint32_t i_unlinkRect(IPWState* state, IPRect* rect, IPRect** head) {
  if (rect == nullptr || head == nullptr) IP_FAIL(state, kIpNullPointer);
  if (rect == *head) {
    *head = rect->next;
    if (rect->next != nullptr) rect->next->prev = nullptr;
  } else {
    if (rect->prev == nullptr) IP_FAIL(state, kIpBadParam);
    rect->prev->next = rect->next;
    if (rect->next != nullptr) rect->next->prev = rect->prev;
  }
  if (state != nullptr) ip_freeHeader(state, rect);
  return kIpOk;
}

uint32_t i_copyRect(IPWState* state, IPRect* src, IPRect** out) {
  if (src == nullptr || out == nullptr) IP_FAIL(state, kIpNullPointer);
  if (*out != nullptr) return i_initRect(state, src->x, src->y, src->width, src->height, *out);
  IP_CALL(state, i_createRect(state, src->x, src->y, src->width, src->height, out));
  return kIpOk;
}

uint32_t i_makeCentredRect(IPWState* state, IPRect* src, int32_t dw, int32_t dh, IPRect** out) {
  if (src == nullptr || out == nullptr) IP_FAIL(state, kIpNullPointer);
  if (*out != nullptr) IP_FAIL(state, kIpExpectedNull);
  const int64_t cx = int64_t{src->x} + src->width / 2, cy = int64_t{src->y} + src->height / 2;
  const int64_t w = std::max<int64_t>(1, int64_t{src->width} + dw);
  const int64_t h = std::max<int64_t>(1, int64_t{src->height} + dh);
  IP_CALL(state,
          i_createRect(state, narrow(cx - w / 2), narrow(cy - h / 2), narrow(w), narrow(h), out));
  return kIpOk;
}

uint32_t i_shiftScaleRect(IPWState* state, int32_t dx, int32_t dy, float sx, float sy,
                          IPRect* rect) {
  if (rect == nullptr) IP_FAIL(state, kIpNullPointer);
  if (badFactor(sx) || badFactor(sy)) IP_FAIL(state, kIpBadParam);
  scaleInPlace(dx, dy, sx, sy, rect);
  return kIpOk;
}

uint32_t i_shiftScaleRectList(IPWState* state, int32_t dx, int32_t dy, float sx, float sy,
                              IPRect* first) {
  if (first == nullptr) IP_FAIL(state, kIpNullPointer);
  if (badFactor(sx) || badFactor(sy)) IP_FAIL(state, kIpBadParam);
  for (IPRect* r = first; r != nullptr; r = r->next) {
    IP_CALL(state, i_shiftScaleRect(state, dx, dy, sx, sy, r));
  }
  return kIpOk;
}

uint32_t i_shiftScaleRectCopy(IPWState* state, IPRect* src, int32_t dx, int32_t dy, float sx,
                              float sy, IPRect** out) {
  if (src == nullptr || out == nullptr) IP_FAIL(state, kIpNullPointer);
  if (*out != nullptr) IP_FAIL(state, kIpExpectedNull);
  if (badFactor(sx) || badFactor(sy)) IP_FAIL(state, kIpBadParam);
  IP_CALL(state, i_copyRect(state, src, out));
  scaleInPlace(dx, dy, sx, sy, *out);
  return kIpOk;
}

uint32_t i_clipRectCopy(IPWState* state, IPRect* src, int32_t width, int32_t height, IPRect** out) {
  if (src == nullptr || out == nullptr) IP_FAIL(state, kIpNullPointer);
  if (width < 1 || height < 1) IP_FAIL(state, kIpBadParam);
  IP_CALL(state, i_copyRect(state, src, out));
  clipToLimits(*out, width, height);
  return kIpOk;
}

uint32_t i_clipRect(IPWState* state, int32_t x0, int32_t y0, int32_t width, int32_t height,
                    IPRect* rect) {
  if (rect == nullptr) IP_FAIL(state, kIpNullPointer);
  if (width < 1 || height < 1) IP_FAIL(state, kIpBadParam);
  int64_t x = rect->x, y = rect->y, w = rect->width, h = rect->height;
  if (x < x0) w -= x0 - x, x = x0;
  if (y < y0) h -= y0 - y, y = y0;
  if (x + w > int64_t{x0} + width) w = int64_t{x0} + width - x;
  if (y + h > int64_t{y0} + height) h = int64_t{y0} + height - y;
  rect->x = narrow(x);
  rect->y = narrow(y);
  rect->width = narrow(std::max<int64_t>(w, 0));
  rect->height = narrow(std::max<int64_t>(h, 0));
  return kIpOk;
}

uint32_t i_makeImageRect(IPWState* state, pixr* image, IPRect* src, IPRect** out) {
  IP_CALL(state, wp_checkPixr(state, image, kPixrAnyByteOrder, kPixrAnyDepth, kPixrAnyChannels,
                              kPixrAnyFrame));
  if (src == nullptr || out == nullptr) IP_FAIL(state, kIpNullPointer);
  if (*out != nullptr) IP_FAIL(state, kIpExpectedNull);
  int32_t w = 0, h = 0;
  IP_CALL(state, w_getPixrWidth(state, image, &w));
  IP_CALL(state, w_getPixrHeight(state, image, &h));
  IP_CALL(state, i_clipRectCopy(state, src, w, h, out));
  return kIpOk;
}

uint32_t i_unionRect(IPWState* state, IPRect* a, IPRect* b, IPRect* result) {
  if (a == nullptr || b == nullptr || result == nullptr) IP_FAIL(state, kIpNullPointer);
  const int64_t x = std::min(a->x, b->x), y = std::min(a->y, b->y);
  const int64_t x2 = std::max(int64_t{a->x} + a->width - 1, int64_t{b->x} + b->width - 1);
  const int64_t y2 = std::max(int64_t{a->y} + a->height - 1, int64_t{b->y} + b->height - 1);
  result->x = narrow(x);
  result->y = narrow(y);
  result->width = narrow(x2 - x + 1);
  result->height = narrow(y2 - y + 1);
  return kIpOk;
}

uint32_t i_isRectInImage(IPWState* state, pixr* image, IPRect* rect, uint8_t* inside) {
  if (rect == nullptr || inside == nullptr) IP_FAIL(state, kIpNullPointer);
  int32_t w = 0, h = 0;
  const uint32_t rc = imageSize(state, image, &w, &h);
  if (rc != kIpOk) IP_FAIL(state, rc);
  *inside = rect->x >= 0 && rect->y >= 0 && int64_t{rect->x} + rect->width <= w &&
                    int64_t{rect->y} + rect->height <= h
                ? 1
                : 0;
  return kIpOk;
}

uint32_t i_makeClippedImageRect(IPWState* state, IPRect* src, int32_t refWidth, int32_t refHeight,
                                IPRect* result, pixr* image, int32_t margin) {
  int32_t w = 0, h = 0;
  const uint32_t rc = imageSize(state, image, &w, &h);
  if (rc != kIpOk) IP_FAIL(state, rc);
  if (refWidth < 1 || refHeight < 1) IP_FAIL(state, kIpBadParam);
  const int64_t x = int64_t{src->x} * w / refWidth - margin;
  const int64_t y = int64_t{src->y} * h / refHeight - margin;
  const int64_t rw = int64_t{src->width} * w / refWidth + 2 * int64_t{margin};
  const int64_t rh = int64_t{src->height} * h / refHeight + 2 * int64_t{margin};
  i_initRect(state, narrow(x), narrow(y), narrow(rw), narrow(rh), result);
  if (w < 1 || h < 1) {
    result->width = result->height = 0;
    result->x = result->y = 0;
    return kIpOk;
  }
  clipToLimits(result, w, h);
  return kIpOk;
}
