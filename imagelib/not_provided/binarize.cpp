// binarize.cpp: adaptive binarization of grey images, and the tables and line functions of the
// library's fixed-table binarization.  This system provides none of them: the operations and
// table builders answer kIpNotImplemented and do nothing else; the line functions do nothing, so a
// driver that is handed tables leaves its destination lines as they were.
//
//   w_binarizeInit, w_binarizeBand, w_binarizeFinish, w_binarize2Init, w_binarize2Band,
//   w_binarize2Finish, w_binarize, w_binarize3, w_binarizeGetCurImgH, wp_setBin2StateEdgeMap,
//   w_Bin2StateTerm, ip_toBinary128Line, ip_toBinaryFrom2bppLine, ip_toBinaryFrom4bppLine,
//   ip_toTwoBitsPerPixelLine, ip_toBinaryThreshLine, ip_toBinaryBandPassLine,
//   ip_toBinaryFrom4bppThreshLine, i_getBinarizationTableSizes, i_makeBinarizationTables,
//   i_makeInvBinarizationTables, i_make2To1BinarizationTables, i_make2To1InvBinarizationTables,
//   i_make4To1BinarizationTables, i_make4To1InvBinarizationTables, i_make2bppBinarizationTables,
//   i_make4To2bppBinarizationTable

#include "imagelib/not_provided/not_provided.h"

// ---- band-wise binarizers ----

uint32_t w_binarizeInit(IPWState* state, int32_t width, int32_t height, int32_t depth, int32_t mode,
                        const uint8_t* table, uint32_t resolution, void** context, pixr** out) {
  // Neither the context nor the output image pointer is written, so the caller must go by the
  // return code and not by those pointers. The state is not touched either, so no error is
  // recorded in it.
  return kIpNotImplemented;
}

// The context is never dereferenced and no pixel of the band is read, so null pointers get the
// same answer as real ones.
uint32_t w_binarizeBand(IPWState* state, void* context, pixr* band, int32_t firstRow,
                        int32_t rowCount) {
  return kIpNotImplemented;
}

// The context is neither freed nor set to null; whatever the caller stored there remains the
// caller's to release.
uint32_t w_binarizeFinish(IPWState* state, void** context) {
  return kIpNotImplemented;
}

// Size, depth and mode are not validated: a width of 0 gets the same code as a usable one, so the
// answer says nothing about the arguments.
uint32_t w_binarize2Init(IPWState* state, int32_t width, int32_t height, int32_t depth,
                         int32_t mode, int32_t parameter, uint32_t resolution, void** context,
                         pixr** out) {
  return kIpNotImplemented;
}

// The answer does not depend on the row range, so a caller that checks the code leaves its band
// loop at the first band.
uint32_t w_binarize2Band(IPWState* state, void* context, pixr* band, int32_t firstRow,
                         int32_t rowCount) {
  return kIpNotImplemented;
}

// A cleanup path gets kIpNotImplemented here even when its context is null and there is nothing to
// release.
uint32_t w_binarize2Finish(IPWState* state, void** context) {
  return kIpNotImplemented;
}

// The source is left unchanged and no result image is made, so there is none to free afterwards.
uint32_t w_binarize(IPWState* state, pixr* src, int32_t mode, pixr** out) {
  return kIpNotImplemented;
}

// Falling back from w_binarize to this function, or the other way round, gains nothing: both end
// the same way.
uint32_t w_binarize3(IPWState* state, pixr* src, int32_t mode, pixr** out) {
  return kIpNotImplemented;
}

// The height is not set, so a variable the caller left uninitialised is still uninitialised after
// the call.
uint32_t w_binarizeGetCurImgH(IPWState* state, void* context, int32_t* height) {
  return kIpNotImplemented;
}

// The edge map is not kept, so its ownership stays with the caller, who may release it straight
// after the call.
uint32_t wp_setBin2StateEdgeMap(IPWState* state, void* context, pixr* edgeMap) {
  return kIpNotImplemented;
}

// Takes the context by address as the finish functions do, but leaves the pointer as it is.
uint32_t w_Bin2StateTerm(IPWState* state, void** context) {
  return kIpNotImplemented;
}

// ---- line functions ----

void ip_toBinary128Line(IPWState* state, const void* src, void* dst, int32_t lastDstOffset,
                        int32_t lastGroupOffset, int32_t lastSrcOffset, const uint32_t* t0,
                        const uint32_t* t1, const uint32_t* t2, const uint32_t* t3) {}

