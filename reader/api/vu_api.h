// vu_api.h: the handle-based imaging API (VU_*): its entry points.
//
// Instances, images and tasks live under numeric handles (their HandleObject ids).  Each call
// looks up its first handle (instance or task) first and answers an unknown one at once
// (ZK_RESULT_BADINSTHANDLE or ZK_RESULT_BADTASKHANDLE); it then opens an error frame, checks
// its remaining arguments in order, records at most one error with a detail word (the first
// wins) and answers the frame's code.  A handle of the wrong kind is an unknown handle.
//
// The records the calls take are in reader/common/vu_records.h.
//
//   VU_CreateInstance, VU_DestroyInstance, VU_CreateImage, VU_DestroyImage, VU_SetPalette,
//   VU_GetPalette, VU_GetDefaultPalette, VU_SetMask, VU_SetForeground, VU_SetBackground,
//   VU_UnlinkForeground, VU_UnlinkBackground, VU_CreateSubImage, VU_Compose, VU_CreateLineTask,
//   VU_CreateReader, VU_CreateRenderTask, VU_TaskRead, VU_TaskReadAt, VU_TaskWrite,
//   VU_GetTaskImage, VU_DestroyTask, VU_GetFinishEx

#ifndef MRC_READER_VUAPI_H_
#define MRC_READER_VUAPI_H_

#include <cstdint>

#include "reader/common/api_object.h"
#include "reader/common/vu_records.h"

struct pixr;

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
