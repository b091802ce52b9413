// histogram.cpp: histograms of 4-bit and 8-bit images over a rectangle, a subsampling grid or a
// bilevel mask (the counting cores, and the cutting and cropping operations of the same unit:
// not_provided/).
//
// The histogram functions check their arguments, allocate the counters (2^depth 32-bit counts,
// class-0 calloc) and hand the work to the counting cores, which are not provided: every
// request that passes the checks ends with kIpNotImplemented, the counters are freed and *counts
// stays null.
//
//   w_histoRect, w_histoSubSampled, w_histoMaskRect

#include <cstdint>
#include <cstdlib>

#include "imagelib/not_provided/not_provided.h"
#include "imagelib/pixr.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("prxform1");

inline uint32_t checkCounted(IPWState* state, pixr* p) {
  return wp_checkPixr(state, p, kPixrByteOrder0, kPixrDepth4 | kPixrDepth8, kPixrOneChannel,
                      kPixrFramed);
}

struct Area {
  int32_t x, y, width, height;
};

// The rectangle, or the whole of `whole` for none; 100 when it does not lie inside `whole`.
uint32_t areaOf(IPWState* state, pixr* whole, IPRect* rect, Area* area) {
  if (rect == nullptr) {
    area->x = area->y = 0;
    IP_CALL(state, w_getPixrWidth(state, whole, &area->width));
    IP_CALL(state, w_getPixrHeight(state, whole, &area->height));
    return kIpOk;
  }
  uint8_t inside = 0;
  IP_CALL(state, i_isRectInImage(state, whole, rect, &inside));
  if (inside == 0) IP_FAIL(state, kIpRangeError);
  *area = Area{rect->x, rect->y, rect->width, rect->height};
  return kIpOk;
}

// The counters of an image of depth bits, or null when they cannot be allocated.
inline uint32_t* newCounters(IPWState* state, int32_t depth) {
  return static_cast<uint32_t*>(ip_callocHeader(state, size_t{1} << depth, sizeof(uint32_t)));
}

// Runs a core: hands the counters over on success, frees them on failure.
template <typename Core>
uint32_t count(IPWState* state, uint32_t* counters, uint32_t** counts, Core core) {
  uint32_t rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = core();
  if (rc != kIpOk) {
    IP_REPORT(state, rc);
    ip_freeHeader(state, counters);
    return rc;
  }
  *counts = counters;
  return kIpOk;
}

}  // namespace

uint32_t w_histoRect(IPWState* state, pixr* src, IPRect* rect, uint32_t** counts) {
  if (counts == nullptr || src == nullptr) IP_FAIL(state, kIpNullPointer);
  *counts = nullptr;
  IP_CALL(state, checkCounted(state, src));
  Area a{};
  IP_CALL(state, areaOf(state, src, rect, &a));
  int32_t depth = 0, bpl = 0;
  uint8_t* data = nullptr;
  IP_CALL(state, w_getPixrDepth(state, src, &depth));
  IP_CALL(state, w_getPixrData(state, src, &data));
  IP_CALL(state, w_getPixrBytesPerLine(state, src, &bpl));
  uint32_t* counters = newCounters(state, depth);
  if (counters == nullptr) IP_FAIL(state, kIpNoMemory);
  const int32_t x = a.x + kPixrFrame, y = a.y + kPixrFrame;
  return count(state, counters, counts, [&] {
    return depth == 4 ? i_histoRect4(state, data, bpl, x, y, a.width, a.height, counters)
                      : i_histoRect(state, data, bpl, x, y, a.width, a.height, counters);
  });
}

uint32_t w_histoSubSampled(IPWState* state, pixr* src, IPRect* rect, int32_t step,
                           uint32_t** counts) {
  if (src == nullptr || counts == nullptr) IP_FAIL(state, kIpNullPointer);
  if (*counts != nullptr) IP_FAIL(state, kIpExpectedNull);
  IP_CALL(state, checkCounted(state, src));
  Area a{};
  IP_CALL(state, areaOf(state, src, rect, &a));
  int32_t depth = 0, bpl = 0;
  uint8_t* data = nullptr;
  IP_CALL(state, w_getPixrDepth(state, src, &depth));
  IP_CALL(state, w_getPixrData(state, src, &data));
  IP_CALL(state, w_getPixrBytesPerLine(state, src, &bpl));
  uint32_t* counters = newCounters(state, depth);
  if (counters == nullptr) IP_FAIL(state, kIpNoMemory);
  // At 4 bits an odd first column starts at its byte's first pixel, one pixel wider.
  int32_t x = a.x, width = a.width;
  if (depth == 4 && (x & 1) != 0) --x, ++width;
  const int64_t rowOffset = int64_t{a.y} * bpl;
  const uint8_t* start = data + rowOffset + (depth == 4 ? x / 2 : x);
  return count(state, counters, counts, [&] {
    return depth == 4
               ? i_histoSubSampled4(state, start, width + 64, a.height + 64, bpl, step, counters)
               : i_histoSubSampled8(state, start, width + 64, a.height + 64, bpl, step, counters);
  });
}

uint32_t w_histoMaskRect(IPWState* state, pixr* src, pixr* mask, IPRect* rect, uint32_t** counts) {
  if (src == nullptr || mask == nullptr || counts == nullptr) IP_FAIL(state, kIpNullPointer);
  if (*counts != nullptr) IP_FAIL(state, kIpExpectedNull);
  IP_CALL(state, checkCounted(state, src));
  IP_CALL(state,
          wp_checkPixr(state, mask, kPixrByteOrder0, kPixrDepth1, kPixrOneChannel, kPixrFramed));
  int32_t w = 0, h = 0, mw = 0, mh = 0;
  IP_CALL(state, w_getPixrWidth(state, src, &w));
  IP_CALL(state, w_getPixrHeight(state, src, &h));
  IP_CALL(state, w_getPixrWidth(state, mask, &mw));
  IP_CALL(state, w_getPixrHeight(state, mask, &mh));
  if (std::llabs(int64_t{w} - mw) > kPixrFrame || std::llabs(int64_t{h} - mh) > kPixrFrame) {
    IP_FAIL(state, kIpBadParam);
  }
  Area a{};
  IP_CALL(state, areaOf(state, mask, rect, &a));
  int32_t depth = 0, bpl = 0, maskBpl = 0;
  uint8_t *data = nullptr, *maskData = nullptr;
  IP_CALL(state, w_getPixrDepth(state, src, &depth));
  uint32_t* counters = newCounters(state, depth);
  if (counters == nullptr) IP_FAIL(state, kIpNoMemory);
  uint32_t rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_getPixrBytesPerLine(state, src, &bpl);
  if (rc == kIpOk) rc = w_getPixrBytesPerLine(state, mask, &maskBpl);
  if (rc == kIpOk) rc = w_getPixrData(state, src, &data);
  if (rc == kIpOk) rc = w_getPixrData(state, mask, &maskData);
  if (rc != kIpOk) {
    IP_REPORT(state, rc);
    ip_freeHeader(state, counters);
    return rc;
  }
  return count(state, counters, counts, [&] {
    return i_histoMaskRect(state, data, a.x + kPixrFrame, a.y + kPixrFrame, a.width, a.height, bpl,
                           depth, maskData, maskBpl, counters);
  });
}