// With no return value, the call itself cannot tell a driver that nothing was written; that has to
// be known from the table builders' return codes.
void ip_toBinaryFrom2bppLine(IPWState* state, const void* src, void* dst, int32_t lastDstOffset,
                             int32_t lastGroupOffset, int32_t lastSrcOffset, const uint32_t* t0,
                             const uint32_t* t1, const uint32_t* t2, const uint32_t* t3) {}

void ip_toBinaryFrom4bppLine(IPWState* state, const void* src, void* dst, int32_t lastDstOffset,
                             int32_t lastGroupOffset, int32_t lastSrcOffset, const uint32_t* t0,
                             const uint32_t* t1, const uint32_t* t2, const uint32_t* t3) {}

// The three offsets are not looked at, so even a line of no length needs no special handling by
// the caller.
void ip_toTwoBitsPerPixelLine(IPWState* state, const void* src, void* dst, int32_t lastDstOffset,
                              int32_t lastGroupOffset, int32_t lastSrcOffset, const uint32_t* t0,
                              const uint32_t* t1, const uint32_t* t2, const uint32_t* t3) {}

// The threshold has no effect: every value leaves the same destination bytes.
void ip_toBinaryThreshLine(IPWState* state, const void* src, void* dst, int32_t lastDstOffset,
                           int32_t lastGroupOffset, int32_t lastSrcOffset, const uint32_t* t0,
                           const uint32_t* t1, const uint32_t* t2, const uint32_t* t3,
                           uint32_t packedThreshold) {}

void ip_toBinaryBandPassLine(IPWState* state, const void* src, void* dst, int32_t lastDstOffset,
                             int32_t lastGroupOffset, int32_t lastSrcOffset, const uint32_t* t0,
                             const uint32_t* t1, const uint32_t* t2, const uint32_t* t3,
                             uint32_t packedLow, uint32_t packedBand) {}

// The threshold and the low bits are ignored together, so no combination of them needs preparing
// for this call.
void ip_toBinaryFrom4bppThreshLine(IPWState* state, const void* src, void* dst,
                                   int32_t lastDstOffset, int32_t lastGroupOffset,
                                   int32_t lastSrcOffset, const uint32_t* t0, const uint32_t* t1,
                                   const uint32_t* t2, const uint32_t* t3, uint32_t packedThreshold,
                                   uint32_t lowBits) {}

// ---- tables ----

uint32_t i_getBinarizationTableSizes(IPWState* state, uint32_t* size) {
  // The size is not written, so a caller must check the code before allocating by it.
  return kIpNotImplemented;
}

// The four table pointers keep their values: if they were null before the call they still are, and
// there is nothing to free after it.
uint32_t i_makeBinarizationTables(IPWState* state, uint32_t** t0, uint32_t** t1, uint32_t** t2,
                                  uint32_t** t3) {
  return kIpNotImplemented;
}

uint32_t i_makeInvBinarizationTables(IPWState* state, uint32_t** t0, uint32_t** t1, uint32_t** t2,
                                     uint32_t** t3) {
  return kIpNotImplemented;
}

uint32_t i_make2To1BinarizationTables(IPWState* state, uint32_t** t0, uint32_t** t1, uint32_t** t2,
                                      uint32_t** t3) {
  return kIpNotImplemented;
}

// The inverted builders answer exactly as the plain ones do, so switching polarity is no way to
// obtain tables.
uint32_t i_make2To1InvBinarizationTables(IPWState* state, uint32_t** t0, uint32_t** t1,
                                         uint32_t** t2, uint32_t** t3) {
  return kIpNotImplemented;
}

uint32_t i_make4To1BinarizationTables(IPWState* state, uint32_t** t0, uint32_t** t1, uint32_t** t2,
                                      uint32_t** t3) {
  return kIpNotImplemented;
}

uint32_t i_make4To1InvBinarizationTables(IPWState* state, uint32_t** t0, uint32_t** t1,
                                         uint32_t** t2, uint32_t** t3) {
  return kIpNotImplemented;
}

uint32_t i_make2bppBinarizationTables(IPWState* state, uint32_t** t0, uint32_t** t1, uint32_t** t2,
                                      uint32_t** t3) {
  return kIpNotImplemented;
}

// Has one table output instead of four, and that pointer too is left as the caller set it.
uint32_t i_make4To2bppBinarizationTable(IPWState* state, uint32_t** table) {
  return kIpNotImplemented;
}
