// tfx_tokens.cpp: token and JBIG2 strips of TIFF and TIFF-FX files, which the document layer does
// not decode (the reader fetches a JBIG2 layer's segments and decodes them itself).  The strip
// dispatch hands codes 64, 128 and 1024 to wp_TfxDetokenizeImage; both functions answer
// kIoNotSupported and do nothing else.
//
//   wp_TfxDetokenizeImage, wp_TfxReadTokenDictionary

#include "doclayer/not_provided/not_provided.h"

uint32_t wp_TfxDetokenizeImage(IPWState*, TfxImage*, const uint8_t*, uint32_t, pixr*, uint32_t,
                               uint32_t) {
  return kIoNotSupported;
}

uint32_t wp_TfxReadTokenDictionary(TfxDoc*, uint32_t) {
  return kIoNotSupported;
}
