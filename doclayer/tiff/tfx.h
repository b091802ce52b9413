// tfx.h: the TIFF / TIFF-FX reader of the document layer.
//
// Reads every TIFF file the VUDA test does not claim: plain TIFF pages and TIFF-FX pages whose
// Mixed Raster Content layers are described by ImageLayer, SubIFDs, GlobalParametersIFD and the
// private tags.  Operations answer document-layer codes (doclayer/iomrc.h); kIoWrongKind is also
// this reader's warning for a value it does not support and kIoProfileWarning its profile warning,
// both of which come with a complete description.  The first argument of every operation is a
// handle of this reader: NULL or a record that does not point to itself answers kIoBadParam,
// another kind tag kIoWrongKind.
//
//   Instance   TFX_InitInstance, TFX_SetMallocFuncs, TFX_EndInstance, TFX_IsTfx
//   Document   TFX_OpenDocumentRead, TFX_GetDocInfo, TFX_CloseDocument, TFX_ClassifyDocument
//   Page       TFX_GetPageInfo, TFX_GetImageInfo, TFX_GetLayerInfo, TFX_GetSubImageInfo,
//              TFX_LocateStripRows, TFX_GetStripInfo, TFX_MarkImage, TFX_GetImageStats
//   Strips     TFX_ImageReadStart ... TFX_ImageReadFinish, TFX_ImageReadLayer, TFX_Decompress,
//              wp_TfxDecompressStrip
//   Annotations TFX_GetAnnotationInfo, TFX_GetAnnotationData
//   Profiles   TFX_ApplyProfileLimits, NearestResolutionPair, NearestResolution
//   Fields     TFX_Get<Field> (one per field), wp_TfxSetPageFlag, wp_TfxSetDocFlag

#ifndef MRC_DOCLAYER_TFX_H_
#define MRC_DOCLAYER_TFX_H_

#include <cstdint>

#include "doclayer/iomrc.h"

struct TfxInstance;
struct TfxDoc;
struct TfxPage;
struct TfxImage;

// ---- instance and format test ----
uint32_t TFX_InitInstance(void* arg, TfxInstance** out);
uint32_t TFX_SetMallocFuncs(TfxInstance* instance, void* user, IoAllocFn alloc, IoFreeFn free);
uint32_t TFX_EndInstance(TfxInstance* instance);
// Only checks that an instance is given: the dispatch layer passes its own instance here.
uint32_t TFX_IsTfx(void* instance, void* stream, IoReadFn read, IoSeekFn seek, IoTellFn tell,
                   uint8_t* kind, uint8_t* version, uint32_t* firstIfd);

// ---- document ----
uint32_t TFX_OpenDocumentRead(TfxInstance* instance, void* stream, uint32_t aux, IoReadFn read,
                              IoWriteFn write, IoSeekFn seek, IoTellFn tell, IoOp4Fn op4,
                              TfxDoc** out);
uint32_t TFX_GetDocInfo(TfxDoc* doc, uint8_t* kind, uint8_t* version, uint16_t* pageCount);
uint32_t TFX_CloseDocument(TfxDoc* doc);
uint32_t TFX_ClassifyDocument(TfxDoc* doc, uint32_t* docClass);

// ---- pages and images ----
uint32_t TFX_GetPageInfo(TfxDoc* doc, int32_t pageNumber, uint32_t** layerCounts,
                         uint32_t* layerCount, uint16_t* annotationCount, TfxPage** out);
uint32_t TFX_GetImageInfo(TfxPage* page, uint32_t layer, uint32_t index, uint32_t* x, uint32_t* y,
                          uint32_t* xRes, uint32_t* yRes, uint32_t* width, uint32_t* height,
                          uint32_t* rowsPerStrip, uint32_t* compression, uint32_t* type,
                          uint8_t* palette, TfxImage** out);
uint32_t TFX_GetLayerInfo(TfxPage* page, uint32_t layer, uint32_t* x, uint32_t* y, uint32_t* xRes,
                          uint32_t* yRes, uint32_t* width, uint32_t* height, uint32_t* compression,
                          uint32_t* type, uint8_t* palette, TfxImage** out);
uint32_t TFX_GetImageStats(TfxImage* image, uint32_t* totalBytes, uint32_t* idCount, uint32_t** ids,
                           uint32_t** sizes);
