// ld_encoder.cpp: the LD encoder's bit output, which this system does not provide.  Its entry
// points check their pointers (ld_decode.cpp) and end here with kIpNotImplemented.
//
//   ip_flushLD, ip_writeLDEOL

#include "codecs/not_provided/not_provided.h"

uint32_t ip_flushLD(IPWState* state, LDEncodeState* encState, uint8_t* dst, uint32_t dstLen,
                    uint32_t* written) {
  return kIpNotImplemented;
}

uint32_t ip_writeLDEOL(IPWState* state, LDEncodeState* encState, uint8_t* dst, uint32_t dstLen,
                       uint32_t* written) {
  return kIpNotImplemented;
}
