// grey_mask_ops.cpp: an image of 1, 2, 4 or 8 bits combined with a 1-bit mask.
//
// The mask is read as a bilevel picture (1 black, 0 white) drawn in the image's own pixels:
// op 28 paints the mask's black pixels black into the image, op 16 keeps the image only under
// the mask's black pixels and whitens it elsewhere.  Beside the two-image form there is a
// channel-by-channel form, an in-place painting of a mask into a band of an 8-bit image, and a
// grey label image built from a list of masks.
//
//   w_grayBinaryOp, w_grayBinaryOpChannels, w_grayBinaryPaintBand,
//   w_grayBinaryPaintBandChannels, w_grayFromMasks, w_thresholdLevels, i_grayBinaryOp,
//   i_grayBinaryOpSmall, i_grayBinaryOp8, ip_grayBinaryOrRow2bpp, ip_grayBinaryAndRow2bpp,
//   ip_grayBinaryOrRow4bpp, ip_grayBinaryAndRow4bpp, ip_grayBinaryOrRow8bpp,
//   ip_grayBinaryAndRow8bpp
//
// Notes:
//  1. At depth d each mask bit becomes d bits through the replication table of factor d
//     (depth 1); op 28 is image AND NOT expanded mask, op 16 image OR NOT expanded mask.  At
//     depth 1 the output is the image's framed area with the mask ORed (28) or ANDed (16) in.
//  2. The work is bounded by the smaller of the image's and the output's framed sizes, so an
//     output reused up to 32 pixels smaller is never written past its rows; the mask may be up
//     to 32 pixels smaller than the image, and is then read into its frame.
//  3. Rows are written in whole words up to the word of the last pixel, the bits past it
//     cleared.
//  4. The painted band must lie inside the image and the mask be at least as wide as the image
//     (else 113); the label image with no masks has no size to take, so it needs an output.
//  5. The row functions take the row's image bytes and cover the 32-bit words that hold them:
//     the Or rows serve op 16, the And rows op 28.  Mask byte k of a row lies at k ^ 3.

#include <algorithm>
#include <cstring>

#include "imagelib/not_provided/not_provided.h"
#include "imagelib/pixr.h"
#include "imagelib/wordio.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("grbinop");

constexpr int32_t kFrame = 32;
constexpr uint32_t kGreyMaskDepths = kPixrDepth1 | kPixrDepth2 | kPixrDepth4 | kPixrDepth8;
constexpr uint32_t kPaintBlack = 28;
constexpr uint32_t kKeepUnderMask = 16;

inline uint32_t checkMask(IPWState* state, pixr* mask) {
  return wp_checkPixr(state, mask, kPixrByteOrder0, kPixrDepth1, kPixrOneChannel, kPixrFramed);
}

// Rows of width pixels at depth 2, 4 or 8, each pointer at its first image pixel; out may be
// the image itself.
uint32_t maskRows(IPWState* state, const uint8_t* image, int32_t imageBpl, const uint8_t* mask,
                  int32_t maskBpl, uint8_t* out, int32_t outBpl, int32_t width, int32_t rows,
                  int32_t depth, uint32_t op) {
  if (width < 1 || rows < 1) return kIpOk;
  void* table = nullptr;
  const uint32_t rc = depth == 2   ? i_makeReplTable2(state, 1, &table)
                      : depth == 4 ? i_makeReplTable4(state, 1, &table)
                                   : i_makeReplTable8(state, 1, &table);
  if (rc != kIpOk) return rc;
  using RowFn = void (*)(const uint8_t*, const uint8_t*, uint8_t*, int32_t, const void*);
  const bool keep = op == kKeepUnderMask;
  const RowFn row = depth == 2   ? (keep ? ip_grayBinaryOrRow2bpp : ip_grayBinaryAndRow2bpp)
                    : depth == 4 ? (keep ? ip_grayBinaryOrRow4bpp : ip_grayBinaryAndRow4bpp)
                                 : (keep ? ip_grayBinaryOrRow8bpp : ip_grayBinaryAndRow8bpp);
  const auto rowBytes = static_cast<int32_t>((int64_t{width} * depth + 7) / 8);
  for (int32_t y = 0; y < rows; ++y) {
    row(image + int64_t{y} * imageBpl, mask + int64_t{y} * maskBpl, out + int64_t{y} * outBpl,
        rowBytes, table);
  }
  ip_freeHeader(state, table);
  return i_maskLineEnds(state, out, width, rows, outBpl, depth);
}

