// morphology.cpp: binary morphology on pixr images: dilation, erosion (hit-or-miss), opening,
// closing and the closing on an enlarged canvas (the operations not provided:
// not_provided/morphology.cpp).
//
// Sources are one-channel 1-bit framed images.  Outputs follow the create-or-reuse rule of the
// library (w_createPixrLikeOrReuse) and may be the source itself.  A failure leaves *out as it
// was and destroys what the call created.
//
//   w_dilateBinary, w_erodeBinary, w_openBinary, w_closeBinary, w_closeBinarySafe, ip_useLongRows
//
// Notes:
//  1. Pixels outside the image count as 0, so a plain closing can clear set pixels near the
//     border (the erosion sees 0 beyond it); w_closeBinarySafe closes on a canvas with a margin
//     of the element's width and height on every side, which keeps every set pixel.
//  2. Dilation and erosion into the source itself go through a framed copy of the source; an
//     opening or closing needs no copy, because its source is only read by its first step and
//     its output only written by its second.
//  3. The canvas size of the safe closing is computed in 64 bits; one that does not fit a
//     record's 32-bit width or height is refused with 1 (too large), like any image too large.

#include <atomic>
#include <climits>
#include <cstdint>

#include "imagelib/not_provided/not_provided.h"
#include "imagelib/pixr.h"
#include "imagelib/strel.h"
#include "platform/platform.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("morph1");

inline uint32_t checkSource(IPWState* state, pixr* src) {
  return wp_checkPixr(state, src, kPixrByteOrder0, kPixrDepth1, kPixrOneChannel, kPixrFramed);
}

// Attaches generated row code when the element still asks for it; no generator exists, so the
// first call clears the element's try-code flag and later calls skip this.  The predefined
// elements are shared by every state of the process, so the flag is read atomically and the
// preparation runs under the manager's lock.  The caller reports a failure.
uint32_t prepareCode(IPWState* state, Strel* strel, bool erode) {
  if (std::atomic_ref<uint32_t>(strel->tryCode).load(std::memory_order_acquire) == 0) return kIpOk;
  PlatLockGuard hold(i_strelSection());
  void* Strel::*code = erode ? &Strel::erodeCode : &Strel::dilateCode;
  if (strel->tryCode == 0 || strel->*code != nullptr) return kIpOk;
  uint32_t scratch = 0;
  uint32_t rc = ip_yieldCheck(state);
  if (rc == kIpOk) {
    rc = erode ? i_prepareErodeCode(state, strel, &scratch)
               : i_prepareDilateCode(state, strel, &scratch);
  }
  if (rc != kIpOk) return rc;
  if (strel->*code == nullptr) {
    std::atomic_ref<uint32_t>(strel->tryCode).store(0, std::memory_order_release);
    return kIpOk;
  }
  rc = ip_yieldCheck(state);
  if (rc == kIpOk) {
    rc = erode ? i_prepareLongErodeCode(state, strel, &scratch)
               : i_prepareLongDilateCode(state, strel, &scratch);
  }
  return rc;
}

uint32_t dilateOrErode(IPWState* state, pixr* src, Strel* strel, pixr** out, bool erode) {
  if (src == nullptr || strel == nullptr || out == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, checkSource(state, src));
  pixr* output = *out;
  int32_t dx = 0, dy = 0, created = 0;
  IP_CALL(state, w_createPixrLikeOrReuse(state, src, &output, &dx, &dy, &created));

  pixr* temp = nullptr;
  uint32_t rc = prepareCode(state, strel, erode);
  if (rc == kIpOk && output == src) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) rc = w_copyPixrFramed(state, src, &temp);
  }
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) {
    pixr* dst = temp != nullptr ? temp : output;
    rc = erode ? i_erode(state, src, strel, dst) : i_dilate(state, src, strel, dst);
  }
  if (rc == kIpOk && temp != nullptr) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) rc = w_logicOp(state, temp, 5, output);
  }
  if (temp != nullptr) w_destroyPixr(state, &temp);
  if (rc == kIpOk && (dx != 0 || dy != 0)) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) rc = w_clearOutputFrame(state, output, dx, dy);
  }
  return IP_HAND_OVER(state, rc, output, created, out);
}