uint32_t TFX_GetSubImageInfo(TfxImage* image, uint32_t index, int32_t* x, int32_t* y, int32_t* xRes,
                             int32_t* yRes, int32_t* width, int32_t* height, int32_t* rowsPerStrip,
                             int32_t* compression, TfxImage** out);
uint32_t TFX_LocateStripRows(TfxImage* image, uint32_t row, uint32_t* strip, uint32_t* firstRow,
                             uint32_t* rowCount);
uint32_t TFX_GetStripInfo(TfxPage* page, uint32_t row, uint32_t* strip, uint32_t* firstRow,
                          uint32_t* rowCount);
uint32_t TFX_MarkImage(TfxImage* image);

// ---- strips ----
uint32_t TFX_ImageReadStart(TfxImage* image, uint32_t mode);
uint32_t TFX_GetCompressedStripSize(TfxImage* image, uint32_t row, uint32_t* size);
uint32_t TFX_CompressedReadStrip(TfxImage* image, uint32_t row, uint32_t rowCount, uint8_t** buffer,
                                 uint32_t* capacity, uint32_t* byteCount);
uint32_t TFX_ImageReadStrip(TfxImage* image, uint32_t firstRow, uint32_t rowCount, uint8_t** planes,
                            uint32_t bytesPerRow, uint32_t firstTargetRow, uint32_t* rowsRead);
uint32_t TFX_ParseStripHeader(TfxImage* image, const uint8_t* strip, uint32_t size,
                              uint16_t* idCount, uint32_t** ids, const uint8_t** data,
                              uint32_t* dataLength);
uint32_t TFX_ReadDictionaryBlock(TfxDoc* doc, uint32_t objectId, uint8_t** buffer,
                                 uint32_t* dataLength, uint32_t* bufferSize, uint16_t* value16,
                                 uint32_t* value32);
uint32_t TFX_ImageReadFinish(TfxImage* image);
uint32_t TFX_ImageReadLayer(TfxImage* image, uint32_t rowCount, uint8_t** planes,
                            uint32_t bytesPerRow, uint32_t* rowsWritten);
uint32_t TFX_Decompress(TfxImage* image, uint32_t compression, uint32_t type, uint32_t mode,
                        const uint8_t* data, uint32_t size, uint32_t firstRow, uint32_t width,
                        uint32_t rowCount, uint8_t** planes, uint32_t bytesPerRow,
                        uint32_t* rowsWritten);
uint32_t wp_TfxDecompressStrip(IPWState* state, TfxImage* image, uint32_t compression,
                               uint32_t type, uint32_t mode, const uint8_t* data, uint32_t size,
                               uint32_t targetRow, uint32_t width, uint32_t rowCount, pixr* target,
                               uint32_t* rowsDecoded);

// ---- annotations ----
uint32_t TFX_GetAnnotationInfo(TfxPage* page, uint32_t index, uint16_t* type, uint32_t* value1,
                               uint32_t* value2, uint32_t* value3, uint32_t* value4,
                               uint32_t* value5, uint32_t* dataLength);
uint32_t TFX_GetAnnotationData(TfxPage* page, uint32_t index, uint32_t size, uint8_t* buffer);

// ---- profiles ----
struct TfxResolutionPair {
  uint32_t x;
  uint32_t y;
};
uint32_t TFX_ApplyProfileLimits(TfxPage* page, uint32_t layer, uint32_t order, uint32_t type,
                                uint32_t* x, uint32_t* y, uint32_t* xRes, uint32_t* yRes,
                                uint32_t* width, uint32_t height, uint32_t rowsPerStrip,
                                const uint8_t* palette, uint32_t compression,
                                uint32_t* photometric);
void NearestResolutionPair(uint32_t x, uint32_t y, uint32_t* outX, uint32_t* outY,
                           const TfxResolutionPair* table, uint32_t count);
void NearestResolution(uint32_t value, uint32_t* out, const uint32_t* table, uint32_t count);

// ---- field getters: present is 1 when the field was in the file, and the values are valid ----
uint32_t TFX_GetTag34730(TfxPage* page, uint32_t* value, uint32_t* present);
uint32_t TFX_GetDocInfoBlob(TfxDoc* doc, const uint8_t** blob, uint16_t* length, uint32_t* present);
uint32_t TFX_GetBitsPerSample(TfxImage* image, const uint16_t** values, uint32_t* present);
uint32_t TFX_GetYCbCrPositioning(TfxImage* image, uint16_t* value, uint32_t* present);
uint32_t TFX_GetYCbCrSubSampling(TfxImage* image, uint16_t* horizontal, uint16_t* vertical,
                                 uint32_t* present);
