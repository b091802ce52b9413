// operations.cpp: the TIFF / TIFF-FX reader's operations that open, describe and close documents.
//
//   TFX_InitInstance, TFX_SetMallocFuncs, TFX_EndInstance, TFX_IsTfx, TFX_OpenDocumentRead,
//   TFX_GetDocInfo, TFX_GetPageInfo, TFX_GetImageInfo, TFX_GetLayerInfo, TFX_GetSubImageInfo,
//   TFX_LocateStripRows, TFX_GetStripInfo, TFX_MarkImage, TFX_CloseDocument
//
// Call order: open, document information (which counts the pages and loads page 0), then page
// information, then image, layer and sub-image information of a loaded page; a call before its
// turn answers kIoSequence.
//
// Notes
//   1. A page image's resolution of 0 stands for 300 dots per inch wherever it scales another
//      image, so no resolution from the file is ever a divisor unchecked.
//   2. The warning for a compression the image type does not allow replaces only a success or
//      another warning: an image refused by the profile rules stays refused.
//   3. Closing frees the document whatever else fails.

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "doclayer/tiff/tfx_internal.h"

namespace {

bool hasLayerCounts(const TfxPage* page) {
  return page->layerCounts != nullptr && page->layerCountLength != 0;
}

bool compressionAllowed(uint32_t type, uint32_t code, uint8_t docClass) {
  switch (type) {
    case kDocBilevel:
      // 512 is no code of this reader's; a bilevel image may carry it all the same.
      for (uint32_t c : {kCompressionNone, kCompressionMH, kCompressionT4, kCompressionT6,
                         kCompressionToken1, kCompressionToken2, CompressionCode{512},
                         kCompressionJbig2, kCompressionJbig2Marked, kCompressionHostCodec}) {
        if (code == c) return true;
      }
      return false;
    case kDocGray4:
    case kDocGray8:
    case kDocPalette4:
    case kDocPalette8:
      return code == kCompressionNone || code == kCompressionJpeg || code == kCompressionHostCodec;
    case kDocRgb24:
      return code == kCompressionJpeg || code == kCompressionJbig2 ||
             code == kCompressionHostCodec ||
             (code == kCompressionNone && docClass >= tfxClassByte(kTfxClassCOtherRes) &&
              docClass <= tfxClassByte(kTfxClassSharedOtherRes));
    default:
      return false;
  }
}

// The second way to the layer images of a page whose list is empty: the counts it makes must
// agree with those the tree load made.  A failure leaves the page as it was.
uint32_t reloadLayerImages(TfxPage* page) {
  TfxInstance* instance = tfxInstanceOf(page);
  uint32_t length = page->layerCountLength;
  auto* aside = static_cast<uint32_t*>(tfxAlloc(instance, sizeof(uint32_t) * uint64_t{length}));
  if (aside == nullptr) return kIoNoMemory;
  memcpy(aside, page->layerCounts, sizeof(uint32_t) * length);
  uint32_t* saved = page->layerCounts;
  page->layerCounts = nullptr;
  page->layerCountLength = 0;
  uint32_t rc = wp_TfxAddLayerCount(page, page->pageImage->info.layer, 1);
  if (rc == kIoOk) rc = wp_TfxLoadSubIfdLayers(page->pageImage);
  if (rc == kIoOk && (page->layerCountLength != length ||
                      memcmp(page->layerCounts, aside, sizeof(uint32_t) * length) != 0)) {
    rc = kIoCorrupt;
  }
  tfxFree(instance, aside);
  if (rc != kIoOk) {
    tfxFree(instance, page->imageIndex);
    page->imageIndex = nullptr;
    page->imageCount = 0;
    wp_TfxFreeImageTree(&page->images, true);
    tfxFree(instance, page->layerCounts);
    page->layerCounts = saved;
    page->layerCountLength = length;
    return rc;
  }
  tfxFree(instance, saved);
  return kIoOk;
}

// The image of a layer and index: in the page's index at its layer's first position plus its
// order (orders run on from 0, from 1 in the page image's layer), else the first image at or
// after (layer, index) in the list.
TfxImage* findImage(TfxPage* page, uint32_t layer, uint32_t index) {
  if (page->imageIndex != nullptr && layer <= kTfxMaxLayer) {
    uint32_t first = page->pageImage->info.layer == layer ? 1 : 0;
    uint64_t at = uint64_t{page->layerStart[layer]} + index - first;
    if (index >= first && at < page->imageCount) {
      TfxImage* p = page->imageIndex[at];
      if (p->info.layer == layer && p->info.order == index) return p;
    }
  }
  for (TfxImage* p = page->images; p != nullptr; p = p->next) {
    if (p->info.layer > layer || (p->info.layer == layer && p->info.order >= index)) return p;
  }
  return nullptr;
}

}  // namespace

