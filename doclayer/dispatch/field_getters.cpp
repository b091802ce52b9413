// field_getters.cpp: the dispatch layer's per-field getters.
//
// Each getter checks its node, forwards to the TIFF-FX getter of the same suffix for a TIFF-FX
// document (its result unchanged), and otherwise reports the field absent with kIoOk.  Three
// getters answer from the VUDA reader: IO_GetTag34730, IO_GetDocInfoBlob, IO_GetDefaultPage.
//
//   IO_GetTag34730, IO_GetDocInfoBlob, IO_GetDefaultPage, and the IO_GetField family below

#include "doclayer/dispatch/nodes.h"
#include "doclayer/tiff/tfx.h"
#include "doclayer/vuda/vuda.h"

namespace {

template <typename Node>
uint32_t absent(Node* node, uint32_t* present, bool* tfx) {
  if (present != nullptr) *present = 0;
  *tfx = false;
  uint32_t rc = ioCheckNode(node);
  if (rc != kIoOk) return rc;
  *tfx = ioRoute(ioDocOf(node)->type) == IoRoute::kTfx;
  return kIoOk;
}

}  // namespace

// A getter that only a TIFF-FX document answers.
#define IO_FIELD(name, Node, TfxNode, params, args)              \
  uint32_t IO_##name params {                                    \
    bool tfx = false;                                            \
    uint32_t rc = absent(node, present, &tfx);                   \
    if (rc != kIoOk || !tfx) return rc;                          \
    return TFX_##name(static_cast<TfxNode*>(node->format) args); \
  }

#define IO_ARGS(...) , __VA_ARGS__

IO_FIELD(GetBitsPerSample, IoImage, TfxImage,
         (IoImage * node, const uint16_t** values, uint32_t* present), IO_ARGS(values, present))
IO_FIELD(GetYCbCrPositioning, IoImage, TfxImage,
         (IoImage * node, uint16_t* value, uint32_t* present), IO_ARGS(value, present))
IO_FIELD(GetYCbCrSubSampling, IoImage, TfxImage,
         (IoImage * node, uint16_t* horizontal, uint16_t* vertical, uint32_t* present),
         IO_ARGS(horizontal, vertical, present))
IO_FIELD(GetCompression, IoImage, TfxImage, (IoImage * node, uint16_t* value, uint32_t* present),
         IO_ARGS(value, present))
IO_FIELD(GetStripWidth, IoImage, TfxImage, (IoImage * node, uint32_t* value, uint32_t* present),
         IO_ARGS(value, present))
IO_FIELD(GetDecode, IoImage, TfxImage,
         (IoImage * node, const uint32_t** rationals, uint32_t* count, uint32_t* present),
         IO_ARGS(rationals, count, present))
IO_FIELD(GetFillOrder, IoImage, TfxImage, (IoImage * node, uint16_t* value, uint32_t* present),
         IO_ARGS(value, present))
IO_FIELD(GetArtistOrHostComputer, IoImage, TfxImage,
         (IoImage * node, const char** text, uint32_t* length, uint32_t* present),
         IO_ARGS(text, length, present))
IO_FIELD(GetDefaultImageColor, IoImage, TfxImage,
         (IoImage * node, const uint16_t** values, uint32_t* count, uint32_t* present),
         IO_ARGS(values, count, present))
IO_FIELD(GetImageDescription, IoImage, TfxImage,
         (IoImage * node, const char** text, uint32_t* length, uint32_t* present),
         IO_ARGS(text, length, present))
IO_FIELD(GetTag34690, IoImage, TfxImage, (IoImage * node, uint32_t* value, uint32_t* present),
         IO_ARGS(value, present))
IO_FIELD(GetOrientation, IoImage, TfxImage, (IoImage * node, uint16_t* value, uint32_t* present),
         IO_ARGS(value, present))
IO_FIELD(GetPhotometricInterpretation, IoImage, TfxImage,
         (IoImage * node, uint16_t* value, uint32_t* present), IO_ARGS(value, present))
IO_FIELD(GetPlanarConfiguration, IoImage, TfxImage,
         (IoImage * node, uint16_t* value, uint32_t* present), IO_ARGS(value, present))
IO_FIELD(GetTag34693, IoImage, TfxImage,
         (IoImage * node, const uint8_t** data, uint32_t* length, uint32_t* present),
         IO_ARGS(data, length, present))
IO_FIELD(GetResolutionUnit, IoImage, TfxImage, (IoImage * node, uint16_t* value, uint32_t* present),
         IO_ARGS(value, present))
IO_FIELD(GetRowsPerStrip, IoImage, TfxImage, (IoImage * node, uint32_t* value, uint32_t* present),
         IO_ARGS(value, present))
IO_FIELD(GetSamplesPerPixel, IoImage, TfxImage,
         (IoImage * node, uint16_t* value, uint32_t* present), IO_ARGS(value, present))
IO_FIELD(GetSoftware, IoImage, TfxImage,
         (IoImage * node, const char** text, uint32_t* length, uint32_t* present),
         IO_ARGS(text, length, present))
