// ccitt.h: shared entry points of the layer codecs.
//
// CCITT T.4 / T.6 strips (unit ccitt): the caller-allocated decoder state, the resumable strip
// decoders and the row-level functions that other decoders drive row by row; the
// encoder-side helpers (unit ccittenc).
//
// Destination rows are framed 1-bit rows: row y of a buffer starts at base + y * stride, its
// image pixels start 4 bytes (32 frame pixels) further, and pixel x is bit 31 - x % 32 of
// native 32-bit word x / 32 (1 is black).  Coded input is read most significant bit first.

#ifndef MRC_CODECS_SHRCMPRS_H_
#define MRC_CODECS_SHRCMPRS_H_

#include <cstdint>

#include "imagelib/ipwstate.h"

// ---- CCITT T.4 / T.6 decoding (ccitt) ----

// State of the strip decoders, in a buffer of i_getCCITTDecStateSize bytes that the caller
// provides.  Behind the fields lie two run lists of (width + 1) / 2 + 3 pairs each.  A run
// list holds a row as its black runs, pairs (first pixel, last pixel) in increasing order:
// pair 0 is the sentinel (-1, -1), and a finished row is closed by (width, width - 1) and
// (width, 0x7fffffff), which stand for the changing elements at the right edge.
struct CCITTDecodeState {
  int32_t width;         // pixels of a row (framed width - 64)
  uint32_t started;      // a strip is in progress
  uint32_t rowsDone;     // rows of the current strip finished
  uint32_t listAOffset;  // byte offsets of the two run lists from the record's start
  uint32_t listBOffset;
  uint32_t toggle;          // 0: list A takes the current row, B is the reference; 1: swapped
  int32_t resumePair;       // pair being filled by a suspended row decoder
  int32_t resumeRefPair;    // reference pair in use by a suspended row decoder
  uint32_t rowTag;          // next T.4 row: 1 one-dimensional, 2 two-dimensional
  uint32_t eolMode;         // 0, 1 or 2 (2: a strip's first row may start without an EOL)
  uint32_t twoDimensional;  // T.4 rows carry a tag bit after their EOL
  uint32_t active;          // the bit stream fields below are valid
  uint32_t resumePoint;     // where a suspended decoder continues (kCCITTResume...)
  uint32_t bitBuffer;       // pending input bits, the next one in bit 0
  int32_t bitCount;         // valid bits in bitBuffer
  int32_t resumePosition;   // position a0 of a suspended row
  uint32_t rowConsumed;     // the row in progress has taken bits (tells an empty T.4 row)
  uint32_t reserved;
};

// Resume points: 0 none; one-dimensional row in a white (1) or black (2) run; two-dimensional
// row at a mode code with a0 white (3) or black (4), in the first run of a horizontal mode
// (5 a0 white, 6 a0 black) or its second run (7, 8); the EOL search (9); between the two
// EOLs of an end-of-block code (10).
inline constexpr uint32_t kCCITTResumeNone = 0;
inline constexpr uint32_t kCCITTResumeEolSearch = 9;

// A row result of i_decodeCCITTRow: an end-of-facsimile-block code (EOFB) was read.  The
// T.4 strip decoder answers it unchanged.
inline constexpr uint32_t kCCITTEndOfBlock = 17;

uint32_t i_getCCITTDecStateSize(IPWState* state, int32_t framedWidth, uint32_t* size);
uint32_t i_initCCITTDecState(IPWState* state, CCITTDecodeState* decState, int32_t framedWidth,
                             int32_t twoDimensional, int32_t eolMode, int32_t bufferSize);

// The strip decoders (T.4 with EOLs; T.6).  dstBase may be NULL: rows are decoded, checked
// and not drawn.  Answers kIpOk (done tells whether every row is decoded), kIpBadParam,
// kIpMoreInput (more input; with final 0 call again with both continue flags set and the bytes
// after the consumed ones), kIpDecodeError for corrupt data, and for T.4 kCCITTEndOfBlock.
uint32_t i_decodeMRStrip(IPWState* state, CCITTDecodeState* decState, uint8_t* dstBase,
                         int32_t dstRow, uint32_t rows, uint32_t stride, uint32_t merge,
                         const uint8_t* src, uint32_t srcLen, uint32_t continueStrip,
                         uint32_t continueStream, uint32_t final, uint32_t* done,
                         uint32_t* inputUsedUp, uint32_t* percent, uint32_t* consumed);
