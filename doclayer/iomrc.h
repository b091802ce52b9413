// iomrc.h: the document layer's dispatch interface, the only entry of the document layer.
//
// The reader creates one dispatch instance, asks it which format a stream holds, opens the
// document through it and then reads pages, layer images, strips and annotations through it.
// Every operation answers a 32-bit document-layer code (kIoOk success) and writes its results
// through pointers.  Handles are records that start with a pointer to themselves and a kind
// tag; a NULL or foreign handle is answered with kIoBadParam, a wrong tag with
// kIoWrongKind.
//
// Units: iomrc (instance, detection, open, node tree and forwarding), iogetfld (the per-field
// getters), iodebug (the guarded allocator); mrcstub (the MRC_ family, which answers
// kIoNotSupported) is declared in doclayer/not_provided/not_provided.h.

#ifndef MRC_DOCLAYER_IOMRC_H_
#define MRC_DOCLAYER_IOMRC_H_

#include <cstdint>

#include "doclayer/format_codes.h"

struct IPWState;
struct pixr;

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

// ---- kind tags and instance ids of the handle records ----
inline constexpr uint32_t kIoKindTag = 0x494f00;
inline constexpr uint32_t kVudKindTag = 0x56554400;  // "VUD" and a zero byte
inline constexpr uint32_t kTfxKindTag = 0x54465800;
inline constexpr uint32_t kIoInstanceId = 0x123abc00;
inline constexpr uint32_t kVudInstanceId = 0x123abc01;
inline constexpr uint32_t kTfxInstanceId = 0x123abc02;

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

struct IoMemFuncs {
  IoAllocFn alloc;
  IoFreeFn free;
  void* user;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(IoStreamFuncs) == 24 && sizeof(IoMemFuncs) == 12);  // the 32-bit layout
#endif

// The guarded allocator's counters: bytes in use and the peak of that.
struct IoDebugCounters {
  uint32_t current;
  uint32_t peak;
};

// The guard word before and after every block of the guarded allocator.
inline constexpr uint32_t kIoGuardWord = 0x75c38a19;

// ---- the guarded allocator (iodebug) ----
void* IoDebugAlloc(uint32_t size, uint32_t kind, void* counters);
void IoDebugFree(void* block, uint32_t size, void* counters);
uint32_t IoDebugBytesInUse(const IoDebugCounters* counters);
uint32_t IoDebugBlockSize(const void* block, const IoDebugCounters* counters);
void* IoDebugRealloc(void* block, uint32_t size, uint32_t kind, const IoMemFuncs* instance);

// ---- file types (IoFileType) ----
inline constexpr int32_t kIoFileUnknown = 0;
inline constexpr int32_t kIoFileVudaKind2 = 1;
inline constexpr int32_t kIoFileVudaKind3 = 2;
inline constexpr int32_t kIoFileMrcFirst = 3;  // 3 to 5: the MRC_ family's (never detected)
inline constexpr int32_t kIoFileMrcLast = 5;
inline constexpr int32_t kIoFileTiff = 11;     // TIFF and TIFF-FX as detection finds them
inline constexpr int32_t kIoFileTfxLast = 17;  // 6 to 17: the TIFF-FX document classes

struct IoInstance;
struct IoDoc;
struct IoPage;
struct IoImage;

// ---- instance ----
uint32_t IO_InitInstance(void* arg, IoInstance** out);
uint32_t IO_SetMallocFuncs(IoInstance* instance, void* user, IoAllocFn alloc, IoFreeFn free);
uint32_t IO_FreeMemory(IoInstance* instance, void** block);
uint32_t IO_EndInstance(IoInstance* instance);
// The guarded counters of an instance (for tests and the host's statistics); NULL for a bad
// handle.
const IoDebugCounters* IO_GetDebugCounters(const IoInstance* instance);

// ---- detection and documents ----
uint32_t IO_GetFileType(IoInstance* instance, void* stream, IoReadFn read, IoSeekFn seek,
                        IoTellFn tell, int32_t* type, uint8_t* kind, uint8_t* version,
                        uint32_t* aux);
uint32_t IO_OpenDocumentRead(IoInstance* instance, void* stream, uint32_t aux, IoReadFn read,
                             IoWriteFn write, IoSeekFn seek, IoTellFn tell, IoOp4Fn op4,
                             IoDoc** out);