IO_FIELD(GetThreshholding, IoImage, TfxImage, (IoImage * node, uint16_t* value, uint32_t* present),
         IO_ARGS(value, present))
IO_FIELD(GetT4Options, IoImage, TfxImage, (IoImage * node, uint32_t* value, uint32_t* present),
         IO_ARGS(value, present))
IO_FIELD(GetT6Options, IoImage, TfxImage, (IoImage * node, uint32_t* value, uint32_t* present),
         IO_ARGS(value, present))
IO_FIELD(GetVersionYear, IoImage, TfxImage,
         (IoImage * node, const uint8_t** bytes, uint32_t* count, uint32_t* present),
         IO_ARGS(bytes, count, present))
IO_FIELD(GetYCbCrCoefficients, IoImage, TfxImage,
         (IoImage * node, const uint32_t** rationals, uint32_t* count, uint32_t* present),
         IO_ARGS(rationals, count, present))
IO_FIELD(GetPredictor, IoImage, TfxImage, (IoImage * node, uint16_t* value, uint32_t* present),
         IO_ARGS(value, present))
IO_FIELD(GetDocParameterA, IoDoc, TfxDoc, (IoDoc * node, uint32_t* value, uint32_t* present),
         IO_ARGS(value, present))
IO_FIELD(GetDocParameterB, IoDoc, TfxDoc,
         (IoDoc * node, uint32_t* value1, uint32_t* value2, uint32_t* present),
         IO_ARGS(value1, value2, present))
IO_FIELD(GetPageParameterA, IoPage, TfxPage, (IoPage * node, uint32_t* value, uint32_t* present),
         IO_ARGS(value, present))
IO_FIELD(GetPageParameterB, IoPage, TfxPage, (IoPage * node, uint8_t* value, uint32_t* present),
         IO_ARGS(value, present))
IO_FIELD(GetPageParameterC, IoPage, TfxPage, (IoPage * node, uint8_t* value, uint32_t* present),
         IO_ARGS(value, present))
IO_FIELD(GetPageParameterD, IoPage, TfxPage,
         (IoPage * node, uint16_t* value1, uint16_t* value2, uint32_t* present),
         IO_ARGS(value1, value2, present))
IO_FIELD(GetPageParameterE, IoPage, TfxPage, (IoPage * node, uint32_t* value, uint32_t* present),
         IO_ARGS(value, present))
IO_FIELD(GetPageParameterF, IoPage, TfxPage,
         (IoPage * node, uint32_t* value1, uint32_t* value2, uint32_t* present),
         IO_ARGS(value1, value2, present))

#undef IO_FIELD
#undef IO_ARGS

uint32_t IO_GetTag34730(IoPage* page, uint32_t* value, uint32_t* present) {
  bool tfx = false;
  uint32_t rc = absent(page, present, &tfx);
  if (rc != kIoOk) return rc;
  if (tfx) return TFX_GetTag34730(static_cast<TfxPage*>(page->format), value, present);
  if (ioRoute(page->doc->type) == IoRoute::kVud) {
    if (value != nullptr) *value = 0;
    if (present != nullptr) *present = 1;
  }
  return kIoOk;
}

uint32_t IO_GetDocInfoBlob(IoDoc* doc, const uint8_t** blob, uint16_t* length, uint32_t* present) {
  bool tfx = false;
  uint32_t rc = absent(doc, present, &tfx);
  if (rc != kIoOk) return rc;
  if (tfx) return TFX_GetDocInfoBlob(static_cast<TfxDoc*>(doc->format), blob, length, present);
  if (ioRoute(doc->type) != IoRoute::kVud) return kIoOk;
  const uint8_t* b = nullptr;
  uint16_t n = 0;
  int32_t page = 0;
  rc = VUD_GetDocInfo(static_cast<VudDoc*>(doc->format), nullptr, nullptr, nullptr, &b, &n, &page);
  if (rc != kIoOk) return rc;
  if (blob != nullptr) *blob = b;
  if (length != nullptr) *length = n;
  if (present != nullptr) *present = (b != nullptr && n != 0) ? 1 : 0;
  return kIoOk;
}

uint32_t IO_GetDefaultPage(IoDoc* doc, int32_t* page, uint32_t* present) {
  bool tfx = false;
  uint32_t rc = absent(doc, present, &tfx);
  if (rc != kIoOk) return rc;
  if (tfx) return TFX_GetDefaultPage(static_cast<TfxDoc*>(doc->format), page, present);
  if (ioRoute(doc->type) != IoRoute::kVud) return kIoOk;
  const uint8_t* b = nullptr;
  uint16_t n = 0;
  int32_t p = 0;
  rc = VUD_GetDocInfo(static_cast<VudDoc*>(doc->format), nullptr, nullptr, nullptr, &b, &n, &p);
  if (rc != kIoOk) return rc;
  if (page != nullptr) *page = p;
  if (present != nullptr) *present = p >= 0 ? 1 : 0;
  return kIoOk;
}
