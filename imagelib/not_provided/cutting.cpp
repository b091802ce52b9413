// cutting.cpp: in-place cutting, cropping and the document bounding box, which this system does
// not provide.  Each answers kIpNotImplemented and does nothing else; the image is untouched.
//
//   w_cutRectIP, w_crop5, w_cropPhoto, w_cropAndRotate, w_documentBoundingBox, w_scale

#include "imagelib/not_provided/not_provided.h"

uint32_t w_cutRectIP(IPWState* state, int32_t x, int32_t y, int32_t width, int32_t height,
                     pixr* image) {
  return kIpNotImplemented;
}

uint32_t w_crop5(IPWState* state) {
  return kIpNotImplemented;
}

uint32_t w_cropPhoto(IPWState* state) {
  return kIpNotImplemented;
}

uint32_t w_cropAndRotate(IPWState* state) {
  return kIpNotImplemented;
}

uint32_t w_documentBoundingBox(IPWState* state) {
  return kIpNotImplemented;
}

uint32_t w_scale(IPWState* state) {
  return kIpNotImplemented;
}
