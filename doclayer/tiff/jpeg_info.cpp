// jpeg_info.cpp: what a JPEG strip of a TIFF-FX image is before it is decoded: the glue's
// output mode for the image type, and the stream's size read from its header alone.
//
//   tfxJpegModeOf, wp_TfxGetJpegInfo

#include "doclayer/common/jpeg_strips.h"
#include "doclayer/tiff/tfx_internal.h"

int32_t tfxJpegModeOf(uint32_t channels, uint32_t type) {
  if (channels == 3) return kIoJpegRgb;
  if (type == kDocGray8 || type == kDocPalette8 || type == kDocCmyk32) return kIoJpegGray8;
  if (type == kDocGray4 || type == kDocPalette4 || type == kDocCmyk16) return kIoJpegGray4;
  return 0;
}

uint32_t wp_TfxGetJpegInfo(IPWState* state, uint32_t type, TfxJpegInfo* info) {
  if (info == nullptr || info->buffer == nullptr) return kIoBadParam;
  info->width = 0;
  info->height = 0;
  // A stream whose header cannot be read is damaged data, not a stream of size 0.
  const uint32_t rc =
      ioJpegSize(state, info->buffer, info->length, tfxJpegModeOf(ioChannelsOfType(type), type), 0,
                 &info->width, &info->height);
  return rc == kIoOk ? kIoOk : kIoCorrupt;
}
