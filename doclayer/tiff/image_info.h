// image_info.h: the description of one TIFF / TIFF-FX image as the reader derives it from its tags.
//
// Positions are pixels of the page image's grid, resolutions whole dots per inch.  The document
// layer numbers layers from 1 (background) to 5; the reader's page model counts one lower.

#ifndef MRC_DOCLAYER_TFXINFO_H_
#define MRC_DOCLAYER_TFXINFO_H_

#include <cstdint>

struct TfxImage;

// Kinds of image in a page tree.
inline constexpr uint32_t kTfxKindPage = 1;
inline constexpr uint32_t kTfxKindLayer = 2;
inline constexpr uint32_t kTfxKindSubImage = 4;

// Photometric classes, from PhotometricInterpretation.
enum TfxPhotometric : uint32_t {
  kTfxPhotoOther = 0,
  kTfxPhotoWhiteIsZero = 1,
  kTfxPhotoBlackIsZero = 2,
  kTfxPhotoRgb = 3,
  kTfxPhotoSeparated = 4,
  kTfxPhotoYCbCr = 5,
  kTfxPhotoCieLab = 6,
  kTfxPhotoIccLab = 7,
  kTfxPhotoItuLab = 8,
};

struct TfxImageInfo {
  TfxImage* image;
  uint32_t kind;
  uint32_t layer;  // 1 background, 2 mask, 3 foreground, 4 and 5 further layers
  uint32_t order;  // within the layer
  uint32_t x;
  uint32_t y;
  uint32_t xRes;
  uint32_t yRes;
  uint32_t width;
  uint32_t height;
  uint32_t rowsPerStrip;
  uint32_t compression;  // CompressionCode
  uint32_t type;         // DocImageType
  uint8_t palette[768];  // 256 entries of red, green, blue
  uint32_t subImageCount;
  uint32_t photometric;  // TfxPhotometric
};

#endif  // MRC_DOCLAYER_TFXINFO_H_