uint32_t IO_GetDocInfo(IoDoc* doc, uint8_t* kind, uint8_t* version, uint16_t* pageCount);
uint32_t IO_CloseDocument(IoDoc* doc);

// ---- pages, images, layers ----
uint32_t IO_GetPageInfo(IoDoc* doc, int32_t pageIndex, uint32_t** layerCounts, uint32_t* layerCount,
                        uint16_t* annotationCount, IoPage** out);
uint32_t IO_GetImageInfo(IoPage* page, uint32_t layer, uint32_t index, uint32_t* x, uint32_t* y,
                         uint32_t* xRes, uint32_t* yRes, uint32_t* width, uint32_t* height,
                         uint32_t* rowsPerStrip, uint32_t* compression, uint32_t* type,
                         uint8_t* palette, uint32_t* maskCount, IoImage** out);
uint32_t IO_GetImageStats(IoImage* image, uint32_t* totalBytes, uint32_t* idCount, uint32_t** ids,
                          uint32_t** sizes);
uint32_t IO_GetSubImageInfo(IoImage* image, uint32_t index, int32_t* x, int32_t* y, int32_t* xRes,
                            int32_t* yRes, int32_t* width, int32_t* height, int32_t* rowsPerStrip,
                            int32_t* compression, IoImage** out);
uint32_t IO_GetTfxSubImageInfo(IoImage* image, uint32_t index, int32_t* x, int32_t* y,
                               int32_t* xRes, int32_t* yRes, int32_t* width, int32_t* height,
                               int32_t* rowsPerStrip, int32_t* compression, IoImage** out);
uint32_t IO_GetLayerInfo(IoPage* page, uint32_t layer, uint32_t* x, uint32_t* y, uint32_t* xRes,
                         uint32_t* yRes, uint32_t* width, uint32_t* height, uint32_t* compression,
                         uint32_t* type, uint8_t* palette, IoImage** out);
uint32_t IO_GetStripInfo(IoPage* page, uint32_t row, uint32_t* strip, uint32_t* firstRow,
                         uint32_t* rowCount);

// ---- strips ----
uint32_t IO_ImageReadStart(IoImage* image, uint32_t mode);
uint32_t IO_GetCompressedStripSize(IoImage* image, uint32_t row, uint32_t* size);
uint32_t IO_CompressedReadStrip(IoImage* image, uint32_t row, uint32_t rowCount, uint8_t** buffer,
                                uint32_t* capacity, uint32_t* byteCount);
uint32_t IO_ImageReadStrip(IoImage* image, uint32_t firstRow, uint32_t rowCount, uint8_t** planes,
                           uint32_t bytesPerRow, uint32_t firstTargetRow, uint32_t* rowsRead);
uint32_t IO_ParseStripHeader(IoImage* image, const uint8_t* strip, uint32_t size, uint16_t* idCount,
                             uint32_t** ids, const uint8_t** data, uint32_t* dataLength);
uint32_t IO_ReadDictionaryBlock(IoDoc* doc, uint32_t objectId, uint8_t** buffer,
                                uint32_t* dataLength, uint32_t* bufferSize, uint16_t* value16,
                                uint32_t* value32);
uint32_t IO_ImageReadFinish(IoImage* image);
uint32_t IO_ImageReadLayer(IoImage* image, uint32_t rowCount, uint8_t** planes,
                           uint32_t bytesPerRow, uint32_t* rowsWritten);
uint32_t IO_Decompress(IoImage* image, uint32_t compression, uint32_t type, uint32_t mode,
                       const uint8_t* data, uint32_t size, uint32_t firstRow, uint32_t width,
                       uint32_t rowCount, uint8_t** planes, uint32_t bytesPerRow,
                       uint32_t* rowsWritten);
uint32_t IO_DecompressToPixr(IPWState* state, IoImage* image, uint32_t compression, uint32_t type,
                             uint32_t mode, const uint8_t* data, uint32_t size, uint32_t targetRow,
                             uint32_t width, uint32_t rowCount, pixr* target,
                             uint32_t* rowsDecoded);

// ---- annotations ----
uint32_t IO_GetAnnotationInfo(IoPage* page, uint32_t index, uint16_t* type, uint32_t* value1,
                              uint32_t* value2, uint32_t* value3, uint32_t* value4,
                              uint32_t* value5, uint32_t* dataLength);
uint32_t IO_GetAnnotationData(IoPage* page, uint32_t index, uint32_t size, uint8_t* buffer);

