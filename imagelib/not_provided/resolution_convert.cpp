// resolution_convert.cpp: resolution conversion by fixed ratios, ladder rescaling, grey depth
// conversion and the run finder of the mask-driven rescaling.  This system does not provide them:
// each answers kIpNotImplemented and does nothing else.
//
//   w_resConv, w_resConvBand, w_resConvAndBinarize, w_scaleDownBy2, w_rescaleOnLadder,
//   w_isOnRescaleLadder, w_getLadderValue, w_depthConvertGray, i_findAllRunsInLineArray

#include "imagelib/not_provided/not_provided.h"

uint32_t w_resConv(IPWState* state, pixr* src, int32_t fromResolution, int32_t toResolution,
                   pixr** out) {
  return kIpNotImplemented;
}

uint32_t w_resConvBand(IPWState* state, pixr* src, int32_t fromResolution, int32_t toResolution,
                       int32_t firstRow, int32_t rowCount, pixr** out) {
  return kIpNotImplemented;
}

uint32_t w_resConvAndBinarize(IPWState* state, pixr* src, int32_t fromResolution,
                              int32_t toResolution, pixr** out) {
  return kIpNotImplemented;
}

uint32_t w_scaleDownBy2(IPWState* state, pixr* src, pixr** out) {
  return kIpNotImplemented;
}

uint32_t w_rescaleOnLadder(IPWState* state, pixr* src, int32_t step, pixr** out) {
  return kIpNotImplemented;
}

uint32_t w_isOnRescaleLadder(IPWState* state, int32_t numerator, int32_t denominator,
                             int32_t* onLadder) {
  return kIpNotImplemented;
}

uint32_t w_getLadderValue(IPWState* state, int32_t index, int32_t* numerator,
                          int32_t* denominator) {
  return kIpNotImplemented;
}

uint32_t w_depthConvertGray(IPWState* state, pixr* src, int32_t depth, pixr** out) {
  return kIpNotImplemented;
}

uint32_t i_findAllRunsInLineArray(IPWState* state, const uint8_t* line, int32_t width,
                                  int32_t* runs, int32_t maxRuns, int32_t* runCount) {
  return kIpNotImplemented;
}