// One row at depth 2, 4 or 8: every word of the row combined with its expanded mask word.
template <int32_t kDepth, bool kOr>
void maskRow(const uint8_t* image, const uint8_t* mask, uint8_t* out, int32_t rowBytes,
             const void* table) {
  const int64_t words = (int64_t{rowBytes} + 3) / 4;
  for (int64_t w = 0; w < words; ++w) {
    uint32_t e;
    if constexpr (kDepth == 2) {
      const auto* t = static_cast<const uint16_t*>(table);
      e = (uint32_t{t[mask[(2 * w) ^ 3]]} << 16) | t[mask[(2 * w + 1) ^ 3]];
    } else if constexpr (kDepth == 4) {
      e = static_cast<const uint32_t*>(table)[mask[w ^ 3]];
    } else {
      // The high-nibble word of a mask byte at 256 + byte, the low-nibble word at byte.
      const auto* t = static_cast<const uint32_t*>(table);
      const uint32_t b = mask[(w / 2) ^ 3];
      e = (w & 1) == 0 ? t[256 + b] : t[b];
    }
    const uint32_t v = load32(image + 4 * w);
    store32(out + 4 * w, kOr ? (v | ~e) : (v & ~e));
  }
}

inline int64_t firstPixelOffset(int32_t bytesPerLine, int32_t depth) {
  return int64_t{kFrame} * bytesPerLine + kFrame * depth / 8;
}

}  // namespace

void ip_grayBinaryOrRow2bpp(const uint8_t* image, const uint8_t* mask, uint8_t* out,
                            int32_t rowBytes, const void* table) {
  maskRow<2, true>(image, mask, out, rowBytes, table);
}
void ip_grayBinaryAndRow2bpp(const uint8_t* image, const uint8_t* mask, uint8_t* out,
                             int32_t rowBytes, const void* table) {
  maskRow<2, false>(image, mask, out, rowBytes, table);
}
void ip_grayBinaryOrRow4bpp(const uint8_t* image, const uint8_t* mask, uint8_t* out,
                            int32_t rowBytes, const void* table) {
  maskRow<4, true>(image, mask, out, rowBytes, table);
}
void ip_grayBinaryAndRow4bpp(const uint8_t* image, const uint8_t* mask, uint8_t* out,
                             int32_t rowBytes, const void* table) {
  maskRow<4, false>(image, mask, out, rowBytes, table);
}
void ip_grayBinaryOrRow8bpp(const uint8_t* image, const uint8_t* mask, uint8_t* out,
                            int32_t rowBytes, const void* table) {
  maskRow<8, true>(image, mask, out, rowBytes, table);
}
void ip_grayBinaryAndRow8bpp(const uint8_t* image, const uint8_t* mask, uint8_t* out,
                             int32_t rowBytes, const void* table) {
  maskRow<8, false>(image, mask, out, rowBytes, table);
}

uint32_t i_grayBinaryOp(IPWState* state, const uint8_t* imageData, int32_t framedWidth,
                        int32_t framedHeight, int32_t imageBytesPerLine, int32_t depth,
                        const uint8_t* maskData, int32_t maskBytesPerLine, uint32_t op,
                        uint8_t* outData, int32_t outBytesPerLine) {
  const int32_t width = framedWidth - 2 * kFrame, height = framedHeight - 2 * kFrame;
  if (depth == 1) {
    if (outData != imageData) {
      i_rasterop(state, outData, framedWidth, framedHeight, 0, 0, 0, 0, framedWidth, framedHeight,
                 1, outBytesPerLine, kRopSrc | kRopNoClip, imageData, framedWidth, framedHeight, 0,
                 0, 0, 0, 1, imageBytesPerLine);
    }
    i_rasterop(state, outData, framedWidth, framedHeight, kFrame, kFrame, 0, 0, width, height, 1,
               outBytesPerLine, op | kRopNoClip, maskData, framedWidth, framedHeight, 0, 0, kFrame,
               kFrame, 1, maskBytesPerLine);
    return kIpOk;
  }
  if (depth != 2 && depth != 4 && depth != 8) return kIpBadParam;
  return maskRows(state, imageData + firstPixelOffset(imageBytesPerLine, depth), imageBytesPerLine,
                  maskData + firstPixelOffset(maskBytesPerLine, 1), maskBytesPerLine,
                  outData + firstPixelOffset(outBytesPerLine, depth), outBytesPerLine, width,
                  height, depth, op);
}

