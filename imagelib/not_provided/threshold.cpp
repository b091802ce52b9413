// threshold.cpp: thresholding and error diffusion of grey and colour images to bilevel or palette
// images.  This system does not provide them: each answers kIpNotImplemented and does nothing else,
// so the reader's conversions to bilevel and from RGB to a palette end as not implemented.
//
//   w_threshold, w_thresholdByPixel, w_ditherFloyd, w_ditherFloyd4To1, w_ditherFloyd24ToCMap,
//   w_ditherFloyd24To8Init, w_ditherFloyd24To8Process, w_ditherFloyd24To8Finish,
//   w_ditherFloyd24ToCMapInit, w_ditherFloyd24ToCMapProcess, w_ditherFloyd24ToCMapFinish,
//   w_ditherFloydInit, w_ditherFloydProcess, w_ditherFloydSingleProcess, w_ditherFloydFinish

#include "imagelib/not_provided/not_provided.h"

// *out is not touched: a null pointer stays null, and an image already there keeps its pixels. The
// values low, high and scale are not range-checked, so no argument changes the answer.
uint32_t w_threshold(IPWState* state, pixr* src, uint32_t low, uint32_t high, uint32_t scale,
                     pixr** out) {
  return kIpNotImplemented;
}

uint32_t w_thresholdByPixel(IPWState* state, pixr* src, pixr* thresholds, pixr** out) {
  return kIpNotImplemented;
}

uint32_t w_ditherFloyd(IPWState* state, pixr* src, uint32_t flags, const uint8_t* table,
                       pixr** out) {
  return kIpNotImplemented;
}

uint32_t w_ditherFloyd4To1(IPWState* state, pixr* src, uint32_t flags, const uint8_t* table,
                           pixr** out) {
  return kIpNotImplemented;
}

// No hold is taken on the colormap, so its holder count is the same after the call as before.
uint32_t w_ditherFloyd24ToCMap(IPWState* state, pixr* src, uint32_t flags, const uint8_t* tableR,
                               const uint8_t* tableG, const uint8_t* tableB, PixrColormap* colormap,
                               const uint8_t* colorTable, uint32_t options, int32_t outputDepth,
                               pixr** out) {
  return kIpNotImplemented;
}

// Nothing is stored in *context, which keeps its earlier value. A caller that sets its pointer to
// null first can tell afterwards that it has no context to release.
uint32_t w_ditherFloyd24To8Init(IPWState* state, pixr* src, const uint8_t* tableR,
                                const uint8_t* tableG, const uint8_t* tableB, int32_t stepRows,
                                void** context) {
  return kIpNotImplemented;
}

// The row is not converted and target keeps its pixels. A loop over rows should end at the first
// status other than kIpOk, since later calls give the same answer.
uint32_t w_ditherFloyd24To8Process(IPWState* state, int32_t index, pixr* src, int32_t row,
                                   void* context, pixr* target) {
  return kIpNotImplemented;
}

// The context pointer comes in by address but is neither freed nor cleared here, so its value
// survives the call.
uint32_t w_ditherFloyd24To8Finish(IPWState* state, void** context) {
  return kIpNotImplemented;
}

uint32_t w_ditherFloyd24ToCMapInit(IPWState* state, pixr* src, PixrColormap* colormap,
                                   const uint8_t* colorTable, int32_t stepRows, void** context) {
  return kIpNotImplemented;
}

uint32_t w_ditherFloyd24ToCMapProcess(IPWState* state, int32_t index, pixr* src, int32_t row,
                                      void* context, pixr* target) {
  return kIpNotImplemented;
}

uint32_t w_ditherFloyd24ToCMapFinish(IPWState* state, void** context) {
  return kIpNotImplemented;
}

// The pointer context is not dereferenced, so even a null one gets this status.
uint32_t w_ditherFloydInit(IPWState* state, pixr* src, int32_t a, int32_t b, int32_t targetWidth,
                           const uint8_t* levels, int32_t stepRows, void** context) {
  return kIpNotImplemented;
}

uint32_t w_ditherFloydProcess(IPWState* state, int32_t index, pixr* src, int32_t a, int32_t row,
                              void* context, pixr* target) {
  return kIpNotImplemented;
}

uint32_t w_ditherFloydSingleProcess(IPWState* state, int32_t index, pixr* src, int32_t a,
                                    int32_t row, void* context, pixr* target) {
  return kIpNotImplemented;
}

// This takes the context by value, unlike w_ditherFloyd24To8Finish and
// w_ditherFloyd24ToCMapFinish, so the caller's own pointer cannot change through this call.
uint32_t w_ditherFloydFinish(IPWState* state, int32_t width, int32_t height, void* context,
                             pixr* target) {
  return kIpNotImplemented;
}
