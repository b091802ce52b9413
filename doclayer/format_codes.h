// format_codes.h: the format numbers the document layer and its callers compare with.
//
// The TIFF numbers (tags, field types, Compression, PhotometricInterpretation) as both readers
// find them in a file, and the two code spaces the document layer derives from them and hands
// to the reader: the image type (`DocImageType`) and the internal compression code
// (`CompressionCode`).  Included through doclayer/iomrc.h.
//
// Notes
//   1. An internal compression code is a single bit, so that a layer's codes can be ORed into
//      one word; the small ones look like TIFF Compression values but are not: TIFF 3 (T.4) is
//      code 4, TIFF 4 (T.6) is code 8, TIFF 7 (JPEG) is code 16.
//   2. Tags without a name of their own in TIFF or TIFF-FX keep their number in the name
//      (kTag34687); the ones whose use is known here say it.

#ifndef MRC_DOCLAYER_FORMAT_CODES_H_
#define MRC_DOCLAYER_FORMAT_CODES_H_

#include <cstdint>

// ---- TIFF tags both readers keep ----
enum TiffTag : uint16_t {
  kTagNewSubfileType = 254,
  kTagImageWidth = 256,
  kTagImageLength = 257,
  kTagBitsPerSample = 258,
  kTagCompression = 259,
  kTagPhotometric = 262,  // PhotometricInterpretation
  kTagThreshholding = 263,
  kTagFillOrder = 266,
  kTagDocumentName = 269,
  kTagImageDescription = 270,
  kTagStripOffsets = 273,
  kTagOrientation = 274,
  kTagSamplesPerPixel = 277,
  kTagRowsPerStrip = 278,
  kTagStripByteCounts = 279,
  kTagXResolution = 282,
  kTagYResolution = 283,
  kTagPlanarConfig = 284,
  kTagXPosition = 286,
  kTagYPosition = 287,
  kTagT4Options = 292,
  kTagT6Options = 293,
  kTagResolutionUnit = 296,
  kTagPageNumber = 297,
  kTagSoftware = 305,
  kTagDateTime = 306,
  kTagArtist = 315,
  kTagHostComputer = 316,
  kTagPredictor = 317,
  kTagColorMap = 320,
  kTagTileWidth = 322,
  kTagTileLength = 323,
  kTagTileOffsets = 324,
  kTagTileByteCounts = 325,
  kTagSubIfds = 330,
  kTagTargetPrinter = 337,
  kTagJpegTables = 347,
  kTagGlobalParametersIfd = 400,  // TIFF-FX
  kTagProfileType = 401,
  kTagFaxProfile = 402,
  kTagCodingMethods = 403,
  kTagVersionYear = 404,
  kTagModeNumber = 405,
  kTag406 = 406,
  kTagDecode = 433,
  kTagDefaultImageColor = 434,
  kTag435 = 435,
  kTag436 = 436,  // strip marks: JBIG2 as code 2048, the strip-header layout
  kTag437 = 437,  // offset of the shared-object table
  kTagYCbCrCoefficients = 529,
  kTagYCbCrSubSampling = 530,
  kTagYCbCrPositioning = 531,
  kTagStripRowCounts = 559,
  kTag34687 = 34687,
  kTag34688 = 34688,        // the private twin of tag 406
  kTag34689 = 34689,        // the private twin of tag 437
  kTag34690 = 34690,        // the private twin of tag 436
  kTag34693 = 34693,        // a private string
  kTagSubImageIfd = 34694,  // first IFD of the sub-image chain
  kTagAnnotations = 34730,  // annotation records (VUDA kind 2) or their directory
  kTagMaskIfd = 34731,      // first mask IFD (VUDA kind 2); kept only in TIFF-FX
  kTagImageLayer = 34732,   // TIFF-FX ImageLayer: layer, order
  kTagLayerCounts = 34733,  // image count of each layer (VUDA)
  kTagDefaultPage = 34734,  // default page + 1
};

// ---- TIFF field types ----
enum TiffFieldType : uint16_t {
  kTiffByte = 1,
  kTiffAscii = 2,
  kTiffShort = 3,
  kTiffLong = 4,
  kTiffRational = 5,  // two LONGs: numerator, denominator
  kTiffSByte = 6,
  kTiffUndefined = 7,
  kTiffSShort = 8,
  kTiffSLong = 9,
  kTiffSRational = 10,
  kTiffFloat = 11,
  kTiffDouble = 12,
  kTiffIfd = 13,
};