// ---- instance and format test ----

uint32_t TFX_InitInstance(void* arg, TfxInstance** out) {
  return ioInitInstance(arg, kTfxKindTag, kTfxInstanceId, TFX_SetMallocFuncs, TfxDebugAlloc,
                        TfxDebugFree, out);
}

uint32_t TFX_SetMallocFuncs(TfxInstance* instance, void* user, IoAllocFn alloc, IoFreeFn free) {
  uint32_t rc = tfxCheck(instance);
  if (rc != kIoOk) return rc;
  if (alloc == nullptr || free == nullptr) return kIoBadParam;
  instance->alloc = alloc;
  instance->free = free;
  instance->user = user;
  return kIoOk;
}

uint32_t TFX_EndInstance(TfxInstance* instance) {
  uint32_t rc = tfxCheck(instance);
  if (rc != kIoOk) return rc;
  if (instance->ownsState && instance->state != nullptr) {
    rc = w_destroyState(&instance->state);
    if (rc != kIoOk) return rc;
  }
  rc = TfxDebugBytesInUse(instance->counters) != 0 ? kIoSequence : kIoOk;
  memset(instance, 0, sizeof *instance);
  free(instance);
  return rc;
}

uint32_t TFX_IsTfx(void* instance, void* stream, IoReadFn read, IoSeekFn seek, IoTellFn tell,
                   uint8_t* kind, uint8_t* version, uint32_t* firstIfd) {
  ioClear(kind);
  ioClear(version);
  ioClear(firstIfd);
  if (instance == nullptr || read == nullptr || seek == nullptr) return kIoBadParam;
  TfxFile file{};
  file.self = &file;
  file.stream = stream;
  file.read = read;
  file.seek = seek;
  file.tell = tell;
  uint8_t k = 0, v = 0;
  uint32_t first = 0;
  uint32_t rc = wp_TfxIsTfx(&file, &k, &v, &first);
  ioPut(kind, k);
  ioPut(version, v);
  ioPut(firstIfd, first);
  return rc;
}

// ---- document ----

uint32_t TFX_OpenDocumentRead(TfxInstance* instance, void* stream, uint32_t, IoReadFn read,
                              IoWriteFn write, IoSeekFn seek, IoTellFn tell, IoOp4Fn op4,
                              TfxDoc** out) {
  ioClear(out);
  uint32_t rc = tfxCheck(instance);
  if (rc != kIoOk) return rc;
  if (out == nullptr || read == nullptr || seek == nullptr) return kIoBadParam;
  auto* doc = static_cast<TfxDoc*>(tfxAlloc(instance, sizeof(TfxDoc)));
  if (doc == nullptr) return kIoNoMemory;
  doc->self = doc;
  doc->tag = kTfxKindTag;
  doc->serial = ++instance->docCounter;
  auto* file = static_cast<TfxFile*>(tfxAlloc(instance, sizeof(TfxFile)));
  if (file == nullptr) {
    tfxFree(instance, doc);
    return kIoNoMemory;
  }
  *file = TfxFile{file, 0, stream, read, write, seek, tell, op4, 0, instance, 0};
  doc->file = file;
  uint8_t kind = 0, version = 0;
  uint32_t first = 0;
  rc = wp_TfxIsTfx(file, &kind, &version, &first);
  if (rc == kIoOk && first != 0) {
    doc->ifds = static_cast<TfxIfdNode*>(tfxAlloc(instance, sizeof(TfxIfdNode)));
    if (doc->ifds == nullptr) rc = kIoNoMemory;
    if (doc->ifds != nullptr) doc->ifds->offset = first;
  }
  if (rc != kIoOk) {
    tfxFree(instance, file);
    tfxFree(instance, doc);
    return rc;
  }
  doc->flags = kTfxDocOpen;
  doc->subImagesEnabled = 1;
  doc->kind = kTfxDocKind;
  doc->version = 0;
  *out = doc;
  return kIoOk;
}

