// classes_profiles.cpp: TIFF-FX document classes, the profile rules that check an image against
// what its class allows, and the per-field getters.
//
//   TFX_ClassifyDocument, TFX_ApplyProfileLimits, NearestResolutionPair, NearestResolution,
//   TFX_GetDefaultPage, TFX_GetTag34730, the image field getters (TFX_GetCompression ...),
//   the never-filled document and page getters, wp_TfxSetPageFlag, wp_TfxSetDocFlag;
//   private: pageOutsideProfile, cutWidthToPage, checkLayerRows, profilePhotometric
//
// The class byte of a document is 0 until TFX_ClassifyDocument sets it (classes 6 to 13 as 1
// to 8, classes 14 to 17 as 10 to 13); with class byte 0 the profile rules check nothing but
// the geometry of layer images against the page image.
//
// Notes
//   1. An array or string getter reports a field present only when its values were read, so
//      a present field never hands out a NULL pointer.

#include <cstring>

#include "doclayer/tiff/tfx_internal.h"
#include "platform/wide_arith.h"

namespace {

constexpr TfxResolutionPair kFaxPairs[] = {{200, 100}, {204, 98}, {200, 200}, {204, 196}};
constexpr TfxResolutionPair kBilevelPairs[] = {
    {200, 100}, {204, 98},  {200, 200}, {204, 196}, {204, 391},  {300, 300},  {300, 600},
    {408, 391}, {400, 400}, {400, 800}, {600, 600}, {600, 1200}, {1200, 1200}};
constexpr TfxResolutionPair kColorPairs[] = {{100, 100}, {200, 200}, {204, 196},  {300, 300},
                                             {400, 400}, {600, 600}, {1200, 1200}};

struct PairTable {
  const TfxResolutionPair* pairs;
  uint32_t count;
};

PairTable pairsOf(uint8_t docClass) {
  switch (docClass) {
    case tfxClassByte(kTfxClassS):
      return {kFaxPairs, 4};
    case tfxClassByte(kTfxClassF):
    case tfxClassByte(kTfxClassJ):
    case tfxClassByte(kTfxClassSharedBilevel):
      return {kBilevelPairs, 13};
    case tfxClassByte(kTfxClassC):
    case tfxClassByte(kTfxClassL):
    case tfxClassByte(kTfxClassM):
    case tfxClassByte(kTfxClassShared):
      return {kColorPairs, 7};
    default:
      return {nullptr, 0};
  }
}

// The three allowed page widths at an x resolution, or NULL for no width check.
const uint32_t* widthsOf(uint8_t docClass, uint32_t xRes) {
  static constexpr uint32_t kW100[] = {864, 1024, 1216};
  static constexpr uint32_t kW200[] = {1728, 2048, 2432};
  static constexpr uint32_t kW300[] = {2592, 3072, 3648};
  static constexpr uint32_t kW400[] = {3456, 4096, 4864};
  static constexpr uint32_t kW600[] = {5184, 6144, 7296};
  static constexpr uint32_t kW1200[] = {10368, 12288, 14592};
  bool wide = docClass == tfxClassByte(kTfxClassF) || docClass == tfxClassByte(kTfxClassL) ||
              docClass == tfxClassByte(kTfxClassSharedBilevel);
  bool narrow = docClass == tfxClassByte(kTfxClassJ) || docClass == tfxClassByte(kTfxClassC) ||
                docClass == tfxClassByte(kTfxClassM) || docClass == tfxClassByte(kTfxClassShared);
  if (!wide && !narrow) return nullptr;
  switch (xRes) {
    case 100:
      return narrow ? kW100 : nullptr;
    case 200:
    case 204:
      return kW200;
    case 300:
      return kW300;
    case 400:
      return kW400;
    case 408:
      return wide ? kW400 : nullptr;
    case 600:
      return kW600;
    case 1200:
      return kW1200;
    default:
      return nullptr;
  }
}

// Image types a class byte allows; false means the profile rules answer kIoWrongKind.
bool typeAllowed(uint8_t docClass, uint32_t type) {
  bool colour = type == kDocGray4 || type == kDocGray8 || type == kDocPalette8 || type == kDocRgb24;
  switch (docClass) {
    case tfxClassByte(kTfxClassF):
    case tfxClassByte(kTfxClassSharedBilevel):
    case tfxClassByte(kTfxClassFOtherRes):
      return type == kDocBilevel;
    case tfxClassByte(kTfxClassC):
      return colour;
    case tfxClassByte(kTfxClassM):
    case tfxClassByte(kTfxClassShared):
    case tfxClassByte(kTfxClassCOtherRes):
    case tfxClassByte(kTfxClassMOtherRes):
    case tfxClassByte(kTfxClassSharedOtherRes):
      return type == kDocBilevel || colour;
    default:
      return true;
  }
}

uint32_t bilevelPhotometric(uint32_t p) {
  return p == kTfxPhotoOther || p > kTfxPhotoBlackIsZero ? kTfxPhotoWhiteIsZero : p;
}

// The image getters: check the handle, clear present, and hand out the field when it is there.
// `have` tells whether the values of a present field were read.
template <typename Have, typename Write>
uint32_t getField(TfxImage* image, uint32_t* present, TfxFieldBit bit, Have have, Write write) {
  if (present != nullptr) *present = 0;
  uint32_t rc = tfxCheck(image);
  if (rc != kIoOk) return rc;
  if (!tfxHas(image->fields, bit) || !have(image->fields)) return kIoOk;
  write(image->fields);
  if (present != nullptr) *present = 1;
  return kIoOk;
}

bool always(const TfxTiffFields&) {
  return true;
}

template <typename Handle>
uint32_t neverFilled(Handle* handle, uint32_t* present) {
  if (present != nullptr) *present = 0;
  return tfxCheck(handle);
}

}  // namespace

