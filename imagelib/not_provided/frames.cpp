// frames.cpp: adding and removing frames and borders of an image, which this system does not
// provide: a frame is chosen when a record is created.  Each answers kIpNotImplemented and does
// nothing else.
//
//   w_addFrame, w_removeFrame, w_addBorder

#include "imagelib/not_provided/not_provided.h"

uint32_t w_addFrame(IPWState* state, pixr* src, pixr** out) {
  return kIpNotImplemented;
}

uint32_t w_removeFrame(IPWState* state, pixr* src, pixr** out) {
  return kIpNotImplemented;
}

uint32_t w_addBorder(IPWState* state, pixr* src, int32_t border, pixr** out) {
  return kIpNotImplemented;
}