uint32_t TFX_GetDocInfo(TfxDoc* doc, uint8_t* kind, uint8_t* version, uint16_t* pageCount) {
  ioClear(kind);
  ioClear(version);
  ioClear(pageCount);
  uint32_t rc = tfxCheck(doc);
  if (rc != kIoOk) return rc;
  if (!(doc->flags & kTfxDocOpen)) return kIoSequence;
  uint32_t warning = kIoOk;
  if (!(doc->flags & kTfxDocCounted)) {
    rc = wp_TfxCountPages(doc);
    if (rc != kIoOk) return rc;
    doc->flags |= kTfxDocCounted;
    rc = TFX_GetPageInfo(doc, 0, nullptr, nullptr, nullptr, nullptr);
    // A first page this reader cannot represent (16-bit or floating-point samples) is refused
    // when it is opened; the document and its other pages stay readable.
    if (rc == kIoNotSupported) rc = kIoOk;
    if (rc != kIoOk && rc < kIoWrongKind) return rc;
    warning = rc;
  }
  ioPut(kind, doc->kind);
  ioPut(version, doc->version);
  ioPut(pageCount, doc->pageCount);
  return warning;
}

uint32_t TFX_CloseDocument(TfxDoc* doc) {
  uint32_t rc = tfxCheck(doc);
  if (rc != kIoOk) return rc;
  // The library state is made here when no strip read made it; a document is freed even when
  // that fails, so that closing never leaves it behind.
  IPWState* state = nullptr;
  uint32_t stateResult = wp_TfxIPWState(doc, &state);
  rc = (doc->flags & kTfxDocOpen) ? kIoOk : kIoSequence;
  doc->flags = 0;
  wp_TfxFreeDocument(doc);
  return stateResult != kIoOk ? stateResult : rc;
}

// ---- pages ----

uint32_t TFX_GetPageInfo(TfxDoc* doc, int32_t pageNumber, uint32_t** layerCounts,
                         uint32_t* layerCount, uint16_t* annotationCount, TfxPage** out) {
  ioClear(layerCounts);
  ioClear(layerCount);
  ioClear(annotationCount);
  ioClear(out);
  uint32_t rc = tfxCheck(doc);
  if (rc != kIoOk) return rc;
  if (!(doc->flags & kTfxDocOpen) || !(doc->flags & kTfxDocCounted)) return kIoSequence;
  uint32_t number = pageNumber < 0 ? uint32_t{doc->pageCount} - 1 : uint32_t(pageNumber);
  TfxInstance* instance = doc->file->instance;

  TfxPage* page =
      number < doc->pageCount && doc->pageIndex != nullptr ? doc->pageIndex[number] : nullptr;
  if (page == nullptr) {
    uint32_t offset = 0;
    rc = wp_TfxGetPageIfdOffset(doc, number, nullptr, &offset);
    if (rc != kIoOk) return rc;
    if (offset == 0) return kIoOk;
    if (offset < 8) return kIoCorrupt;
    page = static_cast<TfxPage*>(tfxAlloc(instance, sizeof(TfxPage)));
    if (page == nullptr) return kIoNoMemory;
    page->self = page;
    page->tag = kTfxKindTag;
    page->doc = doc;
    page->number = number;
    page->handle = page;
    rc = wp_TfxNewImage(page, &page->pageImage, offset);
    if (rc != kIoOk) {
      tfxFree(instance, page);
      return rc;
    }
    page->pageImage->info.kind = kTfxKindPage;
    page->pageImage->info.layer = 2;
    // Behind the first page made (the document's page 0, which the document information
    // loads first): the list only owns the pages, the index finds them.
    TfxPage* head = doc->pages;
    if (head == nullptr) {
      doc->pages = page;
    } else {
      page->prev = head;
      page->next = head->next;
      if (head->next != nullptr) head->next->prev = page;
      head->next = page;
    }
    doc->pageIndex[number] = page;
  }

  uint32_t warning = kIoOk;
  if (!(page->flags & kTfxPageLoaded)) {
    if (!hasLayerCounts(page) && page->pageImage == nullptr) {
      ioPut(out, page->handle);
      return kIoOk;
    }
    page->flags |= kTfxPageLoading;
    // A page whose first load was refused after its tree was counted asks by its layer again.
    uint32_t first = hasLayerCounts(page) ? page->pageImage->info.layer : 0;
    rc = TFX_GetImageInfo(page, first, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr);
    if (rc != kIoOk && rc < kIoWrongKind) return rc;
    warning = rc;
    rc = wp_TfxLoadAnnotationDir(page);
    if (rc != kIoOk) return rc;
    page->flags |= kTfxPageLoaded;
    page->annotationCount = page->annotations.count;
  }

  tfxFree(instance, page->countsCopy);
  page->countsCopy = nullptr;
  if (!hasLayerCounts(page)) return kIoInternal;
  page->countsCopy = static_cast<uint32_t*>(
      tfxAlloc(instance, sizeof(uint32_t) * uint64_t{page->layerCountLength}));
  if (page->countsCopy == nullptr) return kIoNoMemory;
  memcpy(page->countsCopy, page->layerCounts, sizeof(uint32_t) * page->layerCountLength);
  ioPut(layerCounts, page->countsCopy);
  ioPut(layerCount, page->layerCountLength);
  ioPut(annotationCount, page->annotationCount);
  ioPut(out, page->handle);
  return warning;
}

