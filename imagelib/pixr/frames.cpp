// frames.cpp: frames and inversion of whole images.
//
// Frame bands are drawn without clipping, so that they can start at negative image coordinates;
// the engine still stops them at the framed area's edges.
//
//   w_fillFrame, w_fillFrameBytes, w_invertPixr, wp_invertInPlace

#include <cstring>

#include "imagelib/pixr.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("props4");

constexpr uint32_t kInvertDepths = kPixrDepth1 | kPixrDepth2 | kPixrDepth4 | kPixrDepth8;

}  // namespace

uint32_t w_fillFrame(IPWState* state, pixr* p, uint32_t value) {
  IP_CALL(state,
          wp_checkPixr(state, p, kPixrByteOrder0, kPixrAnyDepth, kPixrAnyChannels, kPixrFramed));
  int32_t w = 0, h = 0;
  IP_CALL(state, w_getPixrWidth(state, p, &w));
  IP_CALL(state, w_getPixrHeight(state, p, &h));
  const int32_t f = kPixrFrame;
  const int32_t fw = w + 2 * f;
  const uint32_t op = value != 0 ? (kRopSet | kRopNoClip) : (kRopClear | kRopNoClip);
  IP_CALL(state, w_rasterop(state, 0, 0, nullptr, op, -f, -f, fw, f, p));
  IP_CALL(state, w_rasterop(state, 0, 0, nullptr, op, -f, 0, f, h, p));
  IP_CALL(state, w_rasterop(state, 0, 0, nullptr, op, -f, h, fw, f, p));
  IP_CALL(state, w_rasterop(state, 0, 0, nullptr, op, w, 0, f, h, p));
  return kIpOk;
}

uint32_t w_fillFrameBytes(IPWState* state, uint8_t* buffer, int32_t framedWidth,
                          int32_t framedHeight, int32_t bytesPerLine, int32_t frame,
                          uint8_t value) {
  if (buffer == nullptr) IP_FAIL(state, kIpNullPointer);
  // The frame must fit the buffer's rows, and every frame edge lie on a word boundary.
  if (frame < 0 || frame % 4 != 0 || 2 * int64_t{frame} > framedWidth ||
      2 * int64_t{frame} > framedHeight || bytesPerLine < framedWidth || bytesPerLine % 4 != 0) {
    IP_FAIL(state, kIpBadParam);
  }
  const size_t line = static_cast<size_t>(bytesPerLine);
  for (int32_t r = 0; r < frame; ++r) {
    memset(buffer + r * line, value, line);
    memset(buffer + (size_t{static_cast<uint32_t>(framedHeight - 1 - r)}) * line, value, line);
  }
  const int32_t right = framedWidth - frame;
  for (int32_t r = frame; r < framedHeight - frame; ++r) {
    uint8_t* row = buffer + size_t{static_cast<uint32_t>(r)} * line;
    memset(row, value, static_cast<size_t>(frame));
    int32_t x = right;
    for (; (x & 3) != 0; ++x) row[x ^ 3] = value;  // up to the next word, in pixel order
    memset(row + x, value, static_cast<size_t>(bytesPerLine - x));
  }
  return kIpOk;
}

uint32_t wp_invertInPlace(IPWState* state, pixr* p) {
  const int32_t n = p->channelCount;
  for (int32_t c = 0; c < n; ++c) {
    pixr* ch = n == 1 ? p : p->channels[c];
    const int32_t f = ch->frame;
    // NOT D over the image area: whole words complemented, the last partial word under a mask
    // of its image bits, pad bits and frame untouched.
    IP_CALL(state, i_rasterop(state, ch->data, ch->width + 2 * f, ch->height + 2 * f, f, f, 0, 0,
                              ch->width, ch->height, ch->depth, ch->bytesPerLine, kRopNotDst,
                              nullptr, 0, 0, 0, 0, 0, 0, 0, 0));
  }
  return kIpOk;
}

uint32_t w_invertPixr(IPWState* state, pixr* src, pixr** dst) {
  if (dst == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state,
          wp_checkPixr(state, src, kPixrByteOrder0, kInvertDepths, kPixrAnyChannels, kPixrFramed));
  if (*dst == src) {
    IP_CALL(state, wp_invertInPlace(state, src));
    return kIpOk;
  }
  pixr* out = *dst;
  int32_t dx = 0, dy = 0, created = 0;
  IP_CALL(state, w_createPixrLikeOrReuse(state, src, &out, &dx, &dy, &created));
  int32_t w = 0, h = 0;
  uint32_t rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_getPixrWidth(state, src, &w);
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_getPixrHeight(state, src, &h);
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_rasterop(state, 0, 0, src, kRopNotSrc, 0, 0, w, h, out);
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_clearOutputFrame(state, out, dx, dy);
  return IP_HAND_OVER(state, rc, out, created, dst);
}