uint32_t i_grayBinaryOpSmall(IPWState* state, uint8_t* imageData, int32_t framedWidth,
                             int32_t framedHeight, int32_t bytesPerLine, int32_t depth,
                             const uint8_t* maskData, int32_t maskBytesPerLine, uint32_t op) {
  return i_grayBinaryOp(state, imageData, framedWidth, framedHeight, bytesPerLine, depth, maskData,
                        maskBytesPerLine, op, imageData, bytesPerLine);
}

uint32_t i_grayBinaryOp8(IPWState* state, const uint8_t* imageRow, int32_t width, int32_t rows,
                         int32_t imageBytesPerLine, int32_t depth, const uint8_t* maskRow,
                         int32_t maskBytesPerLine, uint8_t* outRow, int32_t outBytesPerLine) {
  if (depth != 8) return kIpBadParam;
  return maskRows(state, imageRow, imageBytesPerLine, maskRow, maskBytesPerLine, outRow,
                  outBytesPerLine, width, rows, 8, kPaintBlack);
}

uint32_t w_grayBinaryOp(IPWState* state, pixr* image, pixr* mask, uint32_t op, pixr** out) {
  if (image == nullptr || mask == nullptr || out == nullptr) IP_FAIL(state, kIpNullPointer);
  if (op != kPaintBlack && op != kKeepUnderMask) IP_FAIL(state, kIpBadParam);
  IP_CALL(state, wp_checkPixr(state, image, kPixrByteOrder0, kGreyMaskDepths, kPixrOneChannel,
                              kPixrFramed));
  IP_CALL(state, checkMask(state, mask));
  int32_t w = 0, h = 0;
  uint32_t xRes = 0, yRes = 0;
  IP_CALL(state, w_getPixrWidth(state, image, &w));
  IP_CALL(state, w_getPixrHeight(state, image, &h));
  IP_CALL(state, w_getPixrResolution(state, image, &xRes, &yRes));
  int32_t mdx = 0, mdy = 0;
  IP_YIELD(state);
  const uint32_t match = w_checkPixrReuse(state, w, h, 1, xRes, yRes, kFrame, 1, kPixrColorSingle,
                                          nullptr, mask, &mdx, &mdy);
  if (match == kIpBadDimensions) IP_FAIL(state, kIpDimensionsDiffer);
  if (match != kIpOk) IP_FAIL(state, match);

  pixr* output = *out;
  int32_t dx = 0, dy = 0, created = 0;
  IP_CALL(state, w_createPixrLikeOrReuse(state, image, &output, &dx, &dy, &created));
  int32_t ifw = 0, ifh = 0, ofw = 0, ofh = 0, ibpl = 0, mbpl = 0, obpl = 0, depth = 0;
  uint8_t *idata = nullptr, *mdata = nullptr, *odata = nullptr;
  uint32_t rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_getPixrFramedWidth(state, image, &ifw);
  if (rc == kIpOk) rc = w_getPixrFramedHeight(state, image, &ifh);
  if (rc == kIpOk) rc = w_getPixrFramedWidth(state, output, &ofw);
  if (rc == kIpOk) rc = w_getPixrFramedHeight(state, output, &ofh);
  if (rc == kIpOk) rc = w_getPixrData(state, image, &idata);
  if (rc == kIpOk) rc = w_getPixrData(state, mask, &mdata);
  if (rc == kIpOk) rc = w_getPixrData(state, output, &odata);
  if (rc == kIpOk) rc = w_getPixrBytesPerLine(state, image, &ibpl);
  if (rc == kIpOk) rc = w_getPixrBytesPerLine(state, mask, &mbpl);
  if (rc == kIpOk) rc = w_getPixrBytesPerLine(state, output, &obpl);
  if (rc == kIpOk) rc = w_getPixrDepth(state, image, &depth);
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) {
    rc = i_grayBinaryOp(state, idata, std::min(ifw, ofw), std::min(ifh, ofh), ibpl, depth, mdata,
                        mbpl, op, odata, obpl);
  }
  if (rc == kIpOk && (dx != 0 || dy != 0)) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) rc = w_clearOutputFrame(state, output, dx, dy);
  }
  return IP_HAND_OVER(state, rc, output, created, out);
}

uint32_t w_grayBinaryOpChannels(IPWState* state, pixr* image, pixr* mask, uint32_t op, pixr* out) {
  if (image == nullptr || mask == nullptr || out == nullptr) IP_FAIL(state, kIpNullPointer);
  int32_t n = 0;
  IP_CALL(state, w_getPixrChannelCount(state, image, &n));
  for (int32_t c = 0; c < n; ++c) {
    pixr* ic = nullptr;
    pixr* oc = nullptr;
    IP_CALL(state, w_getPixrChannel(state, image, c, &ic));
    IP_CALL(state, w_getPixrChannel(state, out, c, &oc));
    IP_CALL(state, w_grayBinaryOp(state, ic, mask, op, &oc));
  }
  return kIpOk;
}