// ---- classification ----

uint32_t TFX_ClassifyDocument(TfxDoc* doc, uint32_t* docClass) {
  if (docClass != nullptr) *docClass = 0;
  uint32_t rc = tfxCheck(doc);
  if (rc != kIoOk) return rc;
  uint16_t pages = 0;
  rc = TFX_GetDocInfo(doc, nullptr, nullptr, &pages);
  if (rc != kIoOk && rc < kIoWrongKind) return rc;
  if (pages == 0) return kIoOk;
  uint32_t cls = kTfxClassF;
  TfxPage* page = nullptr;
  rc = TFX_GetPageInfo(doc, 0, nullptr, nullptr, nullptr, &page);
  if (rc != kIoOk && rc < kIoWrongKind) return rc;
  if (page == nullptr || page->pageImage == nullptr) return kIoInternal;
  const TfxTiffFields& f = page->pageImage->fields;
  if (tfxHas(f, kFFaxProfile)) {
    static constexpr struct {
      uint32_t profile, cls;
    } kProfiles[] = {{1, kTfxClassS},
                     {2, kTfxClassF},
                     {3, kTfxClassJ},
                     {4, kTfxClassC},
                     {5, kTfxClassL},
                     {6, kTfxClassM},
                     {7, kTfxClassSharedBilevel},
                     {255, kTfxClassShared}};
    for (const auto& p : kProfiles) {
      if (p.profile == f.faxProfile) cls = p.cls;
    }
  }
  if (page->layerCountLength >= 2) {
    uint32_t filled = 0;
    bool crowded = false;
    for (uint32_t k = 0; k < page->layerCountLength; ++k) {
      if (page->layerCounts[k] != 0) ++filled;
      if (page->layerCounts[k] > 1) crowded = true;
    }
    if (crowded || filled > 1) cls = kTfxClassM;
  }
  uint32_t xRes = 0, type = 0;
  rc = TFX_GetImageInfo(page, page->pageImage->info.layer, 0, nullptr, nullptr, &xRes, nullptr,
                        nullptr, nullptr, nullptr, nullptr, &type, nullptr, nullptr);
  if (rc != kIoOk && rc < kIoWrongKind) return rc;
  if (doc->objectTableEntryPos != 0) {
    switch (cls) {
      case kTfxClassS:
      case kTfxClassF:
        cls = kTfxClassSharedBilevel;
        break;
      case kTfxClassC:
      case kTfxClassM:
        cls = kTfxClassShared;
        break;
      case kTfxClassSharedBilevel:
      case kTfxClassShared:
        break;
      case kTfxClassMOtherRes:
        cls = kTfxClassSharedOtherRes;
        break;
      default:
        return kIoInternal;
    }
  }
  if (type != kDocBilevel && (cls == kTfxClassS || cls == kTfxClassF)) cls = kTfxClassC;
  if (xRes != 200 && xRes != 300 && xRes != 400) {
    switch (cls) {
      case kTfxClassF:
        cls = kTfxClassFOtherRes;
        break;
      case kTfxClassC:
        cls = kTfxClassCOtherRes;
        break;
      case kTfxClassM:
        cls = kTfxClassMOtherRes;
        break;
      case kTfxClassSharedBilevel:
      case kTfxClassShared:
        cls = kTfxClassSharedOtherRes;
        break;
      default:
        return kIoInternal;
    }
  }
  doc->docClass = tfxClassByte(cls);
  if (docClass != nullptr) *docClass = cls;
  return kIoOk;
}

