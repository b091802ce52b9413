// morphology.cpp: the morphology operations and structuring-element tools this system does not
// provide: rectangle dilation, brick and parity elements made by the caller's wish, extents,
// conversion between elements and images, element types and separation, bit counting.  Each
// answers kIpNotImplemented and does nothing else.
//
//   w_rectDilate, w_makeBrickStrel, w_makeParityStrel, w_maxExtentStrel, w_strelToPixr,
//   w_pixrToStrel, w_strelType, w_strelSeparation, i_countBits

#include "imagelib/not_provided/not_provided.h"

uint32_t w_rectDilate(IPWState* state, pixr* src, int32_t width, int32_t height, pixr** out) {
  return kIpNotImplemented;
}

uint32_t w_makeBrickStrel(IPWState* state, int32_t width, int32_t height, int32_t originX,
                          int32_t originY, Strel** out) {
  return kIpNotImplemented;
}

uint32_t w_makeParityStrel(IPWState* state, int32_t width, int32_t height, Strel** out) {
  return kIpNotImplemented;
}

uint32_t w_maxExtentStrel(IPWState* state, Strel* strel, int32_t* left, int32_t* top,
                          int32_t* right, int32_t* bottom) {
  return kIpNotImplemented;
}

uint32_t w_strelToPixr(IPWState* state, Strel* strel, pixr** out) {
  return kIpNotImplemented;
}

uint32_t w_pixrToStrel(IPWState* state, pixr* src, int32_t originX, int32_t originY, Strel** out) {
  return kIpNotImplemented;
}

uint32_t w_strelType(IPWState* state, Strel* strel, uint32_t* type) {
  return kIpNotImplemented;
}

uint32_t w_strelSeparation(IPWState* state, Strel* strel, Strel** horizontal, Strel** vertical) {
  return kIpNotImplemented;
}

uint32_t i_countBits(IPWState* state, const uint8_t* data, int32_t framedWidth,
                     int32_t framedHeight, int32_t bytesPerLine, uint32_t* count) {
  return kIpNotImplemented;
}
