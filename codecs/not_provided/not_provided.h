// not_provided.h: operations of the layer codecs that this system declares but does not
// provide.  Each answers kIpNotImplemented and does nothing else.
//
//   ip_flushLD, ip_writeLDEOL

#ifndef MRC_CODECS_NOT_PROVIDED_NOT_PROVIDED_H_
#define MRC_CODECS_NOT_PROVIDED_NOT_PROVIDED_H_

#include <cstdint>

#include "codecs/ld/ld.h"
#include "imagelib/ipwstate.h"

// The LD encoder's flush of its pending bits and its end-of-line code.
uint32_t ip_flushLD(IPWState* state, LDEncodeState* encState, uint8_t* dst, uint32_t dstLen,
                    uint32_t* written);
uint32_t ip_writeLDEOL(IPWState* state, LDEncodeState* encState, uint8_t* dst, uint32_t dstLen,
                       uint32_t* written);

#endif  // MRC_CODECS_NOT_PROVIDED_NOT_PROVIDED_H_
