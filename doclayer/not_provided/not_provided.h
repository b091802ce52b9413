// not_provided.h: the operations of the document layer that this system does not provide.
//
// Each exists under its name so that its callers build and run, answers kIoNotSupported (6)
// and does nothing else.  The bodies live in this folder, one file per topic (README.md); a
// function that does part of its work and then stops with 6 stays with its topic.  Only the
// formats' records are named here, so every folder of the document layer may include it.

#ifndef MRC_DOCLAYER_NOT_PROVIDED_NOT_PROVIDED_H_
#define MRC_DOCLAYER_NOT_PROVIDED_NOT_PROVIDED_H_

#include <cstdint>

#include "doclayer/iomrc.h"

struct pixr;
struct MrcInstance;
struct TfxDoc;
struct TfxImage;

// ---- the MRC_ family (mrc_family.cpp, unit mrcstub) ----
// The dispatch layer's third document family: detection never yields it, and every operation
// names itself to the family's trace routine and answers kIoNotSupported.
uint32_t MRC_InitInstance(void* arg, MrcInstance** out);
uint32_t MRC_SetMallocFuncs(MrcInstance* instance, void* user, IoAllocFn alloc, IoFreeFn free);
uint32_t MRC_GetInstance(void* handle, MrcInstance** out);
uint32_t MRC_EndInstance(MrcInstance* instance);
uint32_t MRC_IsMrc(void* instance, void* stream, IoReadFn read, IoSeekFn seek, IoTellFn tell,
                   uint8_t* kind, uint8_t* version);
uint32_t MRC_OpenDocumentRead(MrcInstance* instance, void* stream, uint32_t aux, IoReadFn read,
                              IoWriteFn write, IoSeekFn seek, IoTellFn tell, IoOp4Fn op4,
                              void** out);
uint32_t MRC_GetDocInfo(void* doc, uint8_t* kind, uint8_t* version, uint16_t* pageCount);
uint32_t MRC_GetPageInfo(void* doc, int32_t pageIndex, uint32_t** layerCounts, uint32_t* layerCount,
                         uint16_t* annotationCount, void** out);
uint32_t MRC_GetImageInfo(void* page, uint32_t layer, uint32_t index, uint32_t* x, uint32_t* y,
                          uint32_t* xRes, uint32_t* yRes, uint32_t* width, uint32_t* height,
                          uint32_t* rowsPerStrip, uint32_t* compression, uint32_t* type,
                          uint8_t* palette, void** out);
uint32_t MRC_GetImageStats(void* image, uint32_t* totalBytes, uint32_t* idCount, uint32_t** ids,
                           uint32_t** sizes);
uint32_t MRC_ImageReadStart(void* image, uint32_t mode);
uint32_t MRC_GetCompressedStripSize(void* image, uint32_t row, uint32_t* size);
uint32_t MRC_CompressedReadStrip(void* image, uint32_t row, uint32_t rowCount, uint8_t** buffer,
                                 uint32_t* capacity, uint32_t* byteCount);
uint32_t MRC_ImageReadStrip(void* image, uint32_t firstRow, uint32_t rowCount, uint8_t** planes,
                            uint32_t bytesPerRow, uint32_t firstTargetRow, uint32_t* rowsRead);
uint32_t MRC_ImageReadFinish(void* image);
uint32_t MRC_GetLayerInfo(void* page, uint32_t layer, uint32_t* x, uint32_t* y, uint32_t* xRes,
                          uint32_t* yRes, uint32_t* width, uint32_t* height, uint32_t* compression,
                          uint32_t* type, uint8_t* palette, void** out);
uint32_t MRC_ImageReadLayer(void* image, uint32_t rowCount, uint8_t** planes, uint32_t bytesPerRow,
                            uint32_t* rowsWritten);
uint32_t MRC_GetAnnotationInfo(void* page, uint32_t index, uint16_t* type, uint32_t* value1,
                               uint32_t* value2, uint32_t* value3, uint32_t* value4,
                               uint32_t* value5, uint32_t* dataLength);
uint32_t MRC_GetAnnotationData(void* page, uint32_t index, uint32_t size, uint8_t* buffer);
uint32_t MRC_CloseDocument(void* doc);
uint32_t MRC_Decompress(void* image, uint32_t compression, uint32_t type, uint32_t mode,
                        const uint8_t* data, uint32_t size, uint32_t firstRow, uint32_t width,
                        uint32_t rowCount, uint8_t** planes, uint32_t bytesPerRow,
                        uint32_t* rowsWritten);
uint32_t w_MrcShareIPWState(IPWState* state, void* instance);
uint32_t w_MrcReadStrip(IPWState* state, void* image, pixr* target);
uint32_t wp_MrcClearPixrRegion(IPWState* state, pixr* target, uint32_t x, uint32_t y,
                               uint32_t width, uint32_t height);
uint32_t w_MrcDecompress(IPWState* state, void* image, uint32_t compression, uint32_t type,
                         uint32_t mode, const uint8_t* data, uint32_t size, uint32_t targetRow,
                         uint32_t width, uint32_t rowCount, pixr* target, uint32_t* rowsDecoded);
uint32_t wp_MrcUnpackImage(IPWState* state, void* image, pixr* target);
uint32_t w_MrcImageReadLayer(IPWState* state, void* image, pixr* target, uint32_t* rows);
uint32_t wp_MrcIPWState(void* doc, IPWState** state);
uint32_t wp_MrcDecompressStripMH(IPWState* state, void* image, const uint8_t* data, uint32_t size,
                                 pixr* target);
uint32_t wp_MrcDecompressStripMMR(IPWState* state, void* image, const uint8_t* data, uint32_t size,
                                  pixr* target);

// ---- TIFF-FX token and JBIG2 strips (tfx_tokens.cpp) ----
uint32_t wp_TfxDetokenizeImage(IPWState* state, TfxImage* image, const uint8_t* data, uint32_t size,
                               pixr* target, uint32_t targetRow, uint32_t rowCount);
uint32_t wp_TfxReadTokenDictionary(TfxDoc* doc, uint32_t objectId);

// ---- VUDA conversions (vuda_conversions.cpp) ----
uint32_t w_VudConvertImage(IPWState* state, pixr* image, uint32_t type, uint32_t photometric);
uint32_t wp_VudPcToPixr(IPWState* state, pixr* image);

#endif  // MRC_DOCLAYER_NOT_PROVIDED_NOT_PROVIDED_H_
