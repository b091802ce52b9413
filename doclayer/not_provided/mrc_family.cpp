// mrc_family.cpp: the MRC_ document family and its strip functions, which this system does not
// provide.  Every operation exists, names itself to the trace routine and answers
// kIoNotSupported.
//
//   MRC_InitInstance ... MRC_Decompress, w_MrcShareIPWState ... wp_MrcDecompressStripMMR

#include "doclayer/not_provided/not_provided.h"

namespace {

// The trace routine of the family; it records nothing in this system.
uint32_t mrcTrace(const char*) {
  // The macro below discards this result, so changing it would not alter what an operation
  // answers.
  return 0;
}

}  // namespace

// Defines one complete function per use: #name turns the function's name into the string passed to
// mrcTrace, and the variadic part lets a parameter list with commas through as one piece. For
// example, MRC_NOT_PROVIDED(MRC_CloseDocument, void*) becomes a function taking void* that traces
// "MRC_CloseDocument" and returns kIoNotSupported. The body ends with its own brace, so uses take
// no semicolon.
#define MRC_NOT_PROVIDED(name, ...) \
  uint32_t name(__VA_ARGS__) {      \
    mrcTrace(#name);                \
    return kIoNotSupported;         \
  }

// The parameter types here must match the declarations in not_provided.h exactly. C++ would accept
// a differing list as a separate overload, and the declared function would then be left without a
// body when its callers are linked. Since the parameters have no names, the bodies cannot write
// through them: output pointers, including the handles of the init and open operations, keep
// whatever the caller put there. Callers have to go by the return code, or set their outputs
// beforehand. An operation that later gains real work needs to leave this list and be written out
// with named parameters, or it will be defined twice.
MRC_NOT_PROVIDED(MRC_InitInstance, void*, MrcInstance**)
MRC_NOT_PROVIDED(MRC_SetMallocFuncs, MrcInstance*, void*, IoAllocFn, IoFreeFn)
MRC_NOT_PROVIDED(MRC_GetInstance, void*, MrcInstance**)
MRC_NOT_PROVIDED(MRC_EndInstance, MrcInstance*)
MRC_NOT_PROVIDED(MRC_IsMrc, void*, void*, IoReadFn, IoSeekFn, IoTellFn, uint8_t*, uint8_t*)
MRC_NOT_PROVIDED(MRC_OpenDocumentRead, MrcInstance*, void*, uint32_t, IoReadFn, IoWriteFn, IoSeekFn,
                 IoTellFn, IoOp4Fn, void**)
MRC_NOT_PROVIDED(MRC_GetDocInfo, void*, uint8_t*, uint8_t*, uint16_t*)
MRC_NOT_PROVIDED(MRC_GetPageInfo, void*, int32_t, uint32_t**, uint32_t*, uint16_t*, void**)
MRC_NOT_PROVIDED(MRC_GetImageInfo, void*, uint32_t, uint32_t, uint32_t*, uint32_t*, uint32_t*,
                 uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint8_t*, void**)
MRC_NOT_PROVIDED(MRC_GetImageStats, void*, uint32_t*, uint32_t*, uint32_t**, uint32_t**)
MRC_NOT_PROVIDED(MRC_ImageReadStart, void*, uint32_t)
MRC_NOT_PROVIDED(MRC_GetCompressedStripSize, void*, uint32_t, uint32_t*)
MRC_NOT_PROVIDED(MRC_CompressedReadStrip, void*, uint32_t, uint32_t, uint8_t**, uint32_t*,
                 uint32_t*)
MRC_NOT_PROVIDED(MRC_ImageReadStrip, void*, uint32_t, uint32_t, uint8_t**, uint32_t, uint32_t,
                 uint32_t*)
MRC_NOT_PROVIDED(MRC_ImageReadFinish, void*)
MRC_NOT_PROVIDED(MRC_GetLayerInfo, void*, uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*,
                 uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint8_t*, void**)
MRC_NOT_PROVIDED(MRC_ImageReadLayer, void*, uint32_t, uint8_t**, uint32_t, uint32_t*)
MRC_NOT_PROVIDED(MRC_GetAnnotationInfo, void*, uint32_t, uint16_t*, uint32_t*, uint32_t*, uint32_t*,
                 uint32_t*, uint32_t*, uint32_t*)
MRC_NOT_PROVIDED(MRC_GetAnnotationData, void*, uint32_t, uint32_t, uint8_t*)
MRC_NOT_PROVIDED(MRC_CloseDocument, void*)
MRC_NOT_PROVIDED(MRC_Decompress, void*, uint32_t, uint32_t, uint32_t, const uint8_t*, uint32_t,
                 uint32_t, uint32_t, uint32_t, uint8_t**, uint32_t, uint32_t*)
MRC_NOT_PROVIDED(w_MrcShareIPWState, IPWState*, void*)
MRC_NOT_PROVIDED(w_MrcReadStrip, IPWState*, void*, pixr*)
MRC_NOT_PROVIDED(wp_MrcClearPixrRegion, IPWState*, pixr*, uint32_t, uint32_t, uint32_t, uint32_t)
MRC_NOT_PROVIDED(w_MrcDecompress, IPWState*, void*, uint32_t, uint32_t, uint32_t, const uint8_t*,
                 uint32_t, uint32_t, uint32_t, uint32_t, pixr*, uint32_t*)
MRC_NOT_PROVIDED(wp_MrcUnpackImage, IPWState*, void*, pixr*)
MRC_NOT_PROVIDED(w_MrcImageReadLayer, IPWState*, void*, pixr*, uint32_t*)
MRC_NOT_PROVIDED(wp_MrcIPWState, void*, IPWState**)
MRC_NOT_PROVIDED(wp_MrcDecompressStripMH, IPWState*, void*, const uint8_t*, uint32_t, pixr*)
MRC_NOT_PROVIDED(wp_MrcDecompressStripMMR, IPWState*, void*, const uint8_t*, uint32_t, pixr*)