// ---- nearest allowed values ----

void NearestResolutionPair(uint32_t x, uint32_t y, uint32_t* outX, uint32_t* outY,
                           const TfxResolutionPair* table, uint32_t count) {
  if (table == nullptr) {
    ioPut(outX, x);
    ioPut(outY, y);
    return;
  }
  uint32_t best = 0, bestDistance = 0xFFFFFFFFu;
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t dx = x - table[k].x, dy = y - table[k].y;
    uint32_t distance = dx * dx + dy * dy;
    if (k == 0 || distance < bestDistance) {
      best = k;
      bestDistance = distance;
    }
    if (distance == 0) break;
  }
  ioPut(outX, table[best].x);
  ioPut(outY, table[best].y);
}

void NearestResolution(uint32_t value, uint32_t* out, const uint32_t* table, uint32_t count) {
  if (table == nullptr) {
    ioPut(out, value);
    return;
  }
  uint32_t best = 0, bestDistance = 0xFFFFFFFFu;
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t d = value - table[k];
    uint32_t distance = d * d;
    if (k == 0 || distance < bestDistance) {
      best = k;
      bestDistance = distance;
    }
    if (distance == 0) break;
  }
  ioPut(out, table[best]);
}

// ---- profile rules ----

namespace {

// A page image's resolutions and width against the nearest ones its class allows: true when
// one of them is not allowed (the profile warning).
bool pageOutsideProfile(uint8_t docClass, uint32_t xRes, uint32_t yRes, uint32_t width) {
  bool warned = false;
  PairTable table = pairsOf(docClass);
  uint32_t nx = xRes, ny = yRes;
  if (table.pairs != nullptr) {
    NearestResolutionPair(xRes, yRes, &nx, &ny, table.pairs, table.count);
    if (nx != xRes || ny != yRes) warned = true;
  }
  static constexpr uint32_t kFaxWidth[] = {1728};
  bool fax = docClass == tfxClassByte(kTfxClassS);
  const uint32_t* widths = fax ? kFaxWidth : widthsOf(docClass, nx);
  if (widths != nullptr) {
    uint32_t nw = width;
    NearestResolution(width, &nw, widths, fax ? 1 : 3);
    if (nw != width) warned = true;
  }
  return warned;
}

// Cuts a width that reaches past the page image's right edge (pw pixels at pxr dots per inch)
// to the part inside it.  The caller gives a width and resolutions of at least 1 and x no
// beyond the page's width; sizes and resolutions are below 2^32, so a product of two and a sum
// fit 64 bits, and the one product of a sum and a resolution is taken exactly.
void cutWidthToPage(int64_t pw, int64_t pxr, uint32_t x, uint32_t xRes, uint32_t* width) {
  const uint64_t xr = xRes, px = x, pageW = static_cast<uint64_t>(pw);
  const uint64_t pageXr = static_cast<uint64_t>(pxr);
  if ((uint64_t{*width} - 1) * pageXr / xr + px < pageW) return;
  const uint64_t inside = pageW - px;
  uint64_t cut = 0;
  if (pageXr < xr) {
    cut = (inside * xr + (pageXr - 1)) / pageXr;
  } else if (!mulAddDivU64(inside + pageXr / xr - 1, xr, 0, pageXr, &cut)) {
    cut = UINT64_MAX;
  }
  *width = static_cast<uint32_t>(cut > 0xFFFFFFFF ? 0xFFFFFFFF : cut);
}

// A layer image's rows against the page image's strips (ph rows at pyr dots per inch): a
// resolution that does not divide the page's is a warning, one above it kIoCorrupt, and an
// image that spans strips and would end below the page kIoInternal (in *failure).  Answers the
// strip look-up's failure.  The caller gives a height and resolutions of at least 1; rows,
// resolutions and their ratio are below 2^32, so every sum and product here fits 64 bits.
uint32_t checkLayerRows(TfxPage* page, uint8_t docClass, int64_t pyr, int64_t ph, uint32_t y,
                        uint32_t yRes, uint32_t height, bool* warned, uint32_t* failure) {
  int64_t ratio = pyr / yRes;
  if (ratio == 0) {
    *failure = kIoCorrupt;
    return kIoOk;
  }
  if (pyr % yRes != 0) *warned = true;
  const uint64_t top = static_cast<uint64_t>(ratio) - 1 + y;
  const uint64_t bottom = (uint64_t{height} - 1) * static_cast<uint64_t>(ratio) + 1 + y;
  auto row = [](uint64_t v) { return static_cast<uint32_t>(v > 0xFFFFFFFFu ? 0xFFFFFFFFu : v); };
  uint32_t s1 = 0, f1 = 0, n1 = 0, s2 = 0;
  uint32_t rc = TFX_GetStripInfo(page, row(top), &s1, &f1, &n1);
  if (rc == kIoOk) rc = TFX_GetStripInfo(page, row(bottom), &s2, nullptr, nullptr);
  if (rc != kIoOk) return rc;
  bool relaxed =
      (docClass == tfxClassByte(kTfxClassShared) || docClass == tfxClassByte(kTfxClassMOtherRes) ||
       docClass == tfxClassByte(kTfxClassSharedOtherRes)) &&
      (page->options & 1);
  if (s1 != s2 && !relaxed) {
    // |span| is below 2^33, so (rows - 1) x ratio stays within span + 2 x ratio.
    int64_t start = int64_t{y} > f1 ? int64_t{y} : f1;
    int64_t span = int64_t{f1} + n1 - start;
    int64_t rows = (span + ratio - 1) / ratio;
    if ((rows - 1) * ratio + 1 + y > ph) *failure = kIoInternal;
  }
  return kIoOk;
}

// The photometric class a class allows for an image: bilevel images become white-is-zero or
// black-is-zero, colour ones one of the Lab forms.  True when a colour fax keeps a form it
// should not have (the profile warning).
bool profilePhotometric(uint8_t docClass, bool bilevel, uint32_t* photometric) {
  uint32_t& p = *photometric;
  bool warned = false;
  auto asColourFax = [&]() {
    if (p == kTfxPhotoYCbCr || p == kTfxPhotoCieLab || p == kTfxPhotoIccLab) {
      warned = true;
    } else if (p != kTfxPhotoItuLab) {
      p = kTfxPhotoItuLab;
    }
  };
  switch (docClass) {
    case tfxClassByte(kTfxClassF):
    case tfxClassByte(kTfxClassSharedBilevel):
    case tfxClassByte(kTfxClassFOtherRes):
      p = bilevelPhotometric(p);
      break;
    case tfxClassByte(kTfxClassC):
      asColourFax();
      break;
    case tfxClassByte(kTfxClassM):
    case tfxClassByte(kTfxClassShared):
      if (bilevel) {
        p = bilevelPhotometric(p);
      } else {
        asColourFax();
      }
      break;
    case tfxClassByte(kTfxClassCOtherRes):
      if (bilevel) {
        p = bilevelPhotometric(p);
      } else if (p < kTfxPhotoRgb || p > kTfxPhotoItuLab) {
        p = kTfxPhotoItuLab;
      }
      break;
    case tfxClassByte(kTfxClassMOtherRes):
    case tfxClassByte(kTfxClassSharedOtherRes):
      if (bilevel) {
        p = bilevelPhotometric(p);
      } else if (p != kTfxPhotoYCbCr && p != kTfxPhotoIccLab && p != kTfxPhotoItuLab) {
        p = kTfxPhotoItuLab;
      }
      break;
    default:
      break;
  }
  return warned;
}

}  // namespace