// ---- images ----

uint32_t TFX_GetImageInfo(TfxPage* page, uint32_t layer, uint32_t index, uint32_t* x, uint32_t* y,
                          uint32_t* xRes, uint32_t* yRes, uint32_t* width, uint32_t* height,
                          uint32_t* rowsPerStrip, uint32_t* compression, uint32_t* type,
                          uint8_t* palette, TfxImage** out) {
  uint32_t rc = tfxCheck(page);
  if (rc != kIoOk) return rc;
  if (hasLayerCounts(page)) {
    if (layer == 0 || layer > page->layerCountLength || index >= page->layerCounts[layer - 1]) {
      return kIoBadParam;
    }
  }
  for (uint32_t* p : {x, y, xRes, yRes, width, height, rowsPerStrip, compression, type}) ioClear(p);
  ioClear(out);
  if (palette != nullptr) memset(palette, 0, 768);
  TfxImage* pageImage = page->pageImage;
  if (pageImage == nullptr) return kIoSequence;
  rc = wp_TfxLoadImageTree(pageImage);
  if (rc != kIoOk && rc < kIoWrongKind) return rc;

  uint8_t docClass = page->doc->docClass;
  if (layer == 0) layer = pageImage->info.layer;
  TfxImage* image = nullptr;
  if (layer == pageImage->info.layer && index == 0) {
    image = pageImage;
  } else {
    if (page->images == nullptr) {
      rc = reloadLayerImages(page);
      if (rc != kIoOk) return rc;
    }
    // An image the page's counts announce that its directories do not hold: damaged.
    image = findImage(page, layer, index);
    if (image == nullptr) return kIoCorrupt;
    if (tfxClassAllowsAbsentStrips(docClass) &&
        (image->info.layer != layer || image->info.order != index)) {
      return kIoCorrupt;
    }
  }
  rc = wp_TfxLoadImageTree(image);
  if (rc != kIoOk && rc < kIoWrongKind) return rc;
  TfxImageInfo& info = image->info;
  if (info.rowsPerStrip == 0) TFX_MarkImage(image);

  uint32_t ix = info.x, iy = info.y, ixRes = info.xRes, iyRes = info.yRes, iw = info.width;
  uint32_t result = TFX_ApplyProfileLimits(page, info.layer, info.order, info.type, &ix, &iy,
                                           &ixRes, &iyRes, &iw, info.height, info.rowsPerStrip,
                                           info.palette, info.compression, &info.photometric);
  uint32_t rows = (image->flags & kTfxImageMarked) ? 0 : info.rowsPerStrip;

  if (image != pageImage) {
    const TfxImageInfo& p = pageImage->info;
    int64_t pxr = ioResolutionOrDefault(p.xRes), pyr = ioResolutionOrDefault(p.yRes);
    // The far corner on the page.  Sizes and resolutions are below 2^32, so (size - 1) x
    // resolution + position fits 64 bits; an empty image is refused either way.
    auto farEdge = [](uint32_t size, int64_t pageRes, uint32_t res, uint32_t at) {
      return size == 0 ? uint64_t{at}
                       : (uint64_t{size} - 1) * static_cast<uint64_t>(pageRes) /
                                 ioResolutionOrDefault(res) +
                             at;
    };
    const uint64_t farX = farEdge(iw, pxr, ixRes, ix), farY = farEdge(info.height, pyr, iyRes, iy);
    if (ix > p.width || iy > p.height || farX >= p.width || farY >= p.height) return kIoCorrupt;
  }
  ixRes = ioResolutionOrDefault(ixRes);
  iyRes = ioResolutionOrDefault(iyRes);
  if (rows == 0 && image->fields.stripRowCounts == nullptr) rows = info.height;
  if (iw == 0 || info.height == 0 || info.compression == kCompressionUnknown) return kIoCorrupt;

  bool quiet = result == kIoOk || result >= kIoWrongKind;
  if (info.type == kDocRgb12 || info.type >= kDocCmyk4) {
    if (quiet) result = kIoWrongKind;
  } else if (!compressionAllowed(info.type, info.compression, docClass)) {
    if (quiet) result = kIoProfileWarning;
  }

  ioPut(x, ix);
  ioPut(y, iy);
  ioPut(xRes, ixRes);
  ioPut(yRes, iyRes);
  ioPut(width, iw);
  ioPut(height, info.height);
  ioPut(rowsPerStrip, rows);
  ioPut(compression, info.compression);
  ioPut(type, info.type);
  if (palette != nullptr) memcpy(palette, info.palette, 768);
  ioPut(out, image);
  return result;
}