// ---- TIFF Compression values ----
enum TiffCompression : uint32_t {
  kTiffCompressionNone = 1,
  kTiffCompressionMH = 2,  // CCITT modified Huffman
  kTiffCompressionT4 = 3,
  kTiffCompressionT6 = 4,
  kTiffCompressionOldJpeg = 6,
  kTiffCompressionJpeg = 7,
  kTiffCompressionJbig2Alt = 12,    // the other number JBIG2 strips come with
  kTiffCompressionToken1 = 34667,   // the token codec, first variant
  kTiffCompressionWavelet = 34668,  // the wavelet codec
  kTiffCompressionLD = 34672,       // the LD codec
  kTiffCompressionToken2 = 34673,   // the token codec, second variant
  kTiffCompressionJbig2 = 34715,    // JBIG2 as TIFF-FX numbers it
};

// ---- TIFF PhotometricInterpretation values ----
enum TiffPhotometric : uint16_t {
  kPhotometricWhiteIsZero = 0,
  kPhotometricBlackIsZero = 1,
  kPhotometricRgb = 2,
  kPhotometricPalette = 3,
  kPhotometricSeparated = 5,  // CMYK
  kPhotometricYCbCr = 6,
  kPhotometricCieLab = 8,
  kPhotometricIccLab = 9,
  kPhotometricItuLab = 10,
};

// ---- bits and values of single TIFF fields ----
inline constexpr uint32_t kSubfileMask = 4;        // NewSubfileType: a transparency mask
inline constexpr uint32_t kSubfileMrcLayer = 16;   // NewSubfileType: ImageLayer places it
inline constexpr uint32_t kT4TwoDimensional = 1;   // T4Options: 2-D coding
inline constexpr uint32_t kT4Uncompressed = 2;     // T4Options: uncompressed mode
inline constexpr uint32_t kT4FillBits = 4;         // T4Options: EOLs padded to a byte
inline constexpr uint32_t kTag436Jbig2Marked = 4;  // tag 436: the JBIG2 strips are code 2048
inline constexpr uint32_t kTag436LayoutA = 64;     // tag 436: strip headers of layout A
inline constexpr uint16_t kFillOrderMsbFirst = 1;
inline constexpr uint16_t kFillOrderLsbFirst = 2;
inline constexpr uint16_t kPlanarChunky = 1;
inline constexpr uint16_t kPlanarSeparate = 2;
inline constexpr uint16_t kResolutionUnitCentimetre = 3;
inline constexpr uint16_t kTiffMagic = 42;  // the version word of a TIFF header

// The resolution of an image whose file gives none, in dots per inch.
inline constexpr uint32_t kIoDefaultResolution = 300;
constexpr uint32_t ioResolutionOrDefault(uint32_t resolution) {
  return resolution != 0 ? resolution : kIoDefaultResolution;
}

// ---- the document layer's image types (DocImageType) ----
enum DocImageType : uint32_t {
  kDocUnsupported = 0,  // refused when the image is asked for
  kDocBilevel = 1,
  kDocGray4 = 2,
  kDocGray8 = 3,
  kDocPalette4 = 4,
  kDocPalette8 = 5,
  kDocRgb12 = 6,    // three samples of 4 bits
  kDocRgb24 = 7,    // three samples of 8 bits
  kDocCmyk4 = 8,    // four samples of 1 bit
  kDocCmyk16 = 9,   // four samples of 4 bits
  kDocCmyk32 = 10,  // four samples of 8 bits
};

// Bits of one sample of an image type: 1, 4 or 8; 0 for kDocUnsupported or any other value.
constexpr uint32_t ioBitsOfType(uint32_t type) {
  switch (type) {
    case kDocBilevel:
    case kDocCmyk4:
      return 1;
    case kDocGray4:
    case kDocPalette4:
    case kDocRgb12:
    case kDocCmyk16:
      return 4;
    case kDocGray8:
    case kDocPalette8:
    case kDocRgb24:
    case kDocCmyk32:
      return 8;
    default:
      return 0;
  }
}

// Channels of an image type's strips: 3 for the RGB types, else 1.
constexpr uint32_t ioChannelsOfType(uint32_t type) {
  return type == kDocRgb12 || type == kDocRgb24 ? 3 : 1;
}

// ---- the internal compression codes (CompressionCode): one bit each ----
enum CompressionCode : uint32_t {
  kCompressionUnknown = 0,  // a TIFF compression the VUDA reader does not map
  kCompressionNone = 1,
  kCompressionMH = 2,  // CCITT modified Huffman (TIFF-FX only)
  kCompressionT4 = 4,  // CCITT T.4 (TIFF-FX only)
  kCompressionT6 = 8,  // CCITT T.6 (MMR)
  kCompressionJpeg = 16,
  kCompressionWavelet = 32,
  kCompressionToken1 = 64,   // the token codec, first variant
  kCompressionToken2 = 128,  // the token codec, second variant
  kCompressionLD = 256,
  kCompressionJbig2 = 1024,
  kCompressionJbig2Marked = 2048,  // JBIG2 marked by tag 436 (not decoded)
  kCompressionHostCodec = 32768,   // decoded only by the host's codec factory
};

#endif  // MRC_DOCLAYER_FORMAT_CODES_H_
