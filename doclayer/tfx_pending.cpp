// tfx_pending.cpp: the TIFF / TIFF-FX reader before it is built.
//
// The format test is real (any TIFF header is claimed, so the dispatch routes plain TIFF files
// here); the instance is a bare handle record; every other operation answers 6.

#include <cstdlib>

#include "doclayer/iobytes.h"
#include "doclayer/tfx.h"

// Recognises a TIFF stream from its first eight bytes and reports where its first directory lies,
// but opens no document. An instance is made first, since the format test refuses a null one, and
// is released at the end. The functions that receive an instance to configure or end it check its
// self pointer and then its tag, so a bad handle and a handle of another kind get different codes.
// The format test keeps nothing in the instance; its results go out only through the output
// pointers.
struct TfxInstance {
  // Equals the record's own address from TFX_InitInstance onwards; a mismatch is answered with
  // kIoBadParam.
  TfxInstance* self;
  // Set to kTfxKindTag at creation and compared only after self has matched.
  uint32_t tag;
};

uint32_t TFX_InitInstance(void*, TfxInstance** out) {
  if (out == nullptr) return kIoBadParam;
  *out = static_cast<TfxInstance*>(calloc(1, sizeof(TfxInstance)));
  // On failure *out has already become null, so the caller is not left with an old handle.
  if (*out == nullptr) return kIoNoMemory;
  (*out)->self = *out;
  (*out)->tag = kTfxKindTag;
  return kIoOk;
}

// Checks the pair without keeping it: the record has no field for the functions, and instance
// memory continues to come from calloc. Both must be given, since a block from one allocator
// cannot be released by the other's free. The parameter named free hides the C library function
// inside this body.
uint32_t TFX_SetMallocFuncs(TfxInstance* instance, void*, IoAllocFn alloc, IoFreeFn free) {
  if (instance == nullptr || instance->self != instance) return kIoBadParam;
  if (instance->tag != kTfxKindTag) return kIoWrongKind;
  if (alloc == nullptr || free == nullptr) return kIoBadParam;
  return kIoOk;
}

uint32_t TFX_EndInstance(TfxInstance* instance) {
  if (instance == nullptr || instance->self != instance) return kIoBadParam;
  if (instance->tag != kTfxKindTag) return kIoWrongKind;
  // This is the C library free, matching the calloc in TFX_InitInstance whatever functions were
  // offered to TFX_SetMallocFuncs. The handle is invalid from here on.
  free(instance);
  return kIoOk;
}

// Rewinds the stream, reads the eight-byte header and checks the byte-order mark and then the
// number 42. Each output pointer may be null. The tell callback is not needed, and the instance is
// only tested for null, not for its self pointer or tag.
uint32_t TFX_IsTfx(void* instance, void* stream, IoReadFn read, IoSeekFn seek, IoTellFn,
                   uint8_t* kind, uint8_t* version, uint32_t* firstIfd) {
  // Clearing the outputs before the first test means that every error return leaves zeros. The
  // version stays 0 on success too.
  if (kind != nullptr) *kind = 0;
  if (version != nullptr) *version = 0;
  if (firstIfd != nullptr) *firstIfd = 0;
  if (instance == nullptr || read == nullptr || seek == nullptr) return kIoBadParam;
  // The callback signals success with 0. The rewind is needed because the caller may pass a stream
  // at any position; after a successful test it has been read past the header and is not put back.
  if (seek(stream, 0) != 0) return kIoSeekFailed;
  uint8_t h[8];
  // A stream shorter than eight bytes ends here with kIoShortRead, not kIoNotTiff, even if its
  // first bytes look like TIFF.
  if (read(stream, h, 8) != 8) return kIoShortRead;
  // II marks little-endian and MM big-endian files. Once one of them has matched, mm alone tells
  // the loaders which order to use.
  bool ii = h[0] == 'I' && h[1] == 'I', mm = h[0] == 'M' && h[1] == 'M';
  if (!ii && !mm) return kIoNotTiff;
  // The bytes 4D 4D 00 2A 00 00 00 08 and 49 49 2A 00 08 00 00 00 both give 42 here and a first
  // directory offset of 8. BigTIFF carries 43 in this place and is refused.
  if (ioLoad16(h + 2, mm) != 42) return kIoNotTiff;
  if (kind != nullptr) *kind = 7;
  // The offset is passed on as stored, without comparing it to the stream's length.
  if (firstIfd != nullptr) *firstIfd = ioLoad32(h + 4, mm);
  return kIoOk;
}

