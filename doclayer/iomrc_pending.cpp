// iomrc_pending.cpp: the dispatch interface before any format reader exists.
//
// The instance is real (the reader's Init needs one); every format operation answers as the
// document layer does for a stream no reader claims (19, not a TIFF file) or 6.

#include <cstdlib>

#include "doclayer/iomrc.h"

// Creates and ends a real instance handle while answering for streams without ever reading one. A
// caller makes the instance, asks for the file type and hears that it is unknown, and an attempt
// to open a document yields a null handle. No document, page or image can therefore come from
// here, which is why the operations that take such a handle mostly answer kIoBadParam without
// looking at it. Control never passes from one operation to another; the instance record is the
// only state.
struct IoInstance {
  // Holds the record's own address while the instance is live, so a handle can be tested by
  // comparing the two.
  IoInstance* self;
  uint32_t tag;
};

uint32_t IO_InitInstance(void*, IoInstance** out) {
  if (out == nullptr) return kIoBadParam;
  *out = static_cast<IoInstance*>(calloc(1, sizeof(IoInstance)));
  // calloc's result is already stored, so on failure the caller's handle is null rather than
  // stale.
  if (*out == nullptr) return kIoNoMemory;
  (*out)->self = *out;
  (*out)->tag = 0x494f00;
  return kIoOk;
}

uint32_t IO_SetMallocFuncs(IoInstance*, void*, IoAllocFn, IoFreeFn) {
  return kIoNotSupported;
}
uint32_t IO_FreeMemory(IoInstance*, void**) {
  return kIoNotSupported;
}

uint32_t IO_EndInstance(IoInstance* instance) {
  // The null test must come first because the second test reads through the pointer. The caller's
  // own copy of the handle is not cleared and must not be used after success.
  if (instance == nullptr || instance->self != instance) return kIoBadParam;
  free(instance);
  return kIoOk;
}

uint32_t IO_GetFileType(IoInstance*, void*, IoReadFn, IoSeekFn, IoTellFn, int32_t* type, uint8_t*,
                        uint8_t*, uint32_t*) {
  // Sets the type even though the answer is an error, so a caller that looks only at the type sees
  // a defined value. The stream callbacks are not called and the other outputs are not written.
  if (type != nullptr) *type = kIoFileUnknown;
  return kIoNotTiff;
}

uint32_t IO_OpenDocumentRead(IoInstance*, void*, uint32_t, IoReadFn, IoWriteFn, IoSeekFn, IoTellFn,
                             IoOp4Fn, IoDoc** out) {
  if (out != nullptr) *out = nullptr;
  return kIoNotSupported;
}
uint32_t IO_GetDocInfo(IoDoc*, uint8_t*, uint8_t*, uint16_t*) {
  // Outputs stay as the caller left them, here and in the operations below that answer the same
  // code.
  return kIoBadParam;
}
uint32_t IO_GetPageInfo(IoDoc*, int32_t, uint32_t**, uint32_t*, uint16_t*, IoPage**) {
  return kIoBadParam;
}
uint32_t IO_GetImageInfo(IoPage*, uint32_t, uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*,
                         uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint8_t*, uint32_t*,
                         IoImage**) {
  return kIoBadParam;
}
uint32_t IO_GetSubImageInfo(IoImage*, uint32_t, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*,
                            int32_t*, int32_t*, int32_t*, IoImage**) {
  return kIoBadParam;
}
uint32_t IO_GetLayerInfo(IoPage*, uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*,
                         uint32_t*, uint32_t*, uint32_t*, uint8_t*, IoImage**) {
  return kIoBadParam;
}
uint32_t IO_ImageReadStart(IoImage*, uint32_t) {
  return kIoBadParam;
}
uint32_t IO_ImageReadStrip(IoImage*, uint32_t, uint32_t, uint8_t**, uint32_t, uint32_t, uint32_t*) {
  return kIoBadParam;
}
uint32_t IO_ImageReadLayer(IoImage*, uint32_t, uint8_t**, uint32_t, uint32_t*) {
  return kIoBadParam;
}
uint32_t IO_CompressedReadStrip(IoImage*, uint32_t, uint32_t, uint8_t**, uint32_t*, uint32_t*) {
  return kIoBadParam;
}
uint32_t IO_ImageReadFinish(IoImage*) {
  return kIoBadParam;
}
uint32_t IO_GetAnnotationInfo(IoPage*, uint32_t, uint16_t*, uint32_t*, uint32_t*, uint32_t*,
                              uint32_t*, uint32_t*, uint32_t*) {
  return kIoBadParam;
}
uint32_t IO_GetAnnotationData(IoPage*, uint32_t, uint32_t, uint8_t*) {
  return kIoBadParam;
}
uint32_t IO_CloseDocument(IoDoc*) {
  return kIoBadParam;
}
uint32_t IO_GetCompression(IoImage*, uint16_t*, uint32_t* present) {
  // Success with present at 0 means there is no compression value; the uint16_t output is not
  // written, so test present before using it.
  if (present != nullptr) *present = 0;
  return kIoOk;
}
