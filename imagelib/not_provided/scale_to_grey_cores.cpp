// scale_to_grey_cores.cpp: the cores and table builders of the fixed-factor scale-to-grey (1-bit to
// 4-bit grey by 1.5, 2, 4 and 8).  They are not provided: each answers kIpNotImplemented and does
// nothing else.
//
//   i_scaleToGray4bpp1_5x, i_scaleToGray4bpp2x, i_scaleToGray4bpp4x, i_scaleToGray4bpp8x,
//   i_getSizeOfScaleToGray4bpp1_5xTab, i_getSizeOfScaleToGray4bpp2xTab,
//   i_getSizeOfScaleToGray4bpp4xTab, i_getSizeOfScaleToGray4bpp8xTab,
//   i_fillScaleToGray4bpp1_5xTab, i_fillScaleToGray4bpp2xTab, i_fillScaleToGray4bpp4xTab,
//   i_fillScaleToGray4bpp8xTab

#include "imagelib/not_provided/not_provided.h"

// Neither dstData nor table is accessed, so after this status the destination still holds whatever
// the caller had put there. Sizes and row lengths are not checked: zero or negative values get the
// same answer as valid ones.
uint32_t i_scaleToGray4bpp1_5x(IPWState* state, const uint8_t* srcData, int32_t srcFramedWidth,
                               int32_t srcFramedHeight, int32_t srcBytesPerLine, uint8_t* dstData,
                               int32_t dstFramedWidth, int32_t dstFramedHeight,
                               int32_t dstBytesPerLine, const uint8_t* table) {
  return kIpNotImplemented;
}

uint32_t i_scaleToGray4bpp2x(IPWState* state, const uint8_t* srcData, int32_t srcFramedWidth,
                             int32_t srcFramedHeight, int32_t srcBytesPerLine, uint8_t* dstData,
                             int32_t dstFramedWidth, int32_t dstFramedHeight,
                             int32_t dstBytesPerLine, const uint8_t* table) {
  return kIpNotImplemented;
}

// The four cores share one parameter list, so a caller can pick one by factor code alone. The
// codes are ten times the factor: 40 belongs to this core, 15 to i_scaleToGray4bpp1_5x.
uint32_t i_scaleToGray4bpp4x(IPWState* state, const uint8_t* srcData, int32_t srcFramedWidth,
                             int32_t srcFramedHeight, int32_t srcBytesPerLine, uint8_t* dstData,
                             int32_t dstFramedWidth, int32_t dstFramedHeight,
                             int32_t dstBytesPerLine, const uint8_t* table) {
  return kIpNotImplemented;
}

uint32_t i_scaleToGray4bpp8x(IPWState* state, const uint8_t* srcData, int32_t srcFramedWidth,
                             int32_t srcFramedHeight, int32_t srcBytesPerLine, uint8_t* dstData,
                             int32_t dstFramedWidth, int32_t dstFramedHeight,
                             int32_t dstBytesPerLine, const uint8_t* table) {
  return kIpNotImplemented;
}

// Nothing is stored in *size. The caller has to test the status before it allocates, because a
// variable it did not initialise is still indeterminate after the call.
uint32_t i_getSizeOfScaleToGray4bpp1_5xTab(IPWState* state, uint32_t* size) {
  return kIpNotImplemented;
}

uint32_t i_getSizeOfScaleToGray4bpp2xTab(IPWState* state, uint32_t* size) {
  return kIpNotImplemented;
}

uint32_t i_getSizeOfScaleToGray4bpp4xTab(IPWState* state, uint32_t* size) {
  return kIpNotImplemented;
}

uint32_t i_getSizeOfScaleToGray4bpp8xTab(IPWState* state, uint32_t* size) {
  return kIpNotImplemented;
}

// The block at table is left as it came and size is compared with nothing; the block also stays
// the caller's to free.
uint32_t i_fillScaleToGray4bpp1_5xTab(IPWState* state, uint8_t* table, uint32_t size) {
  return kIpNotImplemented;
}

uint32_t i_fillScaleToGray4bpp2xTab(IPWState* state, uint8_t* table, uint32_t size) {
  return kIpNotImplemented;
}

uint32_t i_fillScaleToGray4bpp4xTab(IPWState* state, uint8_t* table, uint32_t size) {
  return kIpNotImplemented;
}

// The status is returned without a call to wp_reportError, so a report of the failure has to come
// from the caller.
uint32_t i_fillScaleToGray4bpp8xTab(IPWState* state, uint8_t* table, uint32_t size) {
  return kIpNotImplemented;
}
