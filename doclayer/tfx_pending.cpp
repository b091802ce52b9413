// tfx_pending.cpp: the TIFF / TIFF-FX reader's strip, statistics and annotation-record
// operations before they are built: each answers 6.

#include "doclayer/tfx.h"

#define TFX_PENDING(name, ...) \
  uint32_t name(__VA_ARGS__) { \
    return kIoNotSupported;    \
  }

TFX_PENDING(TFX_GetImageStats, TfxImage*, uint32_t*, uint32_t*, uint32_t**, uint32_t**)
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