uint32_t TFX_OpenDocumentRead(TfxInstance*, void*, uint32_t, IoReadFn, IoWriteFn, IoSeekFn,
                              IoTellFn, IoOp4Fn, TfxDoc** out) {
  // Clears the handle so that a caller that closes or tests it after the error does not meet an
  // old value.
  if (out != nullptr) *out = nullptr;
  return kIoNotSupported;
}

// Each use defines a whole function with unnamed parameters, so handles are not checked and
// outputs are not written. To build one of these operations, remove its line and write the
// function out with the same parameter types.
#define TFX_PENDING(name, ...) \
  uint32_t name(__VA_ARGS__) { \
    return kIoNotSupported;    \
  }

// The answer is the same for a null handle as for any other, so it says nothing about the
// arguments.
TFX_PENDING(TFX_GetDocInfo, TfxDoc*, uint8_t*, uint8_t*, uint16_t*)
TFX_PENDING(TFX_CloseDocument, TfxDoc*)
TFX_PENDING(TFX_GetPageInfo, TfxDoc*, int32_t, uint32_t**, uint32_t*, uint16_t*, TfxPage**)
TFX_PENDING(TFX_GetImageInfo, TfxPage*, uint32_t, uint32_t, uint32_t*, uint32_t*, uint32_t*,
            uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint8_t*, TfxImage**)
TFX_PENDING(TFX_GetImageStats, TfxImage*, uint32_t*, uint32_t*, uint32_t**, uint32_t**)
TFX_PENDING(TFX_GetSubImageInfo, TfxImage*, uint32_t, int32_t*, int32_t*, int32_t*, int32_t*,
            int32_t*, int32_t*, int32_t*, int32_t*, TfxImage**)
TFX_PENDING(TFX_GetLayerInfo, TfxPage*, uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*,
            uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint8_t*, TfxImage**)
TFX_PENDING(TFX_GetStripInfo, TfxPage*, uint32_t, uint32_t*, uint32_t*, uint32_t*)
TFX_PENDING(TFX_ImageReadStart, TfxImage*, uint32_t)
TFX_PENDING(TFX_GetCompressedStripSize, TfxImage*, uint32_t, uint32_t*)
TFX_PENDING(TFX_CompressedReadStrip, TfxImage*, uint32_t, uint32_t, uint8_t**, uint32_t*, uint32_t*)
TFX_PENDING(TFX_ImageReadStrip, TfxImage*, uint32_t, uint32_t, uint8_t**, uint32_t, uint32_t,
            uint32_t*)
TFX_PENDING(TFX_ParseStripHeader, TfxImage*, const uint8_t*, uint32_t, uint16_t*, uint32_t**,
            const uint8_t**, uint32_t*)
TFX_PENDING(TFX_ReadDictionaryBlock, TfxDoc*, uint32_t, uint8_t**, uint32_t*, uint32_t*, uint16_t*,
            uint32_t*)
TFX_PENDING(TFX_ImageReadFinish, TfxImage*)
TFX_PENDING(TFX_ImageReadLayer, TfxImage*, uint32_t, uint8_t**, uint32_t, uint32_t*)
TFX_PENDING(TFX_Decompress, TfxImage*, uint32_t, uint32_t, uint32_t, const uint8_t*, uint32_t,
            uint32_t, uint32_t, uint32_t, uint8_t**, uint32_t, uint32_t*)
TFX_PENDING(wp_TfxDecompressStrip, IPWState*, TfxImage*, uint32_t, uint32_t, uint32_t,
            const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, pixr*, uint32_t*)
TFX_PENDING(TFX_GetAnnotationInfo, TfxPage*, uint32_t, uint16_t*, uint32_t*, uint32_t*, uint32_t*,
            uint32_t*, uint32_t*, uint32_t*)
