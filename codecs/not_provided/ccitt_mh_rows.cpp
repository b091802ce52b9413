// ccitt_mh_rows.cpp: the strip decoder of byte-aligned modified Huffman rows (TIFF compression 2),
// which this system does not provide.  It answers kIpNotImplemented and does nothing else, so
// such a strip is refused as not supported by the document readers.
//
//   i_decompressRowsMH

#include "codecs/not_provided/not_provided.h"

uint32_t i_decompressRowsMH(IPWState*, CCITTDecodeState*, uint8_t*, int32_t, uint32_t, uint32_t,
                            uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t,
                            uint32_t*, uint32_t*, uint32_t*, uint32_t*) {
  return kIpNotImplemented;
}