// ---- per-field getters (iogetfld): values of TIFF-FX documents, present 0 elsewhere ----
uint32_t IO_GetTag34730(IoPage* page, uint32_t* value, uint32_t* present);
uint32_t IO_GetDocInfoBlob(IoDoc* doc, const uint8_t** blob, uint16_t* length, uint32_t* present);
uint32_t IO_GetDefaultPage(IoDoc* doc, int32_t* page, uint32_t* present);
uint32_t IO_GetBitsPerSample(IoImage* image, const uint16_t** values, uint32_t* present);
uint32_t IO_GetYCbCrPositioning(IoImage* image, uint16_t* value, uint32_t* present);
uint32_t IO_GetYCbCrSubSampling(IoImage* image, uint16_t* horizontal, uint16_t* vertical,
                                uint32_t* present);
uint32_t IO_GetCompression(IoImage* image, uint16_t* value, uint32_t* present);
// The width of the rows a TIFF-FX image's strips are decoded at (TFX_GetStripWidth); absent for
// other documents, whose strips are decoded at the width IO_GetImageInfo reports.
uint32_t IO_GetStripWidth(IoImage* image, uint32_t* value, uint32_t* present);
uint32_t IO_GetDecode(IoImage* image, const uint32_t** rationals, uint32_t* count,
                      uint32_t* present);
uint32_t IO_GetFillOrder(IoImage* image, uint16_t* value, uint32_t* present);
uint32_t IO_GetArtistOrHostComputer(IoImage* image, const char** text, uint32_t* length,
                                    uint32_t* present);
uint32_t IO_GetDefaultImageColor(IoImage* image, const uint16_t** values, uint32_t* count,
                                 uint32_t* present);
uint32_t IO_GetImageDescription(IoImage* image, const char** text, uint32_t* length,
                                uint32_t* present);
uint32_t IO_GetTag34690(IoImage* image, uint32_t* value, uint32_t* present);
uint32_t IO_GetOrientation(IoImage* image, uint16_t* value, uint32_t* present);
uint32_t IO_GetPhotometricInterpretation(IoImage* image, uint16_t* value, uint32_t* present);
uint32_t IO_GetPlanarConfiguration(IoImage* image, uint16_t* value, uint32_t* present);
uint32_t IO_GetTag34693(IoImage* image, const uint8_t** data, uint32_t* length, uint32_t* present);
uint32_t IO_GetResolutionUnit(IoImage* image, uint16_t* value, uint32_t* present);
uint32_t IO_GetRowsPerStrip(IoImage* image, uint32_t* value, uint32_t* present);
uint32_t IO_GetSamplesPerPixel(IoImage* image, uint16_t* value, uint32_t* present);
uint32_t IO_GetSoftware(IoImage* image, const char** text, uint32_t* length, uint32_t* present);
uint32_t IO_GetThreshholding(IoImage* image, uint16_t* value, uint32_t* present);
uint32_t IO_GetT4Options(IoImage* image, uint32_t* value, uint32_t* present);
uint32_t IO_GetT6Options(IoImage* image, uint32_t* value, uint32_t* present);
uint32_t IO_GetVersionYear(IoImage* image, const uint8_t** bytes, uint32_t* count,
                           uint32_t* present);
uint32_t IO_GetYCbCrCoefficients(IoImage* image, const uint32_t** rationals, uint32_t* count,
                                 uint32_t* present);
uint32_t IO_GetPredictor(IoImage* image, uint16_t* value, uint32_t* present);
uint32_t IO_GetDocParameterA(IoDoc* doc, uint32_t* value, uint32_t* present);
uint32_t IO_GetDocParameterB(IoDoc* doc, uint32_t* value1, uint32_t* value2, uint32_t* present);
uint32_t IO_GetPageParameterA(IoPage* page, uint32_t* value, uint32_t* present);
uint32_t IO_GetPageParameterB(IoPage* page, uint8_t* value, uint32_t* present);
uint32_t IO_GetPageParameterC(IoPage* page, uint8_t* value, uint32_t* present);
uint32_t IO_GetPageParameterD(IoPage* page, uint16_t* value1, uint16_t* value2, uint32_t* present);
uint32_t IO_GetPageParameterE(IoPage* page, uint32_t* value, uint32_t* present);
uint32_t IO_GetPageParameterF(IoPage* page, uint32_t* value1, uint32_t* value2, uint32_t* present);

#endif  // MRC_DOCLAYER_IOMRC_H_