uint32_t TFX_ApplyProfileLimits(TfxPage* page, uint32_t layer, uint32_t order, uint32_t type,
                                uint32_t* x, uint32_t* y, uint32_t* xRes, uint32_t* yRes,
                                uint32_t* width, uint32_t height, uint32_t, const uint8_t*,
                                uint32_t, uint32_t* photometric) {
  uint32_t rc = tfxCheck(page);
  if (rc != kIoOk) return rc;
  if (x == nullptr || y == nullptr || xRes == nullptr || yRes == nullptr || width == nullptr ||
      photometric == nullptr) {
    return kIoBadParam;
  }
  if (page->pageImage == nullptr) return kIoSequence;
  if (*width == 0 || height == 0) return kIoOk;
  const TfxImageInfo& ref = page->pageImage->info;
  uint8_t docClass = page->doc->docClass;
  bool warned = false;
  uint32_t failure = kIoOk;
  bool isPage = layer == ref.layer && order == ref.order;

  if (isPage) {
    warned = pageOutsideProfile(docClass, *xRes, *yRes, *width);
    if (*xRes == 0) *xRes = kIoDefaultResolution;
    if (*yRes == 0) *yRes = kIoDefaultResolution;
  }

  int64_t pxr = ioResolutionOrDefault(ref.xRes), pyr = ioResolutionOrDefault(ref.yRes);
  int64_t pw = ref.width, ph = ref.height;
  if (*xRes == 0) *xRes = static_cast<uint32_t>(pxr);
  if (*yRes == 0) *yRes = static_cast<uint32_t>(pyr);
  if (*x > pw) *x = 0;
  if (*y > ph) *y = 0;
  cutWidthToPage(pw, pxr, *x, *xRes, width);

  if (docClass == tfxClassByte(kTfxClassS)) return kIoNotSupported;
  if (!typeAllowed(docClass, type)) return kIoWrongKind;

  if (!isPage) {
    rc = checkLayerRows(page, docClass, pyr, ph, *y, *yRes, height, &warned, &failure);
    if (rc != kIoOk) return rc;
  }
  if (profilePhotometric(docClass, type == kDocBilevel, photometric)) warned = true;
  if (failure != kIoOk) return failure;
  return warned ? kIoProfileWarning : kIoOk;
}

