// vu_api.h: the handle-based imaging API (VU_*) and the records that cross it.
//
// Instances, images and tasks live under numeric handles (their HandleObject ids).  Each call
// looks up its first handle (instance or task) first and answers an unknown one at once
// (ZK_RESULT_BADINSTHANDLE or ZK_RESULT_BADTASKHANDLE); it then opens an error frame, checks
// its remaining arguments in order, records at most one error with a detail word (the first
// wins) and answers the frame's code.  A handle of the wrong kind is an unknown handle.
//
//   ImageTypeFlag, LayerEntry, LayerList, RenderOptions, FinishInfo, VU_CreateInstance,
//   VU_DestroyInstance, VU_CreateImage, VU_DestroyImage, VU_SetPalette, VU_GetPalette,
//   VU_GetDefaultPalette, VU_SetMask, VU_SetForeground, VU_SetBackground, VU_UnlinkForeground,
//   VU_UnlinkBackground, VU_CreateSubImage, VU_Compose, VU_CreateLineTask, VU_CreateReader,
//   VU_CreateRenderTask, VU_TaskRead, VU_TaskReadAt, VU_TaskWrite, VU_GetTaskImage,
//   VU_DestroyTask, VU_GetFinishEx
//
// Notes
//   1. Record sizes: the size fields hold the native sizeof of the record (RenderOptions,
//      FinishInfo and AllocatorDesc carry pointers, so they are larger than on a 32-bit build);
//      their 32-bit fields stay 32-bit.  LayerList entries are three 32-bit words (12 bytes).

#ifndef MRC_READER_VUAPI_H_
#define MRC_READER_VUAPI_H_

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

// The optional record of VU_GetFinishEx: 16 bytes in either layout.
struct FinishInfo {
  uint32_t size;  // must be sizeof(FinishInfo)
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

int32_t VU_CreateInstance(void* owner, const AllocatorDesc* desc, uint32_t* id);
int32_t VU_DestroyInstance(uint32_t instance);

int32_t VU_CreateImage(uint32_t instance, uint32_t width, uint32_t height, uint32_t xRes,
                       uint32_t yRes, uint32_t type, uint32_t* id);
// VU_CreateImage without the clear of the pixels (the frame, and for 8-bit and RGB types every
// byte around the pixels, is cleared): for the reader's own decoders that define every pixel
// before the image is read.
int32_t CreateUnclearedImage(uint32_t instance, uint32_t width, uint32_t height, uint32_t xRes,
                             uint32_t yRes, uint32_t type, uint32_t* id);
int32_t VU_DestroyImage(uint32_t instance, uint32_t image);
int32_t VU_SetPalette(uint32_t instance, uint32_t image, const uint8_t* rgb);
int32_t VU_GetPalette(uint32_t instance, uint32_t image, uint8_t* out);
int32_t VU_GetDefaultPalette(uint32_t instance, uint32_t bits, uint8_t* out);
int32_t VU_SetMask(uint32_t instance, uint32_t image, uint32_t mask);
int32_t VU_SetForeground(uint32_t instance, uint32_t image, uint32_t other);
int32_t VU_SetBackground(uint32_t instance, uint32_t image, uint32_t other);
int32_t VU_UnlinkForeground(uint32_t instance, uint32_t image);
int32_t VU_UnlinkBackground(uint32_t instance, uint32_t image);
int32_t VU_CreateSubImage(uint32_t instance, uint32_t image, const VuRect* rect, uint32_t* id);
int32_t VU_Compose(uint32_t instance, const LayerList* list, uint32_t deleteSources,
                   uint32_t target, uint32_t pasteFlags);

int32_t VU_CreateLineTask(uint32_t instance, uint32_t image, uint32_t flags, uint32_t bytesPerLine,
                          uint32_t ignored, uint32_t reserved, uint32_t* id);
int32_t VU_CreateReader(uint32_t instance, uint32_t image, uint32_t flags, uint32_t bytesPerLine,
                        uint32_t bandLines, const RenderOptions* options, uint32_t* id);
int32_t VU_CreateRenderTask(uint32_t instance, const LayerList* list, uint32_t flags,
                            uint32_t bytesPerLine, uint32_t bandLines, uint32_t ignored,
                            const RenderOptions* options, uint32_t* id);
int32_t VU_TaskRead(uint32_t task, uint8_t* buffer, uint32_t channel, uint32_t lineCount);
int32_t VU_TaskReadAt(uint32_t task, uint8_t* buffer, uint32_t channel, uint32_t r1, uint32_t r2,
                      uint32_t first, uint32_t count);
int32_t VU_TaskWrite(uint32_t task, const uint8_t* buffer, uint32_t channel, uint32_t lineCount);
int32_t VU_GetTaskImage(uint32_t task, pixr** out);
int32_t VU_DestroyTask(uint32_t task);
int32_t VU_GetFinishEx(uint32_t task, uint32_t flags, FinishInfo* info);

#endif  // MRC_READER_VUAPI_H_
