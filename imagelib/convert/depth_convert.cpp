// depth_convert.cpp: value tables and depth conversions of whole framed images.
//
// The renderer converts its images and composed bands with these: bilevel to 8-bit grey with
// black (1) to 0 and white (0) to 255 (invert flag 1), 4-bit v to 17 v, 8-bit v to v >> 4 (so a
// table to 16 x the wanted value followed by the 8-to-4 conversion gives exactly the wanted
// 4-bit values), and value tables applied in place when the output is the source itself.
//
//   w_applyLut, w_convert8To4bpp, w_convert4To8bpp, w_convert1To8bpp, w_convert1To4bpp,
//   w_convert1To16bpp, w_convert1To8bppByValues
//
// Notes:
//  1. Every function checks its source (byte order 0, frame 32, its depths and channel
//     counts), makes or reuses its output, runs the core of depth_core.cpp on each channel and
//     clears the frame strips a reused, smaller output leaves; a failure destroys an output the
//     call made and leaves *out as it was.
//  2. The 8-to-4-bit output shares the source's colormap record (outputs match colormaps by
//     identity, and a colormap lives while any image holds it).

#include "imagelib/pixr.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("prxform1");

// How the output is made: like the source, or one channel of the given depth, or the source's
// channels at the given depth.
enum class OutputKind { kLikeSource, kSingle, kMulti };

// Runs core(srcData, framedWidth, framedHeight, srcBpl, dstData, dstBpl) on every channel of
// src into *out, by the course of note 1.
template <typename Core>
uint32_t convertImage(IPWState* state, pixr* src, pixr** out, uint32_t depthMask,
                      uint32_t channelMask, OutputKind kind, int32_t outDepth, Core core) {
  if (src == nullptr || out == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, wp_checkPixr(state, src, kPixrByteOrder0, depthMask, channelMask, kPixrFramed));
  PixrGeometry g{};
  IP_CALL(state, wp_readPixrGeometry(state, src, &g));
  pixr* output = *out;
  int32_t dx = 0, dy = 0, created = 0;
  switch (kind) {
    case OutputKind::kLikeSource:
      IP_CALL(state, w_createPixrLikeOrReuse(state, src, &output, &dx, &dy, &created));
      break;
    case OutputKind::kSingle:
      IP_CALL(state, w_createPixrOrReuse(state, g.width, g.height, outDepth, g.xRes, g.yRes,
                                         kPixrFrame, &output, &dx, &dy, &created));
      break;
    case OutputKind::kMulti:
      IP_CALL(state, w_createMultiPixrOrReuse(state, g.width, g.height, outDepth, g.xRes, g.yRes,
                                              g.frame, g.channels, g.colorSpace, g.colormap,
                                              &output, &dx, &dy, &created));
      break;
  }
  uint32_t rc = kIpOk;
  for (int32_t c = 0; c < g.channels && rc == kIpOk; ++c) {
    pixr* sc = nullptr;
    pixr* oc = nullptr;
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) rc = w_getPixrChannel(state, src, c, &sc);
    if (rc == kIpOk) rc = w_getPixrChannel(state, output, c, &oc);
    int32_t fw = 0, fh = 0, sbpl = 0, obpl = 0;
    uint8_t* sdata = nullptr;
    uint8_t* odata = nullptr;
    if (rc == kIpOk) rc = w_getPixrFramedWidth(state, sc, &fw);
    if (rc == kIpOk) rc = w_getPixrFramedHeight(state, sc, &fh);
    if (rc == kIpOk) rc = w_getPixrBytesPerLine(state, sc, &sbpl);
    if (rc == kIpOk) rc = w_getPixrBytesPerLine(state, oc, &obpl);
    if (rc == kIpOk) rc = w_getPixrData(state, sc, &sdata);
    if (rc == kIpOk) rc = w_getPixrData(state, oc, &odata);
    if (rc == kIpOk) rc = core(sdata, fw, fh, sbpl, odata, obpl);
  }
  if (rc == kIpOk && (dx != 0 || dy != 0)) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) rc = w_clearOutputFrame(state, output, dx, dy);
  }
  return IP_HAND_OVER(state, rc, output, created, out);
}

