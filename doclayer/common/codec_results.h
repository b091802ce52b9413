// codec_results.h: the document layer's answer for what a layer codec answered.
//
// Each codec answers in its own numbering; the document readers hand their callers only the
// document layer's codes, so that a damaged strip reads as damaged data (23) and never as an
// unknown code that a caller can only call an internal error.
//
//   ioCcittResult, ioJpegResult
//
// Notes
//   1. Codes that mean the same in both numberings pass as they are: 0, 1 (no memory), 2 (a
//      call the codec refused: the reader's own fault) and 6 (not supported).
//   2. The CCITT decoders' corrupt code, their "more input" at the strip's last byte and a
//      T.4 strip's end-of-block are all the strip's content: 23.
//   3. The JPEG glue hands on the library's message numbers.  Its two memory messages become
//      1, its left-out pieces 6; codes that say the decoder was driven wrongly (a null pointer,
//      a destroyed record, a call in the wrong state, a read of more rows than remain) stay faults of the reader (12); every
//      other message is about the stream: 23.  A 1 from the glue is either its own allocation
//      failure or the library's refusal of an arithmetic-coded stream; it is read as the
//      former.

#ifndef MRC_DOCLAYER_COMMON_CODEC_RESULTS_H_
#define MRC_DOCLAYER_COMMON_CODEC_RESULTS_H_

#include <cstdint>

#include "codecs/ccitt/ccitt.h"
#include "codecs/jpeg/decompressor.h"
#include "doclayer/iomrc.h"
#include "imagelib/iperr.h"

inline uint32_t ioCcittResult(uint32_t code) {
  switch (code) {
    case kIpDecodeError:
    case kIpMoreInput:
    case kCCITTEndOfBlock:
      return kIoCorrupt;
    default:
      return code;
  }
}

inline uint32_t ioJpegResult(uint32_t code) {
  switch (code) {
    case kIpOk:
    case kIpNoMemory:
    case kIpBadParam:
      return code;
    case kJdxNoErrorRecord:
    case kJdxOutOfMemory:
      return kIoNoMemory;
    case kJdxNotProvided:
      return kIoNotSupported;
    case kIpNullPointer:
    case kIpNullState:
    case kJdxInvalidRecord:
    case kJdxBadState:
    case kJdxTooManyScanlines:
      return kIoInternal;
    default:
      return kIoCorrupt;
  }
}

#endif  // MRC_DOCLAYER_COMMON_CODEC_RESULTS_H_
