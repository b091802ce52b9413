// rows.h: row-level functions of the image library: word size, row converters, row copies.
//
// A library row is a run of 32-bit words in native order whose most significant bits hold the
// first pixel, so on this little-endian machine the byte of row position k lies at k ^ 3.  Files
// and external buffers hold rows as plain byte streams; reversing the four bytes of every word
// turns one form into the other, at every depth.  A packed 24-bit pixel is three bytes; the
// three-plane converters put byte 0 of a pixel into plane 2, byte 1 into plane 1 and byte 2
// into plane 0, so (red, green, blue) planes give blue, green, red pixels and the planes passed
// as (blue, green, red) give red, green, blue pixels.
//
// None of these functions validates, polls the yield callback, reports or allocates.
//
// Unit: i_rows.
//   ip_getWordSize, ip_getAlignedWordSize, ip_enterMMX, ip_leaveMMX, ip_getSwapRowFunc,
//   ip_swapRow0, ip_swapRow1, ip_swapRow2, ip_swapInvRow0, ip_swapInvRow1, ip_swapInvRow2,
//   ip_getRowConverter, ip_applyRowsFlipped, ip_packPlanesRows, ip_planesToPackedRow,
//   ip_packedToPlanesRow, ip_copyRowAtByteOffset, ip_copyRowShifted, ip_maskRowEnds,
//   i_copyRowsShifted

#ifndef MRC_IMAGELIB_SHRPIXR_H_
#define MRC_IMAGELIB_SHRPIXR_H_

#include <cstdint>

#include "imagelib/ipwstate.h"

// One-plane row converter: words 32-bit words from src to dst, each with its bytes reversed
// (and complemented by the inverting forms).  src and dst may be the same row.
using IpSwapRowFn = void (*)(IPWState* state, const void* src, void* dst, int32_t words);
// Three-plane converter: packed three-byte pixels to or from three 8-bit library rows.
using IpPlanesRowFn = void (*)(IPWState* state, void* packed, void* plane0, void* plane1,
                               void* plane2, int32_t pixels);

// ---- word size ----
// 4 when the state's MMX flag is 0; else 8 when the processor runs 64-bit multimedia words
// (plat_hasMultimediaWords, which tests can force), 4 when it does not.
void ip_getWordSize(IPWState* state, int32_t* wordSize);
// The word size, turned into 4 when any of the two pointers or strides is not a multiple of 8.
void ip_getAlignedWordSize(IPWState* state, const void* p1, int32_t stride1, const void* p2,
                           int32_t stride2, int32_t* wordSize);
void ip_enterMMX(IPWState* state);
void ip_leaveMMX(IPWState* state);

// ---- byte-swap row converters ----
// Direction 0 (buffer into image) fills slot2, direction 1 (image into buffer) slot1, any other
// direction slot3; the other slots may be null.
void ip_getSwapRowFunc(IPWState* state, uint32_t invert, uint32_t direction, IpSwapRowFn* slot1,
                       IpSwapRowFn* slot2, IpSwapRowFn* slot3);
void ip_swapRow0(IPWState* state, const void* src, void* dst, int32_t words);
void ip_swapRow1(IPWState* state, const void* src, void* dst, int32_t words);
void ip_swapRow2(IPWState* state, const void* src, void* dst, int32_t words);
void ip_swapInvRow0(IPWState* state, const void* src, void* dst, int32_t words);
void ip_swapInvRow1(IPWState* state, const void* src, void* dst, int32_t words);
void ip_swapInvRow2(IPWState* state, const void* src, void* dst, int32_t words);

// packed 0: the swap function of the direction into its slot (2 when that slot pointer is
// null).  packed non-zero: direction 0 ip_packedToPlanesRow, else ip_planesToPackedRow, into
// packedSlot (2 when it is null).
uint32_t ip_getRowConverter(IPWState* state, uint32_t invert, uint32_t direction, uint32_t packed,
                            IpSwapRowFn* slot1, IpSwapRowFn* slot2, IpSwapRowFn* slot3,
                            IpPlanesRowFn* packedSlot);

// Buffer row k pairs with image row rows - 1 - k; pcStride / 4 words per row.  Direction 0
// writes the image rows, other directions the buffer rows.
uint32_t ip_applyRowsFlipped(IPWState* state, void* pc, uint8_t* imageStart, int32_t rows,
                             uint32_t invert, int32_t pcStride, int32_t imageStride,
                             uint32_t direction);
// Packed row k pairs with plane rows rows - 1 - k; toPacked non-zero fills the packed rows.
uint32_t ip_packPlanesRows(IPWState* state, void* packed, uint8_t* plane0, uint8_t* plane1,
                           uint8_t* plane2, int32_t rows, int32_t pixels, int32_t packedStride,
                           int32_t planeStride, uint32_t toPacked);
void ip_planesToPackedRow(IPWState* state, void* packed, void* plane0, void* plane1, void* plane2,
                          int32_t pixels);
void ip_packedToPlanesRow(IPWState* state, void* packed, void* plane0, void* plane1, void* plane2,
                          int32_t pixels);

// ---- row copies ----
// Zeroes frameBytes bytes at dstRow, copies nBytes (whole words) from srcRow, which may start at
// any byte, ANDs the last copied word with lastWordMask and zeroes frameBytes bytes after it.
void ip_copyRowAtByteOffset(IPWState* state, void* dstRow, const void* srcRow, int32_t nBytes,
                            int32_t frameBytes, uint32_t lastWordMask);
// Copies nBytes (whole words) from a word-aligned srcRow to a dstRow at any byte offset.
void ip_copyRowShifted(IPWState* state, void* dstRow, const void* srcRow, int32_t nBytes);
// For rows words stride bytes apart from firstWord: word &= keepMask where word & testMask.
uint32_t ip_maskRowEnds(IPWState* state, uint8_t* firstWord, int32_t stride, int32_t rows,
                        uint32_t keepMask, uint32_t testMask);
// Copies the image area of a framed source into the image area of a framed destination of the
// same geometry, then clears the pad bits right of the image in the destination rows.
uint32_t i_copyRowsShifted(IPWState* state, const uint8_t* srcData, int32_t framedWidth,
                           int32_t framedHeight, int32_t depth, int32_t srcBytesPerLine,
                           uint8_t* dstData, int32_t dstBytesPerLine);

#endif  // MRC_IMAGELIB_SHRPIXR_H_
