// tiff_numbers.h: the TIFF and TIFF-FX numbers the fixture writer puts into files: tags, field
// types, compressions, photometric interpretations and the NewSubfileType bit of MRC images;
// and the entry types of the VUDA header directory.
//
// The writer keeps its own names rather than the reader's: fixtures stay independent of the code
// they test.

#ifndef MRC_TOOLS_DOCWRITER_TIFF_NUMBERS_H_
#define MRC_TOOLS_DOCWRITER_TIFF_NUMBERS_H_

#include <cstdint>

namespace docwriter {

// Tags.
inline constexpr uint16_t kTagNewSubfileType = 254;
inline constexpr uint16_t kTagImageWidth = 256;
inline constexpr uint16_t kTagImageLength = 257;
inline constexpr uint16_t kTagBitsPerSample = 258;
inline constexpr uint16_t kTagCompression = 259;
inline constexpr uint16_t kTagPhotometric = 262;
inline constexpr uint16_t kTagStripOffsets = 273;
inline constexpr uint16_t kTagSamplesPerPixel = 277;
inline constexpr uint16_t kTagRowsPerStrip = 278;
inline constexpr uint16_t kTagStripByteCounts = 279;
inline constexpr uint16_t kTagXResolution = 282;
inline constexpr uint16_t kTagYResolution = 283;
inline constexpr uint16_t kTagXPosition = 286;
inline constexpr uint16_t kTagYPosition = 287;
inline constexpr uint16_t kTagResolutionUnit = 296;
inline constexpr uint16_t kTagColorMap = 320;
inline constexpr uint16_t kTagSubIfds = 330;
inline constexpr uint16_t kTagGlobalParametersIfd = 400;
inline constexpr uint16_t kTagProfileType = 401;  // 401 to 405: the global parameters
inline constexpr uint16_t kTagFaxProfile = 402;
inline constexpr uint16_t kTagCodingMethods = 403;
inline constexpr uint16_t kTagVersionYear = 404;
inline constexpr uint16_t kTagModeNumber = 405;
inline constexpr uint16_t kTagSharedObjects = 34689;  // the TIFF-FX shared-object table
inline constexpr uint16_t kTagAnnotations = 34730;    // VUDA and TIFF-FX annotations
inline constexpr uint16_t kTagMaskChain = 34731;      // VUDA kind 2: a layer's first mask
inline constexpr uint16_t kTagImageLayer = 34732;     // layer and order
inline constexpr uint16_t kTagLayerCounts = 34733;    // VUDA kind 3: images per layer

// Field types.
inline constexpr uint16_t kTypeByte = 1;
inline constexpr uint16_t kTypeShort = 3;
inline constexpr uint16_t kTypeLong = 4;
inline constexpr uint16_t kTypeRational = 5;
inline constexpr uint16_t kTypeSRational = 10;

// Compressions.
inline constexpr uint16_t kTiffCompressionNone = 1;
inline constexpr uint16_t kTiffCompressionG4 = 4;
inline constexpr uint16_t kTiffCompressionJpeg = 7;
inline constexpr uint16_t kTiffCompressionWavelet = 34668;
inline constexpr uint16_t kTiffCompressionJbig2 = 34715;

// Photometric interpretations.
inline constexpr uint16_t kTiffPhotometricWhiteIsZero = 0;
inline constexpr uint16_t kTiffPhotometricBlackIsZero = 1;
inline constexpr uint16_t kTiffPhotometricRgb = 2;
inline constexpr uint16_t kTiffPhotometricPalette = 3;
inline constexpr uint16_t kTiffPhotometricYCbCr = 6;

inline constexpr uint16_t kResolutionUnitInch = 2;

// Entry types of the VUDA header directory.
inline constexpr uint16_t kVudaDirPageTable = 1;
inline constexpr uint16_t kVudaDirInfoBlob = 2;
inline constexpr uint16_t kVudaDirDefaultPage = 3;
inline constexpr uint16_t kVudaDirContinuation = 4;  // a further directory
inline constexpr uint16_t kVudaDirObjectTable = 5;
inline constexpr uint32_t kSubfileMrc = 16;  // NewSubfileType bit of an MRC image or layer

}  // namespace docwriter

#endif  // MRC_TOOLS_DOCWRITER_TIFF_NUMBERS_H_
