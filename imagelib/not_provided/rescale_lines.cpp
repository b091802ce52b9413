// rescale_lines.cpp: the line functions of interpolating and area-map rescaling of 8-bit
// images, which this system does not provide.  Each does nothing.
//
//   ip_arbRescale8bppOneLine, ip_arbRescale8bppFourLines, ip_areaMap8bppLine

#include "imagelib/not_provided/not_provided.h"

void ip_arbRescale8bppOneLine(IPWState* state, const uint8_t* src, int32_t srcBytesPerLine,
                              uint8_t* dst, int32_t width, const void* table) {}

void ip_arbRescale8bppFourLines(IPWState* state, const uint8_t* src, int32_t srcBytesPerLine,
                                uint8_t* dst, int32_t dstBytesPerLine, int32_t width,
                                const void* table) {}

void ip_areaMap8bppLine(IPWState* state, const uint8_t* src, int32_t srcBytesPerLine, uint8_t* dst,
                        int32_t width, const void* table) {}
