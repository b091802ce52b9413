// ld.h: LD cell strips (the system's halftone-cell coding of bilevel layers).
//
// A row of an LD image is a row of byte cells, one per 8 pixels; each cell holds one of 47
// values that pick a fixed 8 x 8 fill pattern, drawn with the byte for the row's phase (its
// place in an 8-row cycle).  Cell rows are coded against the row above as alternating runs
// copied from it and runs of coded values; copy lengths may point at the places where the two
// rows above disagree (the change list).
//
// The decoder is resumable like the CCITT strip decoders (ccitt.h) and uses the same
// destination convention: row y of the buffer starts at base + y * stride, its image pixels 4
// bytes further, pixel x is bit 31 - x % 32 of native word x / 32 (1 black).
//
//   LDDecodeState, LDEncodeState, i_getLDStateSize, i_initLDState, i_decodeLDStrip,
//   i_getLDEncStateSize, i_initLDEncState, i_flushLDEncoder, i_writeLDEOL

#ifndef MRC_CODECS_LD_LD_H_
#define MRC_CODECS_LD_LD_H_

#include <cstdint>

#include "imagelib/ipwstate.h"

// The decoder state, at the start of a caller buffer of i_getLDStateSize bytes.  With
// c = (((framedWidth - 57) / 8 + 5) / 4) * 4 (at least cells + 2), behind the fields lie the
// two cell lines of c bytes each and the change list of 32-bit entries.
struct LDDecodeState {
  uint32_t width;        // pixels of a row (framed width - 64)
  uint32_t started;      // a strip is in progress
  uint32_t rowsDone;     // rows of the current strip finished
  uint32_t lineAOffset;  // byte offsets from the record's start
  uint32_t lineBOffset;
  uint32_t toggle;            // 0: line A takes the new row and B is the previous; 1: swapped
  uint32_t changeListOffset;  // room for c / 2 + 5 entries
  uint32_t position;          // next cell of the row being decoded
  uint32_t listIndex;         // change-list entry b1
  uint32_t groupShift;        // value bits of a group-coded length gathered so far
  uint32_t count;             // the length being gathered, or literal cells still to read
  uint32_t active;            // the bit stream fields are valid
  uint32_t resumePoint;       // where a suspended row continues (0 none, kLDResume...)
  uint32_t bitBuffer;         // pending input bits, the next one in bit 31
  uint32_t bitCount;
};

// Resume points of a suspended row decoder.
inline constexpr uint32_t kLDResumeNone = 0;
inline constexpr uint32_t kLDResumeCopyCode = 1;
inline constexpr uint32_t kLDResumeCopyGroups = 2;
inline constexpr uint32_t kLDResumeLiteralCode = 3;
inline constexpr uint32_t kLDResumeLiteralGroups = 4;
inline constexpr uint32_t kLDResumeLiteralCells = 5;

// The encoder-side record (no encoder in this system uses it).
struct LDEncodeState {
  uint32_t cells;
  uint32_t lineAOffset;       // 64
  uint32_t lineBOffset;       // c + 64
  uint32_t changeListOffset;  // 2c + 64
  uint32_t reserved[12];
};

// 2 for a framed width below 64 or one whose state would not fit 32 bits.
uint32_t i_getLDStateSize(IPWState* state, int32_t framedWidth, uint32_t* size);
uint32_t i_initLDState(IPWState* state, LDDecodeState* decState, int32_t framedWidth,
                       uint32_t bufferSize);
// Decodes (part of) a strip of rows rows into dstBase (never NULL) from buffer row dstRow on.
// Answers kIpOk (done tells whether the strip is complete), kIpBadParam, or kIpMoreInput (more
// input; only with final 0: call again with both continue flags set and the bytes after the
// consumed ones).  There is no corrupt data: every bit string decodes, and with final set missing
// input reads as 0 bits.
uint32_t i_decodeLDStrip(IPWState* state, LDDecodeState* decState, uint8_t* dstBase, int32_t dstRow,
                         uint32_t rows, uint32_t stride, const uint8_t* src, uint32_t srcLen,
                         uint32_t continueStrip, uint32_t continueStream, uint32_t final,
                         uint32_t* done, uint32_t* inputUsedUp, uint32_t* percent,
                         uint32_t* consumed);

uint32_t i_getLDEncStateSize(IPWState* state, int32_t framedWidth, uint32_t* size);
uint32_t i_initLDEncState(IPWState* state, LDEncodeState* encState, int32_t framedWidth,
                          uint32_t bufferSize);
// Both check their pointers (2) and then end in ip_flushLD and ip_writeLDEOL, which are not
// provided (6).
uint32_t i_flushLDEncoder(IPWState* state, LDEncodeState* encState, uint8_t* dst, uint32_t dstLen,
                          uint32_t* written);
uint32_t i_writeLDEOL(IPWState* state, LDEncodeState* encState, uint8_t* dst, uint32_t dstLen,
                      uint32_t* written);

#endif  // MRC_CODECS_LD_LD_H_