uint32_t TFX_GetLayerInfo(TfxPage* page, uint32_t layer, uint32_t* x, uint32_t* y, uint32_t* xRes,
                          uint32_t* yRes, uint32_t* width, uint32_t* height, uint32_t* compression,
                          uint32_t* type, uint8_t* palette, TfxImage** out) {
  uint32_t rc = tfxCheck(page);
  if (rc != kIoOk) return rc;
  if (!(page->flags & kTfxPageLoaded)) return kIoSequence;
  if (layer == 0 || !hasLayerCounts(page) || layer > page->layerCountLength ||
      page->layerCounts[layer - 1] == 0) {
    return kIoBadParam;
  }
  for (uint32_t* p : {x, y, xRes, yRes, width, height, compression, type}) ioClear(p);
  ioClear(out);
  const TfxImageInfo& ref = page->pageImage->info;
  uint64_t pxr = ioResolutionOrDefault(ref.xRes), pyr = ioResolutionOrDefault(ref.yRes);
  uint64_t ux = 0, uy = 0, uw = 0, uh = 0;
  uint32_t uxRes = 0, uyRes = 0, utype = 0, codes = 0, entries = 0;
  uint8_t first[768] = {};
  TfxImage* head = nullptr;
  for (uint32_t i = 0; i < page->layerCounts[layer - 1]; ++i) {
    uint32_t ix, iy, ixRes, iyRes, iw, ih, rows, code, itype;
    uint8_t pal[768];
    TfxImage* image = nullptr;
    rc = TFX_GetImageInfo(page, layer, i, &ix, &iy, &ixRes, &iyRes, &iw, &ih, &rows, &code, &itype,
                          pal, &image);
    if (rc != kIoOk && rc < kIoWrongKind) return rc;
    bool paletted = itype == kDocPalette4 || itype == kDocPalette8;
    if (i == 0) {
      ux = ix;
      uy = iy;
      uw = iw;
      uh = ih;
      uxRes = ixRes;
      uyRes = iyRes;
      utype = itype;
      codes = code;
      head = image;
      if (paletted) {
        if (palette == nullptr) return kIoBadParam;
        entries = 1u << ioBitsOfType(itype);
        memcpy(first, pal, 3 * entries);
      }
      continue;
    }
    if (ixRes != uxRes || iyRes != uyRes || itype != utype) return kIoNotSupported;
    if (paletted && memcmp(first, pal, 3 * entries) != 0) return kIoNotSupported;
    if (ix < ux) {
      uw += (ux - ix) * ixRes / pxr;
      ux = ix;
    }
    if (iy < uy) {
      uh += (uy - iy) * iyRes / pyr;
      uy = iy;
    }
    uint64_t reachX = (ix - ux) * ixRes / pxr + iw, reachY = (iy - uy) * iyRes / pyr + ih;
    if (reachX > uw) uw = reachX;
    if (reachY > uh) uh = reachY;
    codes |= code;
  }
  auto clamp = [](uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); };
  ioPut(x, clamp(ux));
  ioPut(y, clamp(uy));
  ioPut(xRes, uxRes);
  ioPut(yRes, uyRes);
  ioPut(width, clamp(uw));
  ioPut(height, clamp(uh));
  ioPut(compression, codes);
  ioPut(type, utype);
  if (palette != nullptr && entries != 0) memcpy(palette, first, 3 * entries);
  ioPut(out, head);
  return kIoOk;
}