TFX_PENDING(TFX_GetAnnotationData, TfxPage*, uint32_t, uint32_t, uint8_t*)
TFX_PENDING(TFX_GetTag34730, TfxPage*, uint32_t*, uint32_t*)
TFX_PENDING(TFX_GetDocInfoBlob, TfxDoc*, const uint8_t**, uint16_t*, uint32_t*)
TFX_PENDING(TFX_GetDefaultPage, TfxDoc*, int32_t*, uint32_t*)
TFX_PENDING(TFX_GetBitsPerSample, TfxImage*, const uint16_t**, uint32_t*)
TFX_PENDING(TFX_GetYCbCrPositioning, TfxImage*, uint16_t*, uint32_t*)
TFX_PENDING(TFX_GetYCbCrSubSampling, TfxImage*, uint16_t*, uint16_t*, uint32_t*)
TFX_PENDING(TFX_GetCompression, TfxImage*, uint16_t*, uint32_t*)
TFX_PENDING(TFX_GetDecode, TfxImage*, const uint32_t**, uint32_t*, uint32_t*)
TFX_PENDING(TFX_GetFillOrder, TfxImage*, uint16_t*, uint32_t*)
TFX_PENDING(TFX_GetArtistOrHostComputer, TfxImage*, const char**, uint32_t*, uint32_t*)
TFX_PENDING(TFX_GetDefaultImageColor, TfxImage*, const uint16_t**, uint32_t*, uint32_t*)
TFX_PENDING(TFX_GetImageDescription, TfxImage*, const char**, uint32_t*, uint32_t*)
TFX_PENDING(TFX_GetTag34690, TfxImage*, uint32_t*, uint32_t*)
TFX_PENDING(TFX_GetOrientation, TfxImage*, uint16_t*, uint32_t*)
TFX_PENDING(TFX_GetPhotometricInterpretation, TfxImage*, uint16_t*, uint32_t*)
TFX_PENDING(TFX_GetPlanarConfiguration, TfxImage*, uint16_t*, uint32_t*)
TFX_PENDING(TFX_GetTag34693, TfxImage*, const uint8_t**, uint32_t*, uint32_t*)
TFX_PENDING(TFX_GetResolutionUnit, TfxImage*, uint16_t*, uint32_t*)
TFX_PENDING(TFX_GetRowsPerStrip, TfxImage*, uint32_t*, uint32_t*)
TFX_PENDING(TFX_GetSamplesPerPixel, TfxImage*, uint16_t*, uint32_t*)
TFX_PENDING(TFX_GetSoftware, TfxImage*, const char**, uint32_t*, uint32_t*)
TFX_PENDING(TFX_GetThreshholding, TfxImage*, uint16_t*, uint32_t*)
TFX_PENDING(TFX_GetT4Options, TfxImage*, uint32_t*, uint32_t*)
TFX_PENDING(TFX_GetT6Options, TfxImage*, uint32_t*, uint32_t*)
TFX_PENDING(TFX_GetVersionYear, TfxImage*, const uint8_t**, uint32_t*, uint32_t*)
TFX_PENDING(TFX_GetYCbCrCoefficients, TfxImage*, const uint32_t**, uint32_t*, uint32_t*)
TFX_PENDING(TFX_GetPredictor, TfxImage*, uint16_t*, uint32_t*)
TFX_PENDING(TFX_GetDocParameterA, TfxDoc*, uint32_t*, uint32_t*)
TFX_PENDING(TFX_GetDocParameterB, TfxDoc*, uint32_t*, uint32_t*, uint32_t*)
TFX_PENDING(TFX_GetPageParameterA, TfxPage*, uint32_t*, uint32_t*)
TFX_PENDING(TFX_GetPageParameterB, TfxPage*, uint8_t*, uint32_t*)
TFX_PENDING(TFX_GetPageParameterC, TfxPage*, uint8_t*, uint32_t*)
TFX_PENDING(TFX_GetPageParameterD, TfxPage*, uint16_t*, uint16_t*, uint32_t*)
TFX_PENDING(TFX_GetPageParameterE, TfxPage*, uint32_t*, uint32_t*)
TFX_PENDING(TFX_GetPageParameterF, TfxPage*, uint32_t*, uint32_t*, uint32_t*)
