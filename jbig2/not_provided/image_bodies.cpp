// image_bodies.cpp: the pixel bodies of image files, which the library does not provide.
//
// The image file readers and writers (bitmaps/image_files.cpp) read and write the headers
// themselves and hand the pixels to these functions; each answers kJb2NotProvided and does
// nothing else, so no file can be read or written in full.
//
//   VekImage_loadRaw, VekImage_loadRawF, VekImage_readGrayRaw, VekImage_readFloatRaw,
//   VekImage_readRGBRaw, VekImage_readDoubleRaw, VekImage_readLongRaw, VekImage_readShortRaw,
//   VekImage_readRGBFloatRaw, VekImage_readPackedRaw, VekImage_saveRaw_, VekImage_saveRawF_,
//   VekImage_saveGrayRaw, VekImage_saveFloatRaw, VekImage_saveRGBRaw, VekImage_saveDoubleRaw,
//   VekImage_saveBinaryRaw, VekImage_saveLongRaw, VekImage_saveShortRaw,
//   VekImage_saveRGBFloatRaw, VekImage_savePackedRaw

#include "jbig2/not_provided/not_provided.h"

int32_t VekImage_loadRaw(VekImage*, PlatFile*) {
  return kJb2NotProvided;
}
int32_t VekImage_loadRawF(VekImage*, PlatFile*) {
  return kJb2NotProvided;
}
int32_t VekImage_readGrayRaw(VekImage*, PlatFile*) {
  return kJb2NotProvided;
}
int32_t VekImage_readFloatRaw(VekImage*, PlatFile*) {
  return kJb2NotProvided;
}
int32_t VekImage_readRGBRaw(VekImage*, PlatFile*) {
  return kJb2NotProvided;
}
int32_t VekImage_readDoubleRaw(VekImage*, PlatFile*) {
  return kJb2NotProvided;
}
int32_t VekImage_readLongRaw(VekImage*, PlatFile*) {
  return kJb2NotProvided;
}
int32_t VekImage_readShortRaw(VekImage*, PlatFile*) {
  return kJb2NotProvided;
}
int32_t VekImage_readRGBFloatRaw(VekImage*, PlatFile*) {
  return kJb2NotProvided;
}
int32_t VekImage_readPackedRaw(VekImage*, PlatFile*) {
  return kJb2NotProvided;
}
int32_t VekImage_saveRaw_(const VekImage*, PlatFile*) {
  return kJb2NotProvided;
}
int32_t VekImage_saveRawF_(const VekImage*, PlatFile*) {
  return kJb2NotProvided;
}
int32_t VekImage_saveGrayRaw(const VekImage*, PlatFile*) {
  return kJb2NotProvided;
}
int32_t VekImage_saveFloatRaw(const VekImage*, PlatFile*) {
  return kJb2NotProvided;
}
int32_t VekImage_saveRGBRaw(const VekImage*, PlatFile*) {
  return kJb2NotProvided;
}
int32_t VekImage_saveDoubleRaw(const VekImage*, PlatFile*) {
  return kJb2NotProvided;
}
int32_t VekImage_saveBinaryRaw(const VekImage*, PlatFile*) {
  return kJb2NotProvided;
}
int32_t VekImage_saveLongRaw(const VekImage*, PlatFile*) {
  return kJb2NotProvided;
}
int32_t VekImage_saveShortRaw(const VekImage*, PlatFile*) {
  return kJb2NotProvided;
}
int32_t VekImage_saveRGBFloatRaw(const VekImage*, PlatFile*) {
  return kJb2NotProvided;
}
int32_t VekImage_savePackedRaw(const VekImage*, PlatFile*) {
  return kJb2NotProvided;
}