uint32_t i_decodeMMRStrip(IPWState* state, CCITTDecodeState* decState, uint8_t* dstBase,
                          int32_t dstRow, uint32_t rows, uint32_t stride, uint32_t merge,
                          const uint8_t* src, uint32_t srcLen, uint32_t continueStrip,
                          uint32_t continueStream, uint32_t final, uint32_t* done,
                          uint32_t* inputUsedUp, uint32_t* percent, uint32_t* consumed);

// ---- row level, for decoders that drive rows themselves (ccitt) ----

// Input of i_decodeCCITTRow: the bytes from data + position to data + length; position
// advances by the bytes taken into the state's bit buffer.
struct CCITTRowInput {
  const uint8_t* data;
  uint32_t length;
  uint32_t position;
  uint32_t final;  // no input follows these bytes
};

// Starts a bit stream in an initialised state: empty bit buffer, all-white reference row.
uint32_t i_startCCITTStream(IPWState* state, CCITTDecodeState* decState);
// Decodes the next row into the current run list: kind 1 one-dimensional, 2 two-dimensional;
// align 0, 8 or 16 skips to the next byte or 16-bit boundary of the bit stream after the row.
// Answers kIpOk (row finished, list closed), kIpMoreInput (more input; with final 0 call again with
// the following bytes and the row resumes), kIpDecodeError, or kCCITTEndOfBlock (the list holds the
// row's runs decoded before the EOFB).  kIpBadParam for NULL arguments, a stream that is not
// started or a bad kind or align.
uint32_t i_decodeCCITTRow(IPWState* state, CCITTDecodeState* decState, CCITTRowInput* input,
                          int32_t kind, int32_t align);
// Draws the current row into row, a row of native 32-bit words, shifted right by shift
// pixels: replaces (merge 0) or ORs the words that hold a black pixel, writes no other word.
// Answers kIpOk, kIpBadParam for NULL arguments, kIpDecodeError when a run lies outside the row's
// width.
uint32_t i_drawCCITTRow(IPWState* state, const CCITTDecodeState* decState, uint8_t* row,
                        uint32_t shift, uint32_t merge);
// Makes the current row the reference row of the next.
uint32_t i_nextCCITTRow(IPWState* state, CCITTDecodeState* decState);

// ---- CCITT encoder-side helpers (ccittenc) ----

// Encoder state, in a buffer of i_getCCITTEncStateSize bytes; two run lists follow the
// fields as in CCITTDecodeState.
struct CCITTEncodeState {
  int32_t width;
  uint32_t twoDimensional;
  uint32_t k;  // rows per group of one one-dimensional and k - 1 two-dimensional rows
  uint32_t mode;
  uint32_t listAOffset;
  uint32_t listBOffset;
  uint32_t toggle;
  uint32_t bitBuffer;  // pending output bits, the first one in bit 31
  int32_t bitCount;
  uint32_t reserved[7];
};

uint32_t i_getCCITTEncStateSize(IPWState* state, int32_t framedWidth, uint32_t* size);
uint32_t i_initCCITTEncState(IPWState* state, CCITTEncodeState* encState, int32_t framedWidth,
                             int32_t twoDimensional, int32_t k, int32_t mode, int32_t bufferSize);
// Writes an EOL, after fill bits that make it end on a byte boundary when align is set, and
// then the tag bit: tag 0 none, 1 one-dimensional (bit 1), 2 two-dimensional (bit 0).  Pending
// bits go out first.  Answers kIpMoreInput when dst cannot take the bytes: written tells the
// pending bytes that went out, the EOL is not added, and the call can be repeated with more room.
uint32_t i_writeCCITTEOL(IPWState* state, CCITTEncodeState* encState, int32_t tag, int32_t align,
                         uint8_t* dst, uint32_t dstLen, uint32_t* written);
// Writes the pending bits padded with 0 to whole bytes; kIpMoreInput when dst cannot take them all
// (the rest stays pending).
uint32_t i_flushCCITTEncoder(IPWState* state, CCITTEncodeState* encState, uint8_t* dst,
                             uint32_t dstLen, uint32_t* written);

#endif  // MRC_CODECS_SHRCMPRS_H_