// ---- field getters ----

uint32_t TFX_GetDefaultPage(TfxDoc* doc, int32_t* pageOut, uint32_t* present) {
  if (present != nullptr) *present = 0;
  uint32_t rc = tfxCheck(doc);
  if (rc != kIoOk) return rc;
  if (!(doc->flags & kTfxDocCounted)) {
    rc = TFX_ClassifyDocument(doc, nullptr);
    if (rc != kIoOk) return rc;
  }
  uint32_t both = kTfxDocDefaultPageSeen | kTfxDocGlobalSeen;
  if ((doc->flags & both) != both || doc->pages == nullptr) return kIoOk;
  const TfxImage* image = doc->pages->pageImage;
  if (image == nullptr || !tfxHas(image->fields, kFDefaultPage)) return kIoOk;
  ioPut(pageOut, static_cast<int32_t>(image->fields.defaultPagePlusOne - 1));
  if (present != nullptr) *present = 1;
  return kIoOk;
}

uint32_t TFX_GetTag34730(TfxPage* page, uint32_t* value, uint32_t* present) {
  if (present != nullptr) *present = 0;
  uint32_t rc = tfxCheck(page);
  if (rc != kIoOk) return rc;
  TfxImage* image = page->pageImage;
  return getField(
      image, present, kFTag34730, [](const TfxTiffFields& f) { return f.tag34730 != nullptr; },
      [&](const TfxTiffFields& f) { ioPut(value, f.tag34730[0]); });
}

uint32_t TFX_GetBitsPerSample(TfxImage* image, const uint16_t** values, uint32_t* present) {
  return getField(
      image, present, kFBitsPerSample,
      [](const TfxTiffFields& f) { return f.bitsPerSample != nullptr; },
      [&](const TfxTiffFields& f) { ioPut(values, (const uint16_t*)f.bitsPerSample); });
}

uint32_t TFX_GetYCbCrPositioning(TfxImage* image, uint16_t* value, uint32_t* present) {
  return getField(image, present, kFYCbCrPositioning, always,
                  [&](const TfxTiffFields& f) { ioPut(value, f.yCbCrPositioning); });
}

uint32_t TFX_GetYCbCrSubSampling(TfxImage* image, uint16_t* horizontal, uint16_t* vertical,
                                 uint32_t* present) {
  return getField(image, present, kFYCbCrSubSampling, always, [&](const TfxTiffFields& f) {
    ioPut(horizontal, f.yCbCrSubSampling[0]);
    ioPut(vertical, f.yCbCrSubSampling[1]);
  });
}

uint32_t TFX_GetCompression(TfxImage* image, uint16_t* value, uint32_t* present) {
  return getField(image, present, kFCompression, always,
                  [&](const TfxTiffFields& f) { ioPut(value, f.compression); });
}

