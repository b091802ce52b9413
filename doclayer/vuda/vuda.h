// vuda.h: the VUDA reader, the format reader of the maker's extended TIFF container.
//
// The dispatch layer forwards every call for IoFileType 1 and 2 here.  The reader opens a VUDA
// document on a stream, reports its kind, version and pages, loads pages with their layer
// counts and annotations, describes layer images and mask sub-images, gives a layer's union
// description, hands out strips (decoded or as stored), composes a whole bilevel layer and
// reads annotations.  Calls out of order answer kIoSequence.
//
// Units: vudfile (stream record, container, guarded allocator copies), vudifd (image
// directories, tags, descriptions, the images of a page), vudrvud (the VUD_ operations and
// annotations), vudstrip (strips, the strip cache, decoders and layer composition).

#ifndef MRC_DOCLAYER_VUD_H_
#define MRC_DOCLAYER_VUD_H_

#include <cstdint>

#include "doclayer/iomrc.h"

struct VudInstance;
struct VudDoc;
struct VudPage;
struct VudImage;

// ---- the VUDA instance's copies of the guarded allocator (silent) ----
void* VudDebugAlloc(uint32_t size, uint32_t kind, void* counters);
void VudDebugFree(void* block, uint32_t size, void* counters);
uint32_t VudDebugBytesInUse(const IoDebugCounters* counters);
uint32_t VudDebugBlockSize(const void* block, const IoDebugCounters* counters);

// ---- instance ----
uint32_t VUD_InitInstance(void* arg, VudInstance** out);
uint32_t VUD_SetMallocFuncs(VudInstance* instance, void* user, IoAllocFn alloc, IoFreeFn free);
uint32_t VUD_EndInstance(VudInstance* instance);
uint32_t VUD_IsVud(void* instance, void* stream, IoReadFn read, IoSeekFn seek, IoTellFn tell,
                   uint8_t* kind, uint8_t* version);

// ---- documents and pages ----
uint32_t VUD_OpenDocumentRead(VudInstance* instance, void* stream, uint32_t aux, IoReadFn read,
                              IoWriteFn write, IoSeekFn seek, IoTellFn tell, VudDoc** out);
uint32_t VUD_GetDocInfo(VudDoc* doc, uint8_t* kind, uint8_t* version, uint16_t* pageCount,
                        const uint8_t** blob, uint16_t* blobLength, int32_t* defaultPage);
uint32_t VUD_GetPageInfo(VudDoc* doc, int32_t pageIndex, uint32_t** layerCounts,
                         uint32_t* layerCount, uint16_t* annotationCount, VudPage** out);
uint32_t VUD_CloseDocument(VudDoc* doc);

// ---- images and layers ----
uint32_t VUD_GetImageInfo(VudPage* page, uint32_t layer, uint32_t index, uint32_t* x, uint32_t* y,
                          uint32_t* xRes, uint32_t* yRes, uint32_t* width, uint32_t* height,
                          uint32_t* rowsPerStrip, uint32_t* compression, uint32_t* type,
                          uint8_t* palette, uint32_t* maskCount, VudImage** out);
uint32_t VUD_GetSubImageInfo(VudImage* image, uint32_t index, int32_t* x, int32_t* y, int32_t* xRes,
                             int32_t* yRes, int32_t* width, int32_t* height, int32_t* rowsPerStrip,
                             int32_t* compression, VudImage** out);
uint32_t VUD_GetLayerInfo(VudPage* page, uint32_t layer, uint32_t* x, uint32_t* y, uint32_t* xRes,
                          uint32_t* yRes, uint32_t* width, uint32_t* height, uint32_t* compression,
                          uint32_t* type, uint8_t* palette, VudImage** out);
uint32_t VUD_GetImageStats(VudImage* image, uint32_t* totalBytes, uint32_t* idCount, uint32_t** ids,
                           uint32_t** sizes);

// ---- strips ----
uint32_t VUD_ImageReadStart(VudImage* image, uint32_t mode);
uint32_t VUD_GetCompressedStripSize(VudImage* image, uint32_t row, uint32_t* size);
uint32_t VUD_CompressedReadStrip(VudImage* image, uint32_t row, uint32_t rowCount, uint8_t** buffer,
                                 uint32_t* capacity, uint32_t* byteCount);
uint32_t VUD_ImageReadStrip(VudImage* image, uint32_t firstRow, uint32_t rowCount, uint8_t** planes,
                            uint32_t bytesPerRow, uint32_t firstTargetRow, uint32_t* rowsRead);
uint32_t VUD_ImageReadFinish(VudImage* image);
uint32_t VUD_ImageReadLayer(VudImage* image, uint32_t height, uint8_t* target, uint32_t bytesPerRow,
                            uint32_t* rowsWritten);
uint32_t VUD_Decompress(VudImage* image, uint32_t compression, uint32_t type, uint32_t mode,
                        const uint8_t* data, uint32_t size, uint32_t firstRow, uint32_t width,
                        uint32_t rowCount, uint8_t** planes, uint32_t bytesPerRow,
                        uint32_t* rowsWritten);
// The strip-decoder dispatch over caller data (IO_DecompressToPixr).
uint32_t wp_VudDecompressStrip(IPWState* state, VudImage* image, uint32_t compression,
                               uint32_t type, uint32_t mode, const uint8_t* data, uint32_t size,
                               uint32_t targetRow, uint32_t width, uint32_t rowCount, pixr* target,
                               uint32_t* rowsDecoded);

// ---- annotations ----
uint32_t VUD_GetAnnotationInfo(VudPage* page, uint16_t index, uint16_t* type, uint32_t* value1,
                               uint32_t* value2, uint32_t* value3, uint32_t* value4,
                               uint32_t* value5, uint32_t* dataLength);
uint32_t VUD_GetAnnotationData(VudPage* page, uint16_t index, uint32_t size, uint8_t* buffer);

#endif  // MRC_DOCLAYER_VUD_H_
