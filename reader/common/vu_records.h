// vu_records.h: the records and codes that cross the imaging API (VU_*), beneath every user.
//
// The images, the tasks and the entry points all take these records; keeping them apart from
// the entry points lets the image and task folders include them without including the API
// that sits above them.
//
//   ImageTypeFlag, LayerEntry, LayerList, VuRect, RenderOptions, FinishInfo, the record sizes,
//   the progress operation codes
//
// Notes
//   1. Record sizes: the size fields hold the native sizeof of the record (RenderOptions and
//      AllocatorDesc carry pointers, so they are larger than on a 32-bit build, whose sizes,
//      48 and 24, the static_asserts below check); their 32-bit fields stay 32-bit.  FinishInfo
//      is 16 bytes in either layout.  LayerList entries are three 32-bit words (12 bytes).

#ifndef MRC_READER_COMMON_VU_RECORDS_H_
#define MRC_READER_COMMON_VU_RECORDS_H_

#include <cstdint>

#include "reader/common/api_object.h"

struct pixr;
class DitherFinisher;

// The image types of the imaging API, one bit each.
enum ImageTypeFlag : uint32_t {
  kImageBilevel = 1,
  kImageGray4 = 2,
  kImageGray8 = 4,
  kImagePalette4 = 8,
  kImagePalette8 = 16,
  kImageRgb24 = 32,
};

// One image to draw or compose: its top-left pixel in the pixel grid of entry 0's image.
struct LayerEntry {
  uint32_t x;
  uint32_t y;
  uint32_t image;
};

inline constexpr uint32_t kLayerEntrySize = sizeof(LayerEntry);  // 12

// count entries follow the header; entry 0 is the base image at (0, 0).
struct LayerList {
  uint32_t count;
  uint32_t entrySize;  // must be kLayerEntrySize
  LayerEntry entries[];
};

struct VuRect {
  uint32_t x;
  uint32_t y;
  uint32_t width;
  uint32_t height;
};

// Options of a render task or region reader; NULL stands for the defaults.
struct RenderOptions {
  uint32_t size;  // must be sizeof(RenderOptions)
  const uint8_t* valueTable;
  uint32_t colorManagement;
  const uint8_t* palette;
  uint32_t outputType;  // ImageTypeFlag, 0: the common type of the inputs
  uint32_t flags;       // render flags; bit 4 foreground, bit 5 background take part
  uint32_t outputWidth;
  uint32_t outputHeight;
  VuRect sourceRect;
};

inline constexpr uint32_t kRenderOptionsSize = sizeof(RenderOptions);

// The optional record of VU_GetFinishEx.
struct FinishInfo {
  uint32_t size;  // must be sizeof(FinishInfo): 16 bytes in either layout
  DitherFinisher* finisher;
#if UINTPTR_MAX == 0xFFFFFFFFu
  uint32_t reserved[2] = {};
#endif
};

inline constexpr uint32_t kFinishInfoSize = sizeof(FinishInfo);
inline constexpr uint32_t kAllocatorDescSize = sizeof(AllocatorDesc);

// The records' sizes as the 32-bit layout has them; a 64-bit build's records that hold
// pointers are larger, and their size fields say so.
static_assert(sizeof(LayerEntry) == 12 && sizeof(LayerList) == 8 && sizeof(VuRect) == 16);
static_assert(sizeof(FinishInfo) == 16);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(RenderOptions) == 48 && sizeof(AllocatorDesc) == 24);
#endif

// Operation codes passed to the progress callback.
inline constexpr uint32_t kOpNone = 0;
inline constexpr uint32_t kOpSubImage = 15;
inline constexpr uint32_t kOpRead = 16;
inline constexpr uint32_t kOpCompose = 19;
inline constexpr uint32_t kOpLineWriter = 21;

#endif  // MRC_READER_COMMON_VU_RECORDS_H_
