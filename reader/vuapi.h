// vuapi.h: the handle-based imaging API (VU_*).
//
// Instances, images and tasks live under numeric handles (their HandleObject ids).  Each call
// looks up its first handle (instance or task) first and answers an unknown one at once; it
// then opens an error frame, checks its remaining arguments in order, records at most one error
// (the first wins) and answers the frame's code.

#ifndef MRC_READER_VUAPI_H_
#define MRC_READER_VUAPI_H_

#include <cstdint>

#include "reader/apiobject.h"

int32_t VU_CreateInstance(void* owner, const AllocatorDesc* desc, uint32_t* id);
int32_t VU_DestroyInstance(uint32_t instance);
int32_t VU_DestroyImage(uint32_t instance, uint32_t image);
int32_t VU_UnlinkForeground(uint32_t instance, uint32_t image);
int32_t VU_UnlinkBackground(uint32_t instance, uint32_t image);
int32_t VU_GetDefaultPalette(uint32_t instance, uint32_t bits, uint8_t* out);

#endif  // MRC_READER_VUAPI_H_
