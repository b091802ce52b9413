// strip_decoder.h: the loop both document readers drive a CCITT or LD strip decoder with.
//
//   IoCcittStripFn, IoStripRows, IoStripDecoder, ioFindStripDecoder, ioRunStripDecoder,
//   ioDecodeCcittStrip
//
// Notes
//   1. The decoder is called with the strip's bytes, then again with the bytes it left while it
//      reports neither all rows done nor its input used up.  Input used up before the last row
//      is a strip that ends before its rows, and a call that consumes nothing a strip that
//      cannot end: both are corrupt data, so a strip never loops.
//   2. A codec answer other than kIpOk goes through the reader's own mapping (`answer`): the
//      readers take the codecs' codes each in their own way.
//   3. Each reader keeps its strip decoders in one table of IoStripDecoder rows (a reader's
//      decoders take its own records); ioFindStripDecoder finds a code's row there.

#ifndef MRC_DOCLAYER_COMMON_STRIP_DECODER_H_
#define MRC_DOCLAYER_COMMON_STRIP_DECODER_H_

#include <cstddef>
#include <cstdint>

#include "codecs/ccitt/ccitt.h"
#include "doclayer/iomrc.h"
#include "imagelib/ipwstate.h"

// The CCITT strip decoders' form (T.4, T.6 and the modified Huffman entry).
using IoCcittStripFn = decltype(&i_decodeMMRStrip);

// The rows a decoder draws into: base is the first row's start less one word (the decoders
// are given a framed start, 32 pixels to the left), stride the bytes from a row to the next.
struct IoStripRows {
  uint8_t* base;
  uint32_t rowCount;
  uint32_t stride;
};

// A row of a reader's table of strip decoders.  Call is the reader's record of one strip's
// decode; decode answers the reader's code and the rows the strip yields.  A decoder that
// defines every row it is given (raw, JPEG: rows beyond the data or the stream are cleared by
// the decoder) draws into the rows as they are; for the others the rows are cleared first.
template <typename Call>
struct IoStripDecoder {
  uint32_t code;  // the internal compression code
  uint32_t (*decode)(const Call& call, uint32_t* rowsDone);
  bool definesRows;
  bool greySamples = false;  // codes of 8-bit grey samples (the VUDA reader inverts them)
};

// The row of a reader's decoder table for an internal compression code, or NULL for a code the
// reader has no decoder for.
template <typename Call, size_t N>
const IoStripDecoder<Call>* ioFindStripDecoder(const IoStripDecoder<Call> (&table)[N],
                                               uint32_t code) {
  for (const IoStripDecoder<Call>& row : table) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

// call(at, left, more, &done, &usedUp, &progress, &consumed) is one decoder pass over the
// bytes left; more is 0 on the first pass and 1 after.
template <typename Call>
uint32_t ioRunStripDecoder(const uint8_t* data, uint32_t size, Call call,
                           uint32_t (*answer)(uint32_t)) {
  const uint8_t* at = data;
  uint32_t left = size;
  for (uint32_t more = 0;; more = 1) {
    uint32_t done = 0, usedUp = 0, progress = 0, consumed = 0;
    uint32_t rc = call(at, left, more, &done, &usedUp, &progress, &consumed);
    if (rc != kIoOk) return answer(rc);
    if (consumed > left) consumed = left;
    at += consumed;
    left -= consumed;
    if (usedUp && !done) return kIoCorrupt;
    if (done || usedUp || left == 0) return kIoOk;
    if (consumed == 0) return kIoCorrupt;  // no progress: the strip cannot end
  }
}

// A CCITT strip into rows, with a decoder state made for the image's framed width.
inline uint32_t ioDecodeCcittStrip(IPWState* state, IoCcittStripFn decode, CCITTDecodeState* ds,
                                   const IoStripRows& rows, const uint8_t* data, uint32_t size,
                                   uint32_t (*answer)(uint32_t)) {
  return ioRunStripDecoder(
      data, size,
      [&](const uint8_t* at, uint32_t left, uint32_t more, uint32_t* done, uint32_t* usedUp,
          uint32_t* progress, uint32_t* consumed) {
        return decode(state, ds, rows.base, 0, rows.rowCount, rows.stride, 0, at, left, more, more,
                      1, done, usedUp, progress, consumed);
      },
      answer);
}

#endif  // MRC_DOCLAYER_COMMON_STRIP_DECODER_H_