uint32_t TFX_GetSubImageInfo(TfxImage* image, uint32_t index, int32_t* x, int32_t* y, int32_t* xRes,
                             int32_t* yRes, int32_t* width, int32_t* height, int32_t* rowsPerStrip,
                             int32_t* compression, TfxImage** out) {
  uint32_t rc = tfxCheck(image);
  if (rc != kIoOk) return rc;
  rc = wp_TfxLoadImageTree(image);
  if (rc != kIoOk) return rc;
  if (!tfxHas(image->fields, kFSubImages)) return kIoBadParam;
  if (image->subImages == nullptr) {
    rc = wp_TfxLoadSubImages(image);
    if (rc != kIoOk) return rc;
  }
  TfxImage* sub = image->subImages;
  while (sub != nullptr && sub->info.order != index) sub = sub->next;
  if (sub == nullptr) return kIoBadParam;
  rc = wp_TfxLoadImageTree(sub);
  if (rc != kIoOk) return rc;
  const TfxImageInfo& info = sub->info;
  ioPut(x, int32_t(info.x));
  ioPut(y, int32_t(info.y));
  ioPut(xRes, int32_t(info.xRes));
  ioPut(yRes, int32_t(info.yRes));
  ioPut(width, int32_t(info.width));
  ioPut(height, int32_t(info.height));
  ioPut(rowsPerStrip, int32_t(info.rowsPerStrip));
  ioPut(compression, int32_t(info.compression));
  ioPut(out, sub);
  return kIoOk;
}

uint32_t TFX_MarkImage(TfxImage* image) {
  uint32_t rc = tfxCheck(image);
  if (rc != kIoOk) return rc;
  if (image->flags & kTfxImageLocked) return kIoSequence;
  image->flags |= kTfxImageMarked;
  return kIoOk;
}

// ---- strips of a row ----

uint32_t TFX_LocateStripRows(TfxImage* image, uint32_t row, uint32_t* strip, uint32_t* firstRow,
                             uint32_t* rowCount) {
  ioClear(strip);
  ioClear(firstRow);
  ioClear(rowCount);
  uint32_t rc = tfxCheck(image);
  if (rc != kIoOk) return rc;
  const TfxImageInfo& info = image->info;
  uint32_t height = info.height;
  if (row >= height) row = height != 0 ? height - 1 : 0;
  uint64_t k = 0, first = 0, count = 0;
  if (info.rowsPerStrip != 0) {
    k = row / info.rowsPerStrip;
    first = k * info.rowsPerStrip;
    count = info.rowsPerStrip;
  } else {
    const TfxTiffFields& f = image->fields;
    // No rows per strip and no rows of each strip: the strips cannot be found (damaged).
    if (f.stripRowCounts == nullptr || f.stripRowCountCount == 0) return kIoCorrupt;
    uint64_t sum = 0;
    for (k = 0; k < f.stripRowCountCount; ++k) {
      bool last = k + 1 == f.stripRowCountCount;
      if (last || row < sum + f.stripRowCounts[k]) {
        first = sum;
        count = last && height > sum ? height - sum : f.stripRowCounts[k];
        break;
      }
      sum += f.stripRowCounts[k];
    }
  }
  if (first + count > height) count = height > first ? height - first : 0;
  ioPut(strip, static_cast<uint32_t>(k));
  ioPut(firstRow, static_cast<uint32_t>(first));
  ioPut(rowCount, static_cast<uint32_t>(count));
  return kIoOk;
}

uint32_t TFX_GetStripInfo(TfxPage* page, uint32_t row, uint32_t* strip, uint32_t* firstRow,
                          uint32_t* rowCount) {
  ioClear(strip);
  ioClear(firstRow);
  ioClear(rowCount);
  uint32_t rc = tfxCheck(page);
  if (rc != kIoOk) return rc;
  if (page->pageImage == nullptr) return kIoSequence;
  return TFX_LocateStripRows(page->pageImage, row, strip, firstRow, rowCount);
}
