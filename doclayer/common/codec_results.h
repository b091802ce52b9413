// codec_results.h: the document layer's answer for what a layer codec answered.
//
// Each codec answers in its own numbering; the document readers hand their callers only the
// document layer's codes, so that a damaged strip reads as damaged data (kIoCorrupt) and never as
// an unknown code that a caller can only call an internal error.
//
//   ioCcittResult, ioJpegResult, ioJpegLibraryResult
//
// Notes
//   1. Codes that mean the same in both numberings pass as they are: kIoOk, kIoNoMemory,
//      kIoBadParam (a call the codec refused: the reader's own fault) and kIoNotSupported.
//   2. The CCITT decoders' corrupt code, their "more input" at the strip's last byte and a
//      T.4 strip's end-of-block are all the strip's content: kIoCorrupt.
//   3. The JPEG glue hands on the library's message numbers.  Its two memory messages become
//      kIoNoMemory, its left-out pieces kIoNotSupported; codes that say the decoder was driven
//      wrongly (a null pointer, a destroyed record, a call in the wrong state, a read of more rows
//      than remain) stay faults of the reader (kIoInternal); every other message is about the
//      stream: kIoCorrupt.  A 1 from the glue is either its own allocation failure or the library's
//      refusal of an arithmetic-coded stream; it is read as the former.
//   4. Where the glue's own code shares its number with a message the library raised
//      (jdxLibraryRaised), the message is read instead: 1 is the refusal of arithmetic coding
//      (a left-out piece), 6 "Invalid component ID" in a scan header (the stream's content).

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

// The answer for a code the library raised itself (note 4).
inline uint32_t ioJpegLibraryResult(uint32_t code) {
  switch (code) {
    case kJdxArithmetic:
      return kIoNotSupported;
    case kJdxNotProvided:
      return kIoCorrupt;
    default:
      return ioJpegResult(code);
  }
}

#endif  // MRC_DOCLAYER_COMMON_CODEC_RESULTS_H_