uint32_t TFX_GetDocParameterA(TfxDoc* doc, uint32_t* value, uint32_t* present);
uint32_t TFX_GetCompression(TfxImage* image, uint16_t* value, uint32_t* present);
// The width of the rows the image's strips are decoded at: TFX_GetImageInfo reports a layer
// image that reaches past the page narrower, cut to the page, but its strips are decoded whole
// into a strip image of this width before the rows are cut (present is always 1).
uint32_t TFX_GetStripWidth(TfxImage* image, uint32_t* value, uint32_t* present);
uint32_t TFX_GetPageParameterA(TfxPage* page, uint32_t* value, uint32_t* present);
// The Decode rationals are signed: numerator and denominator of each are int32 in uint32 slots.
uint32_t TFX_GetDecode(TfxImage* image, const uint32_t** rationals, uint32_t* count,
                       uint32_t* present);
uint32_t TFX_GetDocParameterB(TfxDoc* doc, uint32_t* value1, uint32_t* value2, uint32_t* present);
uint32_t TFX_GetPageParameterB(TfxPage* page, uint8_t* value, uint32_t* present);
uint32_t TFX_GetFillOrder(TfxImage* image, uint16_t* value, uint32_t* present);
uint32_t TFX_GetArtistOrHostComputer(TfxImage* image, const char** text, uint32_t* length,
                                     uint32_t* present);
uint32_t TFX_GetDefaultImageColor(TfxImage* image, const uint16_t** values, uint32_t* count,
                                  uint32_t* present);
uint32_t TFX_GetImageDescription(TfxImage* image, const char** text, uint32_t* length,
                                 uint32_t* present);
uint32_t TFX_GetTag34690(TfxImage* image, uint32_t* value, uint32_t* present);
uint32_t TFX_GetPageParameterC(TfxPage* page, uint8_t* value, uint32_t* present);
uint32_t TFX_GetOrientation(TfxImage* image, uint16_t* value, uint32_t* present);
uint32_t TFX_GetPageParameterD(TfxPage* page, uint16_t* value1, uint16_t* value2,
                               uint32_t* present);
uint32_t TFX_GetPhotometricInterpretation(TfxImage* image, uint16_t* value, uint32_t* present);
uint32_t TFX_GetPlanarConfiguration(TfxImage* image, uint16_t* value, uint32_t* present);
uint32_t TFX_GetPageParameterE(TfxPage* page, uint32_t* value, uint32_t* present);
uint32_t TFX_GetDefaultPage(TfxDoc* doc, int32_t* page, uint32_t* present);
uint32_t TFX_GetTag34693(TfxImage* image, const uint8_t** data, uint32_t* length,
                         uint32_t* present);
uint32_t TFX_GetResolutionUnit(TfxImage* image, uint16_t* value, uint32_t* present);
uint32_t TFX_GetRowsPerStrip(TfxImage* image, uint32_t* value, uint32_t* present);
uint32_t TFX_GetSamplesPerPixel(TfxImage* image, uint16_t* value, uint32_t* present);
uint32_t TFX_GetSoftware(TfxImage* image, const char** text, uint32_t* length, uint32_t* present);
uint32_t TFX_GetPageParameterF(TfxPage* page, uint32_t* value1, uint32_t* value2,
                               uint32_t* present);
uint32_t TFX_GetThreshholding(TfxImage* image, uint16_t* value, uint32_t* present);
uint32_t TFX_GetT4Options(TfxImage* image, uint32_t* value, uint32_t* present);
uint32_t TFX_GetT6Options(TfxImage* image, uint32_t* value, uint32_t* present);
uint32_t TFX_GetVersionYear(TfxImage* image, const uint8_t** bytes, uint32_t* count,
                            uint32_t* present);
uint32_t TFX_GetYCbCrCoefficients(TfxImage* image, const uint32_t** rationals, uint32_t* count,
                                  uint32_t* present);
uint32_t TFX_GetPredictor(TfxImage* image, uint16_t* value, uint32_t* present);

uint32_t wp_TfxSetPageFlag(TfxPage* page);
uint32_t wp_TfxSetDocFlag(TfxDoc* doc);

#endif  // MRC_DOCLAYER_TFX_H_