uint32_t TFX_GetStripWidth(TfxImage* image, uint32_t* value, uint32_t* present) {
  ioClear(present);
  uint32_t rc = tfxCheck(image);
  if (rc != kIoOk) return rc;
  ioPut(value, image->info.width);
  ioPut(present, uint32_t{1});
  return kIoOk;
}

uint32_t TFX_GetDecode(TfxImage* image, const uint32_t** rationals, uint32_t* count,
                       uint32_t* present) {
  return getField(
      image, present, kFDecode, [](const TfxTiffFields& f) { return f.decodeCount != 0; },
      [&](const TfxTiffFields& f) {
        ioPut(rationals, reinterpret_cast<const uint32_t*>(f.decode));
        ioPut(count, f.decodeCount);
      });
}

uint32_t TFX_GetFillOrder(TfxImage* image, uint16_t* value, uint32_t* present) {
  return getField(image, present, kFFillOrder, always,
                  [&](const TfxTiffFields& f) { ioPut(value, f.fillOrder); });
}

namespace {

uint32_t getString(TfxImage* image, TfxFieldBit bit, TfxString TfxTiffFields::*slot,
                   const char** text, uint32_t* length, uint32_t* present) {
  return getField(
      image, present, bit, [slot](const TfxTiffFields& f) { return (f.*slot).text != nullptr; },
      [&](const TfxTiffFields& f) {
        ioPut(text, (const char*)(f.*slot).text);
        ioPut(length, (f.*slot).length);
      });
}

}  // namespace

uint32_t TFX_GetArtistOrHostComputer(TfxImage* image, const char** text, uint32_t* length,
                                     uint32_t* present) {
  return getString(image, kFArtistOrHost, &TfxTiffFields::artistOrHost, text, length, present);
}

uint32_t TFX_GetImageDescription(TfxImage* image, const char** text, uint32_t* length,
                                 uint32_t* present) {
  return getString(image, kFImageDescription, &TfxTiffFields::imageDescription, text, length,
                   present);
}

uint32_t TFX_GetTag34693(TfxImage* image, const uint8_t** data, uint32_t* length,
                         uint32_t* present) {
  const char* text = nullptr;
  uint32_t rc = getString(image, kFTag34693, &TfxTiffFields::tag34693, &text, length, present);
  if (data != nullptr && present != nullptr && *present) {
    *data = reinterpret_cast<const uint8_t*>(text);
  }
  return rc;
}

uint32_t TFX_GetSoftware(TfxImage* image, const char** text, uint32_t* length, uint32_t* present) {
  return getString(image, kFSoftware, &TfxTiffFields::software, text, length, present);
}

uint32_t TFX_GetDefaultImageColor(TfxImage* image, const uint16_t** values, uint32_t* count,
                                  uint32_t* present) {
  return getField(
      image, present, kFDefaultImageColor,
      [](const TfxTiffFields& f) { return f.defaultImageColorCount != 0; },
      [&](const TfxTiffFields& f) {
        ioPut(values, (const uint16_t*)f.defaultImageColor);
        ioPut(count, f.defaultImageColorCount);
      });
}

uint32_t TFX_GetTag34690(TfxImage* image, uint32_t* value, uint32_t* present) {
  return getField(image, present, kFTag436, always,
                  [&](const TfxTiffFields& f) { ioPut(value, f.tag436); });
}

uint32_t TFX_GetOrientation(TfxImage* image, uint16_t* value, uint32_t* present) {
  return getField(image, present, kFOrientation, always,
                  [&](const TfxTiffFields& f) { ioPut(value, f.orientation); });
}

uint32_t TFX_GetPhotometricInterpretation(TfxImage* image, uint16_t* value, uint32_t* present) {
  return getField(image, present, kFPhotometric, always,
                  [&](const TfxTiffFields& f) { ioPut(value, f.photometric); });
}

uint32_t TFX_GetPlanarConfiguration(TfxImage* image, uint16_t* value, uint32_t* present) {
  return getField(image, present, kFPlanarConfig, always,
                  [&](const TfxTiffFields& f) { ioPut(value, f.planarConfig); });
}

uint32_t TFX_GetResolutionUnit(TfxImage* image, uint16_t* value, uint32_t* present) {
  return getField(image, present, kFResolutionUnit, always,
                  [&](const TfxTiffFields& f) { ioPut(value, f.resolutionUnit); });
}

