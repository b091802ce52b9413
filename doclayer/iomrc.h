// iomrc.h: the document layer's dispatch interface, the only entry of the document layer.
//
// The reader creates one dispatch instance, asks it which format a stream holds, opens the
// document through it and then reads pages, layer images, strips and annotations through it.
// Every operation answers a 32-bit document-layer code (0 success) and writes its results
// through pointers.  Handles are records that start with a pointer to themselves and a kind
// tag; a NULL or foreign handle is answered with 2, a wrong tag with 10000.

#ifndef MRC_DOCLAYER_IOMRC_H_
#define MRC_DOCLAYER_IOMRC_H_

#include <cstdint>

// ---- document-layer result codes ----
inline constexpr uint32_t kIoOk = 0;
inline constexpr uint32_t kIoNoMemory = 1;
inline constexpr uint32_t kIoBadParam = 2;
inline constexpr uint32_t kIoNotSupported = 6;
inline constexpr uint32_t kIoInternal = 12;
inline constexpr uint32_t kIoNotTiff = 19;
inline constexpr uint32_t kIoNotVuda = 20;
inline constexpr uint32_t kIoSequence = 21;
inline constexpr uint32_t kIoCorrupt = 23;
inline constexpr uint32_t kIoShortRead = 2000;
inline constexpr uint32_t kIoSeekFailed = 2002;
inline constexpr uint32_t kIoWrongKind = 10000;
inline constexpr uint32_t kIoProfileWarning = 10001;

// ---- the stream callbacks (IoStreamFuncs) ----
using IoReadFn = uint32_t (*)(void* handle, void* buffer, uint32_t count);
using IoWriteFn = uint32_t (*)(void* handle, const void* buffer, uint32_t count);
using IoSeekFn = uint32_t (*)(void* handle, uint32_t position);
using IoTellFn = uint32_t (*)(void* handle);
using IoOp4Fn = uint32_t (*)(void* handle);

struct IoStreamFuncs {
  void* handle;
  IoReadFn read;
  IoWriteFn write;
  IoSeekFn seek;
  IoTellFn tell;
  IoOp4Fn op4;
};

// ---- the allocator callbacks (IoMemFuncs) ----
using IoAllocFn = void* (*)(uint32_t size, uint32_t kind, void* user);
using IoFreeFn = void (*)(void* block, uint32_t size, void* user);

// ---- file types (IoFileType) ----
inline constexpr int32_t kIoFileUnknown = 0;
inline constexpr int32_t kIoFileVudaKind2 = 1;
inline constexpr int32_t kIoFileVudaKind3 = 2;
inline constexpr int32_t kIoFileTiff = 11;

struct IoInstance;
struct IoDoc;
struct IoPage;
struct IoImage;

uint32_t IO_InitInstance(void* arg, IoInstance** out);
uint32_t IO_SetMallocFuncs(IoInstance* instance, void* user, IoAllocFn alloc, IoFreeFn free);
uint32_t IO_FreeMemory(IoInstance* instance, void** block);
uint32_t IO_EndInstance(IoInstance* instance);

uint32_t IO_GetFileType(IoInstance* instance, void* stream, IoReadFn read, IoSeekFn seek,
                        IoTellFn tell, int32_t* type, uint8_t* kind, uint8_t* version,
                        uint32_t* aux);
uint32_t IO_OpenDocumentRead(IoInstance* instance, void* stream, uint32_t aux, IoReadFn read,
                             IoWriteFn write, IoSeekFn seek, IoTellFn tell, IoOp4Fn op4,
                             IoDoc** out);
uint32_t IO_GetDocInfo(IoDoc* doc, uint8_t* kind, uint8_t* version, uint16_t* pageCount);
uint32_t IO_GetPageInfo(IoDoc* doc, int32_t pageIndex, uint32_t** layerCounts, uint32_t* layerCount,
                        uint16_t* annotationCount, IoPage** out);
uint32_t IO_GetImageInfo(IoPage* page, uint32_t layer, uint32_t index, uint32_t* x, uint32_t* y,
                         uint32_t* xRes, uint32_t* yRes, uint32_t* width, uint32_t* height,
                         uint32_t* rowsPerStrip, uint32_t* compression, uint32_t* type,
                         uint8_t* palette, uint32_t* maskCount, IoImage** out);
uint32_t IO_GetSubImageInfo(IoImage* image, uint32_t index, int32_t* x, int32_t* y, int32_t* xRes,
                            int32_t* yRes, int32_t* width, int32_t* height, int32_t* rowsPerStrip,
                            int32_t* compression, IoImage** out);
uint32_t IO_GetLayerInfo(IoPage* page, uint32_t layer, uint32_t* x, uint32_t* y, uint32_t* xRes,
                         uint32_t* yRes, uint32_t* width, uint32_t* height, uint32_t* compression,
                         uint32_t* type, uint8_t* palette, IoImage** out);
uint32_t IO_ImageReadStart(IoImage* image, uint32_t mode);
uint32_t IO_ImageReadStrip(IoImage* image, uint32_t firstRow, uint32_t rowCount, uint8_t** planes,
                           uint32_t bytesPerRow, uint32_t firstTargetRow, uint32_t* rowsRead);
uint32_t IO_ImageReadLayer(IoImage* image, uint32_t rowCount, uint8_t** planes,
                           uint32_t bytesPerRow, uint32_t* rowsWritten);
uint32_t IO_CompressedReadStrip(IoImage* image, uint32_t row, uint32_t rowCount, uint8_t** buffer,
                                uint32_t* capacity, uint32_t* byteCount);
uint32_t IO_ImageReadFinish(IoImage* image);
uint32_t IO_GetAnnotationInfo(IoPage* page, uint32_t index, uint16_t* type, uint32_t* value1,
                              uint32_t* value2, uint32_t* value3, uint32_t* value4,
                              uint32_t* value5, uint32_t* dataLength);
uint32_t IO_GetAnnotationData(IoPage* page, uint32_t index, uint32_t size, uint8_t* buffer);
uint32_t IO_CloseDocument(IoDoc* doc);
uint32_t IO_GetCompression(IoImage* image, uint16_t* value, uint32_t* present);

#endif  // MRC_DOCLAYER_IOMRC_H_
