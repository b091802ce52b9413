// iperr.h: result codes of the image-processing library and of the layer codecs.
//
// Every library function answers an unsigned 32-bit code; 0 is success.  The texts of these
// codes live in the program-wide message table (jbig2/messages/vek_err_control.cpp).

#ifndef MRC_IMAGELIB_IPERR_H_
#define MRC_IMAGELIB_IPERR_H_

#include <cstdint>

inline constexpr uint32_t kIpOk = 0;
inline constexpr uint32_t kIpNoMemory = 1;        // "Unable to allocate memory"
inline constexpr uint32_t kIpBadParam = 2;        // "Invalid parameter"
inline constexpr uint32_t kIpGeneralError = 5;    // "Internal error encountered, bummer"
inline constexpr uint32_t kIpNotImplemented = 6;  // "Function is not implemented"
inline constexpr uint32_t kIpMoreInput = 7;       // more input needed (codecs)
inline constexpr uint32_t kIpBadDepth = 8;        // depth not supported
inline constexpr uint32_t kIpInternal = 12;       // "Internal error"
inline constexpr uint32_t kIpAborted = 14;        // "Yield procedure signaled abort"
inline constexpr uint32_t kIpDecodeError = 15;    // "Error during decode"
inline constexpr uint32_t kIpOutOfBounds = 17;    // "Out of bounds error"
inline constexpr uint32_t kIpRangeError = 100;    // "Out of bounds error"
inline constexpr uint32_t kIpNoImageData = 101;   // "No image data found"
inline constexpr uint32_t kIpIllegalType = 102;
inline constexpr uint32_t kIpIllegalVersion = 103;
inline constexpr uint32_t kIpChannelsDiffer = 111;  // "Channels required to be equal"
inline constexpr uint32_t kIpBadDimensions = 112;   // "Image Dimensions are incorrect"
inline constexpr uint32_t kIpDimensionsDiffer = 113;
inline constexpr uint32_t kIpBadReduction = 115;
inline constexpr uint32_t kIpBadRatio = 116;
inline constexpr uint32_t kIpBadExpansion = 117;
inline constexpr uint32_t kIpNullPointer = 118;  // "Unexpected NULL pointer"
inline constexpr uint32_t kIpArrayFull = 119;
inline constexpr uint32_t kIpExpectedNull = 120;       // "Expected NULL pointer"
inline constexpr uint32_t kIpNullState = 121;          // "Pointer to pIPWState was NULL"
inline constexpr uint32_t kIpPixrByteOrder = 1000;     // "PIXR: Incorrect byte order"
inline constexpr uint32_t kIpPixrDepth = 1001;         // "PIXR: Depth not supported"
inline constexpr uint32_t kIpPixrChannels = 1002;      // "PIXR: Wrong number of channels"
inline constexpr uint32_t kIpPixrNull = 1003;          // "PIXR: NULL PIXR"
inline constexpr uint32_t kIpPixrNeedsFrame = 1004;    // "PIXR: Framed image required"
inline constexpr uint32_t kIpPixrNoResolution = 1005;  // "PIXR: Resolution not set"
inline constexpr uint32_t kIpPixrColormap = 1006;      // "PIXR: Invalid colormap"
inline constexpr uint32_t kIpStrelNoManager = 4001;    // state without a manager or master
inline constexpr uint32_t kIpStrelBadId = 4003;        // id outside 1 to 67
inline constexpr uint32_t kIpStrelNotHeld = 4004;      // the state does not hold the id
inline constexpr uint32_t kIpNothingFound = 5000;      // "Nothing found"

#endif  // MRC_IMAGELIB_IPERR_H_