uint32_t TFX_GetRowsPerStrip(TfxImage* image, uint32_t* value, uint32_t* present) {
  return getField(image, present, kFRowsPerStrip, always,
                  [&](const TfxTiffFields& f) { ioPut(value, f.rowsPerStrip); });
}

uint32_t TFX_GetSamplesPerPixel(TfxImage* image, uint16_t* value, uint32_t* present) {
  return getField(image, present, kFSamplesPerPixel, always,
                  [&](const TfxTiffFields& f) { ioPut(value, f.samplesPerPixel); });
}

uint32_t TFX_GetThreshholding(TfxImage* image, uint16_t* value, uint32_t* present) {
  return getField(image, present, kFThreshholding, always,
                  [&](const TfxTiffFields& f) { ioPut(value, f.threshholding); });
}

uint32_t TFX_GetT4Options(TfxImage* image, uint32_t* value, uint32_t* present) {
  return getField(image, present, kFT4Options, always,
                  [&](const TfxTiffFields& f) { ioPut(value, f.t4Options); });
}

uint32_t TFX_GetT6Options(TfxImage* image, uint32_t* value, uint32_t* present) {
  return getField(image, present, kFT6Options, always,
                  [&](const TfxTiffFields& f) { ioPut(value, f.t6Options); });
}

uint32_t TFX_GetVersionYear(TfxImage* image, const uint8_t** bytes, uint32_t* count,
                            uint32_t* present) {
  return getField(
      image, present, kFVersionYear, [](const TfxTiffFields& f) { return f.versionYearCount != 0; },
      [&](const TfxTiffFields& f) {
        ioPut(bytes, (const uint8_t*)f.versionYear);
        ioPut(count, f.versionYearCount);
      });
}

uint32_t TFX_GetYCbCrCoefficients(TfxImage* image, const uint32_t** rationals, uint32_t* count,
                                  uint32_t* present) {
  return getField(
      image, present, kFYCbCrCoefficients,
      [](const TfxTiffFields& f) { return f.yCbCrCoefficients != nullptr; },
      [&](const TfxTiffFields& f) {
        ioPut(rationals, (const uint32_t*)f.yCbCrCoefficients);
        ioPut(count, f.yCbCrCoefficientCount);
      });
}

uint32_t TFX_GetPredictor(TfxImage* image, uint16_t* value, uint32_t* present) {
  return getField(image, present, kFPredictor, always,
                  [&](const TfxTiffFields& f) { ioPut(value, f.predictor); });
}

// ---- fields this reader never fills ----

uint32_t TFX_GetDocInfoBlob(TfxDoc* doc, const uint8_t**, uint16_t*, uint32_t* present) {
  return neverFilled(doc, present);
}
uint32_t TFX_GetDocParameterA(TfxDoc* doc, uint32_t*, uint32_t* present) {
  return neverFilled(doc, present);
}
uint32_t TFX_GetDocParameterB(TfxDoc* doc, uint32_t*, uint32_t*, uint32_t* present) {
  return neverFilled(doc, present);
}
uint32_t TFX_GetPageParameterA(TfxPage* page, uint32_t*, uint32_t* present) {
  return neverFilled(page, present);
}
uint32_t TFX_GetPageParameterB(TfxPage* page, uint8_t*, uint32_t* present) {
  return neverFilled(page, present);
}
uint32_t TFX_GetPageParameterC(TfxPage* page, uint8_t*, uint32_t* present) {
  return neverFilled(page, present);
}
uint32_t TFX_GetPageParameterD(TfxPage* page, uint16_t*, uint16_t*, uint32_t* present) {
  return neverFilled(page, present);
}
uint32_t TFX_GetPageParameterE(TfxPage* page, uint32_t*, uint32_t* present) {
  return neverFilled(page, present);
}
uint32_t TFX_GetPageParameterF(TfxPage* page, uint32_t*, uint32_t*, uint32_t* present) {
  return neverFilled(page, present);
}

// ---- setters without a caller ----

uint32_t wp_TfxSetPageFlag(TfxPage* page) {
  uint32_t rc = tfxCheck(page);
  if (rc == kIoOk) page->options |= 1;
  return rc;
}

uint32_t wp_TfxSetDocFlag(TfxDoc* doc) {
  uint32_t rc = tfxCheck(doc);
  if (rc == kIoOk) doc->flags |= kTfxDocSetterFlag;
  return rc;
}
