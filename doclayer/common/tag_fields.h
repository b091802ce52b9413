// tag_fields.h: the field records the tag table fills, one per document reader, and the
// present bits of the TIFF-FX record.
//
// The tag table (tag_table.cpp) names a slot of each record for every tag a reader keeps, so
// the records sit here, beneath both readers: the table knows both formats' fields, and
// neither format's private header is needed to build it.
//
//   TfxFieldBit, TfxString, TfxTiffFields, tfxHas, VudRational, VudTiffTags

#ifndef MRC_DOCLAYER_COMMON_TAG_FIELDS_H_
#define MRC_DOCLAYER_COMMON_TAG_FIELDS_H_

#include <cstdint>

// ---- the TIFF-FX reader's field block ----

// Present flags of the field block, one bit per tag so marked.
enum TfxFieldBit : uint32_t {
  kFBitsPerSample,
  kFCompression,
  kFPhotometric,
  kFThreshholding,
  kFFillOrder,
  kFDocumentName,
  kFImageDescription,
  kFOrientation,
  kFSamplesPerPixel,
  kFRowsPerStrip,
  kFPlanarConfig,
  kFT4Options,
  kFT6Options,
  kFResolutionUnit,
  kFPageNumber,
  kFSoftware,
  kFDateTime,
  kFArtistOrHost,
  kFPredictor,
  kFTargetPrinter,
  kFJpegTables,
  kFProfileType,
  kFFaxProfile,
  kFVersionYear,
  kFDecode,
  kFDefaultImageColor,
  kFTag436,
  kFYCbCrCoefficients,
  kFYCbCrSubSampling,
  kFYCbCrPositioning,
  kFTag34693,
  kFSubImages,
  kFTag34730,
  kFDefaultPage,
};

struct TfxString {
  char* text;  // count + 1 bytes, 0-terminated
  uint32_t length;
};

struct TfxTiffFields {
  uint64_t present;
  uint32_t loaded;
  uint16_t entryCount;
  uint32_t nextIfd;

  uint32_t newSubfileType;
  uint32_t width;
  uint32_t length;
  uint16_t* bitsPerSample;
  uint32_t bitsPerSampleCount;
  uint16_t compression;
  uint16_t photometric;
  uint16_t threshholding;
  uint16_t fillOrder;
  TfxString documentName;
  TfxString imageDescription;
  uint32_t* stripOffsets;
  uint32_t* stripByteCounts;
  uint32_t stripOffsetCount;
  uint32_t stripByteCountCount;
  uint32_t stripCount;  // set by the first strip array (or tile array) read
  uint16_t orientation;
  uint16_t samplesPerPixel;
  uint32_t rowsPerStrip;
  uint32_t xResolution[2];
  uint32_t yResolution[2];
  uint16_t planarConfig;
  uint32_t xPosition[2];
  uint32_t yPosition[2];
  uint32_t t4Options;
  uint32_t t6Options;
  uint16_t resolutionUnit;
  uint16_t pageNumber[2];
  TfxString software;
  TfxString dateTime;
  TfxString artistOrHost;
  uint16_t predictor;
  uint16_t* colorMap;
  uint32_t colorMapCount;
  uint32_t tileWidth;
  uint32_t tileLength;
  uint32_t* tileOffsets;
  uint32_t* tileByteCounts;
  uint32_t tileOffsetCount;
  uint32_t tileByteCountCount;
  uint32_t tileCount;
  uint32_t* subIfds;
  uint32_t subIfdCount;
  TfxString targetPrinter;
  uint32_t profileType;
  uint32_t faxProfile;
  uint32_t codingMethods;
  uint8_t versionYear[4];
  uint32_t versionYearCount;
  uint32_t modeNumber;
  uint32_t tag406;
  int32_t decode[12];  // up to 6 rationals
  uint32_t decodeCount;
  uint16_t defaultImageColor[4];
  uint32_t defaultImageColorCount;
  uint32_t tag435;
  uint32_t tag436;
  uint32_t* yCbCrCoefficients;  // rationals
  uint32_t yCbCrCoefficientCount;
  uint16_t yCbCrSubSampling[2];
  uint16_t yCbCrPositioning;
  uint32_t* stripRowCounts;
  uint32_t stripRowCountCount;
  uint32_t tag34687;
  TfxString tag34693;
  uint32_t subImageIfd;
  uint32_t* tag34730;
  uint16_t tag34730Count;
  uint32_t tag34731;
  uint32_t imageLayer[2];  // layer, order; 0 when absent
  uint32_t defaultPagePlusOne;
};

inline bool tfxHas(const TfxTiffFields& f, TfxFieldBit bit) {
  return (f.present >> bit) & 1;
}

// ---- the VUDA reader's tag record ----

// The tag record of an image; values in the machine's byte order.
struct VudRational {
  uint32_t num;
  uint32_t den;
};

struct VudTiffTags {
  uint32_t read;
  uint16_t entryCount;
  uint32_t nextIfd;
  uint16_t compression;
  uint16_t photometric;
  uint32_t newSubfileType;
  uint16_t planar;
  uint16_t samplesPerPixel;
  uint16_t* bitsPerSample;
  uint32_t bitsCount;
  uint32_t width;
  uint32_t height;
  VudRational xPosition, yPosition;
  VudRational xResolution, yResolution;
  uint16_t* colorMap;
  uint32_t colorMapCount;
  uint32_t* tileOffsets;
  uint32_t* tileByteCounts;
  uint32_t tileWidth, tileLength;
  uint32_t tileCount;
  uint32_t* stripOffsets;
  uint32_t* stripByteCounts;
  uint32_t rowsPerStrip;
  uint32_t stripCount;
  uint32_t* subIfds;
  uint32_t subIfdCount;
  uint32_t maskIfd;      // 34731
  uint32_t layerTag[2];  // 34732: layer, order
  uint32_t hasLayerTag;
  uint32_t* annotations;  // 34730
  uint16_t annotationCount;
  uint32_t hasAnnotationTag;
  uint32_t* layerCounts;  // 34733
  uint32_t layerCountCount;
  uint32_t valuePos[5];  // file positions of 330, 34730, 34731, 34732, 34733
};

#endif  // MRC_DOCLAYER_COMMON_TAG_FIELDS_H_
