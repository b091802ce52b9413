// logic_ops.cpp: whole-image logic operations over the validating raster operation.
//
//   w_logicOp
//
// Destination = destination op source over the common size of the two images, from (0, 0):
// 1 OR, 2 AND, 3 XOR, 4 destination AND NOT source, 5 copy (the destination's rest beyond the
// source's size cleared), 6 NOT source.

#include <algorithm>

#include "imagelib/pixr.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("logicops");

constexpr uint32_t kLogicDepths = kPixrDepth1 | kPixrDepth2 | kPixrDepth4 | kPixrDepth8;

}  // namespace

uint32_t w_logicOp(IPWState* state, pixr* src, uint32_t logicOp, pixr* dst) {
  if (src == nullptr || dst == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state,
          wp_checkPixr(state, src, kPixrByteOrder0, kLogicDepths, kPixrAnyChannels, kPixrFramed));
  IP_CALL(state,
          wp_checkPixr(state, dst, kPixrByteOrder0, kLogicDepths, kPixrAnyChannels, kPixrFramed));
  int32_t sd = 0, dd = 0, sw = 0, dw = 0, sh = 0, dh = 0, sn = 0, dn = 0;
  IP_CALL(state, w_getPixrDepth(state, src, &sd));
  IP_CALL(state, w_getPixrDepth(state, dst, &dd));
  IP_CALL(state, w_getPixrWidth(state, src, &sw));
  IP_CALL(state, w_getPixrWidth(state, dst, &dw));
  IP_CALL(state, w_getPixrHeight(state, src, &sh));
  IP_CALL(state, w_getPixrHeight(state, dst, &dh));
  if (sd != dd) IP_FAIL(state, kIpDimensionsDiffer);
  IP_CALL(state, w_getPixrChannelCount(state, src, &sn));
  IP_CALL(state, w_getPixrChannelCount(state, dst, &dn));
  if (sn != dn) IP_FAIL(state, kIpChannelsDiffer);
  const int32_t w = std::min(sw, dw), h = std::min(sh, dh);
  uint32_t op = 0;
  switch (logicOp) {
    case 1:
      op = kRopOr;
      break;
    case 2:
      op = kRopAnd;
      break;
    case 3:
      op = kRopXor;
      break;
    case 4:
      op = kRopNotSrcAndDst;
      break;
    case 5:
      op = kRopSrc;
      break;
    case 6:
      op = kRopNotSrc;
      break;
    default:
      IP_FAIL(state, kIpBadParam);
  }
  if (logicOp == 5) {
    if (w < dw) IP_CALL(state, w_rasterop(state, 0, 0, nullptr, kRopClear, w, 0, dw - w, dh, dst));
    if (h < dh) IP_CALL(state, w_rasterop(state, 0, 0, nullptr, kRopClear, 0, h, dw, dh - h, dst));
  }
  IP_CALL(state, w_rasterop(state, 0, 0, src, op, 0, 0, w, h, dst));
  return kIpOk;
}
