// vuda_conversions.cpp: the VUDA reader's photometric conversion and its conversion of
// pixel-interleaved rows, which this system does not provide.  Each answers kIoNotSupported and
// does nothing else: a VUDA image whose values would need inverting (a bilevel image with
// PhotometricInterpretation 1, any other with 0) answers that code, its rows as stored.
//
//   w_VudConvertImage, wp_VudPcToPixr

#include "doclayer/not_provided/not_provided.h"

uint32_t w_VudConvertImage(IPWState*, pixr*, uint32_t, uint32_t) {
  return kIoNotSupported;
}

uint32_t wp_VudPcToPixr(IPWState*, pixr*) {
  return kIoNotSupported;
}