// Opening (erosion, then dilation) or closing (dilation, then erosion).
uint32_t openOrClose(IPWState* state, pixr* src, Strel* strel, pixr** out, bool close) {
  if (src == nullptr || strel == nullptr || out == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, checkSource(state, src));
  pixr* output = *out;
  int32_t dx = 0, dy = 0, created = 0;
  IP_CALL(state, w_createPixrLikeOrReuse(state, src, &output, &dx, &dy, &created));

  pixr* temp = nullptr;
  uint32_t rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_createPixrLikeNoInit(state, src, &temp);
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) {
    rc = close ? w_dilateBinary(state, src, strel, &temp) : w_erodeBinary(state, src, strel, &temp);
  }
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) {
    rc = close ? w_erodeBinary(state, temp, strel, &output)
               : w_dilateBinary(state, temp, strel, &output);
  }
  if (temp != nullptr) w_destroyPixr(state, &temp);
  if (rc == kIpOk && (dx != 0 || dy != 0)) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) rc = w_clearOutputFrame(state, output, dx, dy);
  }
  return IP_HAND_OVER(state, rc, output, created, out);
}

inline bool isSmallPowerOfTwo(int32_t n) {
  return n >= 1 && n <= 128 && (n & (n - 1)) == 0;
}

}  // namespace

uint32_t w_dilateBinary(IPWState* state, pixr* src, Strel* strel, pixr** out) {
  return dilateOrErode(state, src, strel, out, false);
}

uint32_t w_erodeBinary(IPWState* state, pixr* src, Strel* strel, pixr** out) {
  return dilateOrErode(state, src, strel, out, true);
}

uint32_t w_openBinary(IPWState* state, pixr* src, Strel* strel, pixr** out) {
  return openOrClose(state, src, strel, out, false);
}

uint32_t w_closeBinary(IPWState* state, pixr* src, Strel* strel, pixr** out) {
  return openOrClose(state, src, strel, out, true);
}

uint32_t w_closeBinarySafe(IPWState* state, pixr* src, Strel* strel, int32_t width, int32_t height,
                           pixr** out) {
  if (src == nullptr || out == nullptr) IP_FAIL(state, kIpNullPointer);
  if (strel == nullptr && (width < 1 || height < 1)) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, checkSource(state, src));
  int32_t w = 0, h = 0;
  uint32_t xRes = 0, yRes = 0;
  IP_CALL(state, w_getPixrWidth(state, src, &w));
  IP_CALL(state, w_getPixrHeight(state, src, &h));
  IP_CALL(state, w_getPixrResolution(state, src, &xRes, &yRes));
  pixr* output = *out;
  int32_t dx = 0, dy = 0, created = 0;
  IP_CALL(state, w_createPixrLikeOrReuse(state, src, &output, &dx, &dy, &created));

  Strel* brick = nullptr;
  pixr* first = nullptr;
  pixr* second = nullptr;
  int64_t mx = width, my = height;
  uint32_t rc = kIpOk;
  if (strel != nullptr) {
    mx = strel->width;
    my = strel->height;
    if (mx < 1 || my < 1) rc = kIpBadParam;
  } else if (!isSmallPowerOfTwo(width) || !isSmallPowerOfTwo(height)) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) rc = w_makeBrickStrel(state, width, height, width / 2, height / 2, &brick);
    if (rc == kIpOk) strel = brick;
  }
  const int64_t canvasW = int64_t{w} + 2 * mx, canvasH = int64_t{h} + 2 * my;
  if (rc == kIpOk && (canvasW > INT32_MAX || canvasH > INT32_MAX)) rc = kIpNoMemory;
  const auto cw = static_cast<int32_t>(canvasW), ch = static_cast<int32_t>(canvasH);
  const auto ox = static_cast<int32_t>(mx), oy = static_cast<int32_t>(my);
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_createPixr(state, cw, ch, 1, xRes, yRes, kPixrFrame, &first);
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_createPixr(state, cw, ch, 1, xRes, yRes, kPixrFrame, &second);
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_rasterop(state, 0, 0, src, kRopSrc, ox, oy, w, h, first);
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) {
    // Without an element the closing would run by the brick's separable dilation.
    rc = strel != nullptr ? w_dilateBinary(state, first, strel, &second)
                          : w_rectDilate(state, first, width, height, &second);
  }
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_erodeBinary(state, second, strel, &first);
  if (second != nullptr) w_destroyPixr(state, &second);
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_rasterop(state, ox, oy, first, kRopSrc, 0, 0, w, h, output);
  if (first != nullptr) w_destroyPixr(state, &first);
  if (brick != nullptr) i_destroyStrel(state, &brick);
  if (rc == kIpOk && (dx != 0 || dy != 0)) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) rc = w_clearOutputFrame(state, output, dx, dy);
  }
  return IP_HAND_OVER(state, rc, output, created, out);
}

// ---- row width ----

uint32_t ip_useLongRows(IPWState* state) {
  return 0;
}
