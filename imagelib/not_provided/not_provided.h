// not_provided.h: line functions of the image library that this system declares but does not
// provide.  Each does nothing and returns nothing: their table builders answer
// kIpNotImplemented first, so no caller reaches them with a table.
//
//   ip_arbRescale8bppOneLine, ip_arbRescale8bppFourLines, ip_areaMap8bppLine

#ifndef MRC_IMAGELIB_NOT_PROVIDED_NOT_PROVIDED_H_
#define MRC_IMAGELIB_NOT_PROVIDED_NOT_PROVIDED_H_

#include <cstdint>

#include "imagelib/ipwstate.h"

// Interpolating rescaling of one output row, or of four rows at once, of an 8-bit channel.
void ip_arbRescale8bppOneLine(IPWState* state, const uint8_t* src, int32_t srcBytesPerLine,
                              uint8_t* dst, int32_t width, const void* table);
void ip_arbRescale8bppFourLines(IPWState* state, const uint8_t* src, int32_t srcBytesPerLine,
                                uint8_t* dst, int32_t dstBytesPerLine, int32_t width,
                                const void* table);
// Area-map rescaling of one output row of an 8-bit channel.
void ip_areaMap8bppLine(IPWState* state, const uint8_t* src, int32_t srcBytesPerLine, uint8_t* dst,
                        int32_t width, const void* table);

#endif  // MRC_IMAGELIB_NOT_PROVIDED_NOT_PROVIDED_H_