constexpr uint32_t kOne = kPixrOneChannel;
constexpr uint32_t kOneOrThree = kPixrOneChannel | kPixrThreeChannels;

}  // namespace

uint32_t w_applyLut(IPWState* state, pixr* src, const uint8_t* table, pixr** out) {
  if (src == nullptr || table == nullptr || out == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, wp_checkPixr(state, src, kPixrByteOrder0, kPixrDepth4 | kPixrDepth8, kOneOrThree,
                              kPixrFramed));
  int32_t depth = 0;
  IP_CALL(state, w_getPixrDepth(state, src, &depth));
  return convertImage(
      state, src, out, kPixrDepth4 | kPixrDepth8, kOneOrThree, OutputKind::kLikeSource, 0,
      [&](const uint8_t* s, int32_t fw, int32_t fh, int32_t sb, uint8_t* d, int32_t db) {
        return depth == 4 ? i_map4bppLut(state, s, fw, fh, sb, d, db, table)
                          : i_map8bppLut(state, s, fw, fh, sb, d, db, table);
      });
}

uint32_t w_convert8To4bpp(IPWState* state, pixr* src, pixr** out) {
  return convertImage(state, src, out, kPixrDepth8, kOneOrThree, OutputKind::kMulti, 4,
                      [&](const uint8_t* s, int32_t fw, int32_t fh, int32_t sb, uint8_t* d,
                          int32_t db) { return i_convert8To4bpp(state, s, fw, fh, sb, d, db); });
}

uint32_t w_convert4To8bpp(IPWState* state, pixr* src, pixr** out) {
  return convertImage(
      state, src, out, kPixrDepth4, kOne, OutputKind::kSingle, 8,
      [&](const uint8_t* s, int32_t fw, int32_t fh, int32_t sb, uint8_t* d, int32_t db) {
        return i_convert4To8bpp(state, s, fw, fh, sb, d, db, nullptr);
      });
}

uint32_t w_convert1To8bpp(IPWState* state, pixr* src, int32_t invert, pixr** out) {
  return convertImage(
      state, src, out, kPixrDepth1, kOne, OutputKind::kSingle, 8,
      [&](const uint8_t* s, int32_t fw, int32_t fh, int32_t sb, uint8_t* d, int32_t db) {
        return i_expand1To8bpp(state, s, fw, fh, sb, d, db, invert);
      });
}

uint32_t w_convert1To4bpp(IPWState* state, pixr* src, int32_t invert, pixr** out) {
  return convertImage(
      state, src, out, kPixrDepth1, kOne, OutputKind::kSingle, 4,
      [&](const uint8_t* s, int32_t fw, int32_t fh, int32_t sb, uint8_t* d, int32_t db) {
        return i_expand1To4bpp(state, s, fw, fh, sb, d, db, invert);
      });
}

uint32_t w_convert1To16bpp(IPWState* state, pixr* src, int32_t invert, pixr** out) {
  return convertImage(
      state, src, out, kPixrDepth1, kOne, OutputKind::kSingle, 16,
      [&](const uint8_t* s, int32_t fw, int32_t fh, int32_t sb, uint8_t* d, int32_t db) {
        return i_expand1To16bpp(state, s, fw, fh, sb, d, db, invert);
      });
}

uint32_t w_convert1To8bppByValues(IPWState* state, pixr* src, int32_t value0, int32_t value1,
                                  pixr** out) {
  return convertImage(
      state, src, out, kPixrDepth1, kOne, OutputKind::kSingle, 8,
      [&](const uint8_t* s, int32_t fw, int32_t fh, int32_t sb, uint8_t* d, int32_t db) {
        return i_expand1To8bppValues(state, s, fw, fh, sb, d, db, static_cast<uint8_t>(value0),
                                     static_cast<uint8_t>(value1));
      });
}