uint32_t w_grayBinaryPaintBand(IPWState* state, pixr* image, int32_t firstRow, pixr* mask) {
  if (image == nullptr || mask == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state,
          wp_checkPixr(state, image, kPixrByteOrder0, kPixrDepth8, kPixrOneChannel, kPixrFramed));
  IP_CALL(state, checkMask(state, mask));
  int32_t w = 0, h = 0, mw = 0, mh = 0, bpl = 0, mbpl = 0, depth = 0;
  uint8_t *first = nullptr, *mfirst = nullptr;
  IP_CALL(state, w_getPixrWidth(state, image, &w));
  IP_CALL(state, w_getPixrHeight(state, image, &h));
  IP_CALL(state, w_getPixrImageStart(state, image, &first));
  IP_CALL(state, w_getPixrWidth(state, mask, &mw));
  IP_CALL(state, w_getPixrHeight(state, mask, &mh));
  IP_CALL(state, w_getPixrImageStart(state, mask, &mfirst));
  IP_CALL(state, w_getPixrBytesPerLine(state, image, &bpl));
  IP_CALL(state, w_getPixrBytesPerLine(state, mask, &mbpl));
  IP_CALL(state, w_getPixrDepth(state, image, &depth));
  if (firstRow < 0) IP_FAIL(state, kIpBadParam);
  if (int64_t{firstRow} + mh > h || mw < w) IP_FAIL(state, kIpDimensionsDiffer);
  uint8_t* row = first + int64_t{firstRow} * bpl;
  IP_CALL(state, i_grayBinaryOp8(state, row, w, mh, bpl, depth, mfirst, mbpl, row, bpl));
  return kIpOk;
}

uint32_t w_grayBinaryPaintBandChannels(IPWState* state, pixr* image, int32_t firstRow, pixr* mask) {
  if (image == nullptr) IP_FAIL(state, kIpNullPointer);
  int32_t n = 0;
  IP_CALL(state, w_getPixrChannelCount(state, image, &n));
  for (int32_t c = 0; c < n; ++c) {
    pixr* ic = nullptr;
    IP_CALL(state, w_getPixrChannel(state, image, c, &ic));
    IP_CALL(state, w_grayBinaryPaintBand(state, ic, firstRow, mask));
  }
  return kIpOk;
}

uint32_t w_grayFromMasks(IPWState* state, pixr** masks, const uint8_t* values, uint8_t finalValue,
                         int32_t count, pixr** out) {
  if (out == nullptr) IP_FAIL(state, kIpNullPointer);
  if (count > 0 && (masks == nullptr || values == nullptr)) IP_FAIL(state, kIpNullPointer);
  pixr* output = *out;
  int32_t created = 0;
  if (output == nullptr) {
    if (count < 1) IP_FAIL(state, kIpBadParam);
    int32_t w = 0, h = 0;
    uint32_t xRes = 0, yRes = 0;
    IP_CALL(state, w_getPixrWidth(state, masks[0], &w));
    IP_CALL(state, w_getPixrHeight(state, masks[0], &h));
    IP_CALL(state, w_getPixrResolution(state, masks[0], &xRes, &yRes));
    IP_CALL(state, w_createPixr(state, w, h, 8, xRes, yRes, kFrame, &output));
    created = 1;
  }
  uint8_t table[256];
  for (int32_t i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
  table[0] = 255;
  uint32_t rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_applyLut(state, output, table, &output);
  for (int32_t i = 0; i < count && rc == kIpOk; ++i) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) rc = w_grayBinaryOp(state, output, masks[i], kPaintBlack, &output);
    table[0] = values[i];
    if (rc == kIpOk) rc = ip_yieldCheck(state);
    if (rc == kIpOk) rc = w_applyLut(state, output, table, &output);
  }
  table[0] = finalValue;
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_applyLut(state, output, table, &output);
  return IP_HAND_OVER(state, rc, output, created, out);
}

uint32_t w_thresholdLevels(IPWState* state, pixr* image, int32_t count, const uint8_t* levels,
                           pixr** outs) {
  for (int32_t i = 0; i < count; ++i) {
    if (levels == nullptr || outs == nullptr) IP_FAIL(state, kIpNullPointer);
    IP_CALL(state, w_threshold(state, image, levels[i], levels[i], 1000, &outs[i]));
  }
  return kIpOk;
}
