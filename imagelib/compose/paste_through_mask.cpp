// paste_through_mask.cpp: one image pasted into another through a 1-bit mask.
//
//   w_pasteThroughMask
//
// Where the mask rectangle holds 1 the source rectangle shows in the destination rectangle;
// elsewhere the destination stays.  destination piece = (destination AND NOT mask) OR (source
// AND mask), each AND through the grey-and-mask operation (op 28 paints black).
//
// Notes:
//  1. The source and the mask are only read: both are copied into work pieces of the
//     rectangle's size, which are masked and inverted instead of the caller's images, on
//     success and on failure alike.  The destination is worked on in place when the rectangle
//     is the whole image, else through a piece copied back at the end.
//  2. Source and destination of different depths need a depth conversion of the source
//     (w_depthConvertGray), which this system does not provide: 6.

#include "imagelib/not_provided/not_provided.h"
#include "imagelib/pixr.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("appsutil");

constexpr int32_t kFrame = 32;
constexpr uint32_t kPaintBlack = 28;

}  // namespace

uint32_t w_pasteThroughMask(IPWState* state, int32_t sx, int32_t sy, pixr* source, int32_t mx,
                            int32_t my, pixr* mask, int32_t dx, int32_t dy, int32_t width,
                            int32_t height, pixr* destination) {
  constexpr uint32_t kDepths = kPixrDepth4 | kPixrDepth8;
  constexpr uint32_t kChannels = kPixrOneChannel | kPixrThreeChannels;
  IP_CALL(state,
          wp_checkPixr(state, destination, kPixrByteOrder0, kDepths, kChannels, kPixrFramed));
  IP_CALL(state, wp_checkPixr(state, source, kPixrByteOrder0, kDepths, kChannels, kPixrFramed));
  IP_CALL(state,
          wp_checkPixr(state, mask, kPixrByteOrder0, kPixrDepth1, kPixrOneChannel, kPixrFramed));
  PixrGeometry d{};
  IP_CALL(state, wp_readPixrGeometry(state, destination, &d));
  int32_t sourceDepth = 0, sourceChannels = 0;
  IP_CALL(state, w_getPixrDepth(state, source, &sourceDepth));
  IP_CALL(state, w_getPixrChannelCount(state, source, &sourceChannels));
  if (sourceChannels != d.channels) IP_FAIL(state, kIpChannelsDiffer);
  if (width < 1 || height < 1) return kIpOk;

  const bool wholeDestination = dx == 0 && dy == 0 && width == d.width && height == d.height;
  pixr* destPiece = wholeDestination ? destination : nullptr;
  pixr* sourcePiece = nullptr;
  pixr* maskPiece = nullptr;
  uint32_t rc = kIpOk;
  // The work pieces.
  if (!wholeDestination) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) {
      rc = w_createMultiPixrNoInit(state, width, height, d.depth, d.xRes, d.yRes, kFrame,
                                   d.channels, d.colorSpace, d.colormap, &destPiece);
    }
    if (rc == kIpOk)
      rc = w_rasterop(state, dx, dy, destination, kRopSrc, 0, 0, width, height, destPiece);
  }
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) {
    rc = w_createMultiPixr(state, width, height, sourceDepth, d.xRes, d.yRes, kFrame, d.channels,
                           d.colorSpace, d.colormap, &sourcePiece);
  }
  if (rc == kIpOk) {
    rc = w_rasterop(state, sx, sy, source, kRopSrc, 0, 0, width, height, sourcePiece);
  }
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_createPixr(state, width, height, 1, d.xRes, d.yRes, kFrame, &maskPiece);
  if (rc == kIpOk) rc = w_rasterop(state, mx, my, mask, kRopSrc, 0, 0, width, height, maskPiece);

  // Destination AND NOT mask, source AND mask.
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_grayBinaryOpChannels(state, destPiece, maskPiece, kPaintBlack, destPiece);
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_invertPixr(state, maskPiece, &maskPiece);
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) {
    rc = w_grayBinaryOpChannels(state, sourcePiece, maskPiece, kPaintBlack, sourcePiece);
  }
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) {
    if (sourceDepth == d.depth) {
      rc = w_logicOp(state, sourcePiece, 1, destPiece);
    } else {
      pixr* converted = nullptr;
      rc = w_depthConvertGray(state, sourcePiece, d.depth, &converted);
      if (rc == kIpOk) rc = ip_yieldCheck(state);
      if (rc == kIpOk) rc = w_logicOp(state, converted, 1, destPiece);
      if (converted != nullptr) w_destroyPixr(state, &converted);
    }
  }
  if (rc == kIpOk && !wholeDestination) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) {
      rc = w_rasterop(state, 0, 0, destPiece, kRopSrc, dx, dy, width, height, destination);
    }
  }
  if (!wholeDestination && destPiece != nullptr) w_destroyPixr(state, &destPiece);
  if (sourcePiece != nullptr) w_destroyPixr(state, &sourcePiece);
  if (maskPiece != nullptr) w_destroyPixr(state, &maskPiece);
  if (rc != kIpOk) IP_FAIL(state, rc);
  return kIpOk;
}
