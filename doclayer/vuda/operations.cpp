// operations.cpp: the VUDA reader's operations: instance, open, document and page information,
// image, sub-image and layer descriptions, the read state of images, annotations and close.
//
//   wp_VudCheckHandle, VUD_InitInstance, VUD_SetMallocFuncs, VUD_EndInstance, VUD_IsVud,
//   VUD_OpenDocumentRead, VUD_GetDocInfo, VUD_GetPageInfo, VUD_GetImageInfo,
//   VUD_GetSubImageInfo, VUD_GetLayerInfo, VUD_ImageReadStart, VUD_ImageReadFinish,
//   wp_VudLoadAnnotationDir, wp_VudReadAnnotation, VUD_GetAnnotationInfo,
//   VUD_GetAnnotationData, VUD_CloseDocument
//
// Notes
//   1. Call order: page calls need the document information first, image, sub-image and layer
//      calls a page whose loading has started, annotation calls a loaded page, strips an image
//      between its read start and finish; anything else answers kIoSequence.
//   2. A page's image list and counts are settled when the page loads (both kinds of document),
//      so the counts handed out always match the images a caller can then ask for.
//   3. Kind-2 annotation records are cached by index: each is one block of its own, numbered by
//      its index, so they may be asked for in any order.  Kind-3 blocks are cached in chain
//      order and walked from the first.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "doclayer/common/byte_cursor.h"
#include "doclayer/common/handles.h"
#include "doclayer/vuda/vuda_internal.h"
#include "imagelib/ipwstate.h"

uint32_t wp_VudCheckHandle(const void* handle) {
  return ioCheckHandle(static_cast<const IoHandleHead*>(handle), kVudKindTag);
}

// ---- instance ----

uint32_t VUD_InitInstance(void* arg, VudInstance** out) {
  return ioInitInstance(arg, kVudKindTag, kVudInstanceId, VUD_SetMallocFuncs, VudDebugAlloc,
                        VudDebugFree, out);
}

uint32_t VUD_SetMallocFuncs(VudInstance* instance, void* user, IoAllocFn alloc, IoFreeFn free) {
  uint32_t rc = wp_VudCheckHandle(instance);
  if (rc != kIoOk) return rc;
  if (alloc == nullptr || free == nullptr) return kIoBadParam;
  instance->mem = {alloc, free, user};
  return kIoOk;
}

uint32_t VUD_EndInstance(VudInstance* instance) {
  uint32_t rc = wp_VudCheckHandle(instance);
  if (rc != kIoOk) return rc;
  if (instance->madeState && instance->state != nullptr) {
    rc = w_destroyState(&instance->state);
    if (rc != kIoOk) return rc;
    instance->madeState = 0;
  }
  uint32_t result = VudDebugBytesInUse(&instance->debug) != 0 ? kIoSequence : kIoOk;
  memset(instance, 0, sizeof *instance);
  free(instance);
  return result;
}

uint32_t VUD_IsVud(void* instance, void* stream, IoReadFn read, IoSeekFn seek, IoTellFn tell,
                   uint8_t* kind, uint8_t* version) {
  uint8_t k = 0, v = 0;
  ioPut(kind, k);
  ioPut(version, v);
  if (instance == nullptr || read == nullptr || seek == nullptr) return kIoBadParam;
  VudFile file{};
  file.self = &file;
  file.stream = stream;
  file.read = read;
  file.seek = seek;
  file.tell = tell;
  uint32_t rc = wp_VudIsVud(&file, &k, &v);
  ioPut(kind, k);
  ioPut(version, v);
  return rc;
}

// ---- documents ----

uint32_t VUD_OpenDocumentRead(VudInstance* instance, void* stream, uint32_t, IoReadFn read,
                              IoWriteFn write, IoSeekFn seek, IoTellFn tell, VudDoc** out) {
  if (out == nullptr) return kIoBadParam;
  *out = nullptr;
  uint32_t rc = wp_VudCheckHandle(instance);
  if (rc != kIoOk) return rc;
  if (read == nullptr || seek == nullptr) return kIoBadParam;
  auto* doc = static_cast<VudDoc*>(vudCalloc(instance, sizeof(VudDoc)));
  if (doc == nullptr) return kIoNoMemory;
  doc->self = doc;
  doc->tag = kVudKindTag;
  doc->serial = instance->docCounter++;
  auto* file = static_cast<VudFile*>(vudCalloc(instance, sizeof(VudFile)));
  if (file == nullptr) {
    vudFree(instance, doc);
    return kIoNoMemory;
  }
  file->self = file;
  file->stream = stream;
  file->read = read;
  file->write = write;
  file->seek = seek;
  file->tell = tell;
  file->instance = instance;
  doc->file = file;
  wp_VudLockFile(&file->lock);
  rc = wp_VudIsVud(file, &doc->kind, &doc->version);
  if (rc != kIoOk && rc != kIoNotVuda) {
    vudFree(instance, file);
    vudFree(instance, doc);
    return rc;
  }
  doc->flags = kVudDocOpened;
  doc->readMode = 1;
  wp_VudUnlockFile(&file->lock);
  *out = doc;
  return kIoOk;
}

uint32_t VUD_GetDocInfo(VudDoc* doc, uint8_t* kind, uint8_t* version, uint16_t* pageCount,
                        const uint8_t** blob, uint16_t* blobLength, int32_t* defaultPage) {
  ioPut(kind, uint8_t{0});
  ioPut(version, uint8_t{0});
  ioPut(pageCount, uint16_t{0});
  ioPut(blob, static_cast<const uint8_t*>(nullptr));
  ioPut(blobLength, uint16_t{0});
  ioPut(defaultPage, int32_t{-1});
  uint32_t rc = wp_VudCheckHandle(doc);
  if (rc != kIoOk) return rc;
  if ((doc->flags & kVudDocLoaded) == 0) {
    rc = wp_VudReadHeader(doc);
    if (rc == kIoOk) rc = wp_VudLoadDocument(doc);
    if (rc != kIoOk) return rc;
    doc->flags |= kVudDocLoaded | kVudDocTablesRead;
  }
  ioPut(kind, doc->kind);
  ioPut(version, doc->version);
  ioPut(pageCount, doc->pageCount);
  ioPut(blob, static_cast<const uint8_t*>(doc->blob));
  ioPut(blobLength, doc->blobLength);
  ioPut(defaultPage, doc->defaultPage);
  return kIoOk;
}

// ---- pages ----

namespace {

VudImage* findInLayer(VudPage* page, uint32_t layer, uint32_t index) {
  for (VudImage* i = page->images; i != nullptr; i = i->next) {
    if (i->desc.layer > layer || (i->desc.layer == layer && i->desc.order >= index)) return i;
  }
  return nullptr;
}

// The counts a page hands out must be the images it holds: the page image in layer 2 and the
// listed images in theirs.
uint32_t verifyCounts(VudPage* page) {
  uint32_t tally[6] = {0, 0, 1, 0, 0, 0};
  for (VudImage* i = page->images; i != nullptr; i = i->next) {
    if (i->desc.layer < 1 || i->desc.layer > page->layerCount) return kIoCorrupt;
    ++tally[i->desc.layer];
  }
  for (uint32_t layer = 1; layer <= page->layerCount; ++layer) {
    if (page->counts[layer - 1] != tally[layer]) return kIoCorrupt;
  }
  return kIoOk;
}

void dropImageList(VudPage* page) {
  VudInstance* instance = vudInstanceOf(page->doc);
  wp_VudFreeImage(instance, page->images);
  page->images = nullptr;
  if (page->pageImage != nullptr) {
    wp_VudFreeImage(instance, page->pageImage->masks);
    page->pageImage->masks = nullptr;
  }
}

// Makes sure the page's image list exists and matches its counts.
uint32_t ensureImageList(VudPage* page) {
  if (page->imagesBuilt) return kIoOk;
  VudInstance* instance = vudInstanceOf(page->doc);
  uint32_t rc = kIoOk;
  bool build = page->doc->kind != kVudKind2 || page->images == nullptr;
  uint32_t* saved = nullptr;
  uint32_t savedCount = page->layerCount;
  if (build && page->layerCount != 0) {
    saved = static_cast<uint32_t*>(vudMalloc(instance, uint64_t{page->layerCount} * 4));
    if (saved == nullptr) return kIoNoMemory;
    memcpy(saved, page->counts, uint64_t{page->layerCount} * 4);
  }
  if (build) rc = wp_VudBuildImageList(page);
  if (rc == kIoOk) rc = verifyCounts(page);
  if (rc != kIoOk && build) {
    // Leave the page as it was, so that a later request finds the same fault again.
    dropImageList(page);
    vudFree(instance, page->counts);
    page->counts = saved;
    page->layerCount = saved != nullptr ? savedCount : 0;
    return rc;
  }
  vudFree(instance, saved);
  if (rc == kIoOk) page->imagesBuilt = 1;
  return rc;
}

// Reads the page image and, in kind-2 documents, walks its SubIFD chain; a failure leaves the
// page image unread and the page without images or counts.
uint32_t loadPageImage(VudPage* page) {
  if (page->pageImage->tags.read) return kIoOk;
  uint32_t rc = wp_VudLoadPageImages(page);
  if (rc != kIoOk) {
    VudInstance* instance = vudInstanceOf(page->doc);
    dropImageList(page);
    vudFree(instance, page->counts);
    page->counts = nullptr;
    page->layerCount = 0;
    page->pageImage->tags.read = 0;
    page->pageImage->flags &= ~kVudImageRead;
    return rc;
  }
  if (page->counts == nullptr) rc = wp_VudAddLayerCount(page, 2, 1);
  return rc;
}

}  // namespace

uint32_t VUD_GetPageInfo(VudDoc* doc, int32_t pageIndex, uint32_t** layerCounts,
                         uint32_t* layerCount, uint16_t* annotationCount, VudPage** out) {
  ioPut(layerCounts, static_cast<uint32_t*>(nullptr));
  ioPut(layerCount, uint32_t{0});
  ioPut(annotationCount, uint16_t{0});
  ioPut(out, static_cast<VudPage*>(nullptr));
  uint32_t rc = wp_VudCheckHandle(doc);
  if (rc != kIoOk) return rc;
  if ((doc->flags & kVudDocOpened) == 0 || (doc->flags & kVudDocLoaded) == 0) return kIoSequence;
  int64_t number = pageIndex < 0 ? int64_t{doc->pageCount} - 1 : pageIndex;
  if (number < 0 || number >= doc->pageCount) return kIoBadParam;
  VudInstance* instance = vudInstanceOf(doc);
  if (doc->pageIndex == nullptr) {
    doc->pageIndex =
        static_cast<VudPage**>(vudCalloc(instance, sizeof(VudPage*) * uint64_t{doc->pageCount}));
    if (doc->pageIndex == nullptr) return kIoNoMemory;
  }
  VudPage* page = doc->pageIndex[number];
  if (page == nullptr) {
    uint8_t flag = 0;
    uint32_t ifd = 0;
    rc = wp_VudGetPageEntry(doc, static_cast<uint32_t>(number), &flag, &ifd);
    if (rc != kIoOk) return rc;
    if (ifd <= 20) return kIoCorrupt;
    auto* fresh = static_cast<VudPage*>(vudCalloc(instance, sizeof(VudPage)));
    if (fresh == nullptr) return kIoNoMemory;
    fresh->self = fresh;
    fresh->tag = kVudKindTag;
    fresh->doc = doc;
    fresh->handle = fresh;
    fresh->number = static_cast<uint32_t>(number);
    fresh->pageImage = wp_VudNewImage(fresh, ifd, kVudKindPage, 2, 0);
    if (fresh->pageImage == nullptr) {
      vudFree(instance, fresh);
      return kIoNoMemory;
    }
    // The list only owns the pages; the index finds them.
    fresh->next = doc->pages;
    if (doc->pages != nullptr) doc->pages->prev = fresh;
    doc->pages = fresh;
    doc->pageIndex[number] = fresh;
    page = fresh;
  }
  if ((page->flags & kVudPageLoaded) == 0) {
    page->flags |= kVudPageStarted;
    VudImage* image = nullptr;
    rc = VUD_GetImageInfo(page, 2, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, &image);
    if (rc == kIoOk) rc = ensureImageList(page);
    if (rc == kIoOk) rc = wp_VudLoadAnnotationDir(page);
    if (rc != kIoOk) return rc;
    page->flags |= kVudPageLoaded;
    page->annotationCount = page->annotCount;
  }
  if (page->counts == nullptr || page->layerCount == 0) return kIoInternal;
  vudFree(instance, page->countCopy);
  page->countCopy = static_cast<uint32_t*>(vudMalloc(instance, uint64_t{page->layerCount} * 4));
  if (page->countCopy == nullptr) return kIoNoMemory;
  memcpy(page->countCopy, page->counts, uint64_t{page->layerCount} * 4);
  ioPut(layerCounts, page->countCopy);
  ioPut(layerCount, page->layerCount);
  ioPut(annotationCount, page->annotationCount);
  ioPut(out, page->handle);
  return kIoOk;
}

// ---- images ----

uint32_t VUD_GetImageInfo(VudPage* page, uint32_t layer, uint32_t index, uint32_t* x, uint32_t* y,
                          uint32_t* xRes, uint32_t* yRes, uint32_t* width, uint32_t* height,
                          uint32_t* rowsPerStrip, uint32_t* compression, uint32_t* type,
                          uint8_t* palette, uint32_t* maskCount, VudImage** out) {
  uint32_t rc = wp_VudCheckHandle(page);
  if (rc != kIoOk) return rc;
  if (layer < 1) return kIoBadParam;
  if (page->counts != nullptr && (layer > page->layerCount || index >= page->counts[layer - 1])) {
    return kIoBadParam;
  }
  for (uint32_t* p :
       {x, y, xRes, yRes, width, height, rowsPerStrip, compression, type, maskCount}) {
    ioPut(p, uint32_t{0});
  }
  if (palette != nullptr) memset(palette, 0, 768);
  ioPut(out, static_cast<VudImage*>(nullptr));
  if ((page->flags & kVudPageStarted) == 0 || page->pageImage == nullptr) return kIoSequence;
  if (page->pageImage->desc.layer != 2) return kIoInternal;
  rc = loadPageImage(page);
  if (rc != kIoOk) return rc;
  VudImage* image = page->pageImage;
  if (layer != 2 || index != 0) {
    if (layer > page->layerCount || index >= page->counts[layer - 1]) return kIoBadParam;
    rc = ensureImageList(page);
    if (rc != kIoOk) return rc;
    // An image the page's counts announce that its directories do not hold: damaged.
    image = findInLayer(page, layer, index);
    if (image == nullptr || image->desc.layer != layer || image->desc.order != index) {
      return kIoCorrupt;
    }
    rc = wp_VudLoadPageIfd(image);
    if (rc == kIoOk) rc = wp_VudLoadMaskImages(image);
    if (rc != kIoOk) return rc;
  }
  rc = wp_VudCheckDescription(image);
  if (rc != kIoOk) return rc;
  const VudDesc& d = image->desc;
  ioPut(x, d.x);
  ioPut(y, d.y);
  ioPut(xRes, d.xRes);
  ioPut(yRes, d.yRes);
  ioPut(width, d.width);
  ioPut(height, d.height);
  ioPut(rowsPerStrip, d.rowsPerStrip);
  ioPut(compression, d.compression);
  ioPut(type, d.type);
  if (palette != nullptr) memcpy(palette, d.palette, 768);
  ioPut(maskCount, image->maskCount != 0 ? uint32_t{1} : uint32_t{0});
  ioPut(out, image);
  return kIoOk;
}

uint32_t VUD_GetSubImageInfo(VudImage* image, uint32_t index, int32_t* x, int32_t* y, int32_t* xRes,
                             int32_t* yRes, int32_t* width, int32_t* height, int32_t* rowsPerStrip,
                             int32_t* compression, VudImage** out) {
  for (int32_t* p : {x, y, xRes, yRes, width, height, rowsPerStrip, compression}) {
    ioPut(p, int32_t{0});
  }
  ioPut(out, static_cast<VudImage*>(nullptr));
  uint32_t rc = wp_VudCheckHandle(image);
  if (rc != kIoOk) return rc;
  if ((image->page->flags & kVudPageStarted) == 0) return kIoSequence;
  rc = wp_VudLoadPageIfd(image);
  if (rc == kIoOk && image->desc.kind == kVudKindLayer) rc = wp_VudLoadMaskImages(image);
  if (rc != kIoOk) return rc;
  VudImage* mask = image->masks;
  while (mask != nullptr && mask->desc.order < index) mask = mask->next;
  if (mask == nullptr) return kIoBadParam;
  rc = wp_VudLoadPageIfd(mask);
  if (rc != kIoOk) return rc;
  const VudDesc& d = mask->desc;
  // A mask is read as a bilevel image of its own strips: one of another sample layout, or
  // without rows, could give none.
  if (d.type != kDocBilevel) return kIoNotSupported;
  if (d.width == 0 || d.height == 0 || d.rowsPerStrip == 0) return kIoCorrupt;
  ioPut(x, static_cast<int32_t>(d.x));
  ioPut(y, static_cast<int32_t>(d.y));
  ioPut(xRes, static_cast<int32_t>(d.xRes));
  ioPut(yRes, static_cast<int32_t>(d.yRes));
  ioPut(width, static_cast<int32_t>(d.width));
  ioPut(height, static_cast<int32_t>(d.height));
  ioPut(rowsPerStrip, static_cast<int32_t>(d.rowsPerStrip));
  ioPut(compression, static_cast<int32_t>(d.compression));
  ioPut(out, mask);
  return kIoOk;
}

uint32_t VUD_GetLayerInfo(VudPage* page, uint32_t layer, uint32_t* x, uint32_t* y, uint32_t* xRes,
                          uint32_t* yRes, uint32_t* width, uint32_t* height, uint32_t* compression,
                          uint32_t* type, uint8_t* palette, VudImage** out) {
  uint32_t rc = wp_VudCheckHandle(page);
  if (rc != kIoOk) return rc;
  if ((page->flags & kVudPageStarted) == 0) return kIoSequence;
  if (layer < 1 || page->counts == nullptr || layer > page->layerCount ||
      page->counts[layer - 1] == 0) {
    return kIoBadParam;
  }
  for (uint32_t* p : {x, y, xRes, yRes, width, height, compression, type}) ioPut(p, uint32_t{0});
  ioPut(out, static_cast<VudImage*>(nullptr));
  uint32_t n = page->counts[layer - 1];
  uint64_t ux = 0, uy = 0, farX = 0, farY = 0;
  uint32_t uxRes = 0, uyRes = 0, utype = 0, ucomp = 0;
  VudImage* first = nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    VudImage* image = nullptr;
    uint32_t ix, iy, ixr, iyr, iw, ih, irps, ic, it, im;
    rc = VUD_GetImageInfo(page, layer, i, &ix, &iy, &ixr, &iyr, &iw, &ih, &irps, &ic, &it, nullptr,
                          &im, &image);
    if (rc != kIoOk) return rc;
    if (i == 0) {
      first = image;
      ux = ix;
      uy = iy;
      uxRes = ixr;
      uyRes = iyr;
      farX = uint64_t{ix} + iw;
      farY = uint64_t{iy} + ih;
      utype = it;
      ucomp = ic;
      if (it == 4 || it == 5) {
        if (palette == nullptr) return kIoBadParam;
        memcpy(palette, image->desc.palette, 768);
      }
      continue;
    }
    if (ixr != uxRes || iyr != uyRes) return kIoCorrupt;
    if (it != utype) return kIoNotSupported;
    // Images of one layer with palettes of their own cannot make one layer image.
    if ((it == 4 || it == 5) &&
        memcmp(first->desc.palette, image->desc.palette, it == 4 ? 48 : 768) != 0) {
      return kIoNotSupported;
    }
    if (ix < ux) ux = ix;
    if (iy < uy) uy = iy;
    if (uint64_t{ix} + iw > farX) farX = uint64_t{ix} + iw;
    if (uint64_t{iy} + ih > farY) farY = uint64_t{iy} + ih;
    ucomp |= ic;
  }
  auto clamp = [](uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); };
  ioPut(x, static_cast<uint32_t>(ux));
  ioPut(y, static_cast<uint32_t>(uy));
  ioPut(xRes, uxRes);
  ioPut(yRes, uyRes);
  ioPut(width, clamp(farX - ux));
  ioPut(height, clamp(farY - uy));
  ioPut(compression, ucomp);
  ioPut(type, utype);
  ioPut(out, first);
  return kIoOk;
}

// ---- the read state ----

uint32_t VUD_ImageReadStart(VudImage* image, uint32_t mode) {
  uint32_t rc = wp_VudCheckHandle(image);
  if (rc != kIoOk) return rc;
  if ((image->flags & kVudImageStateMask) != 0) return kIoSequence;
  image->mode = mode;
  image->flags |= kVudImageReading;
  return kIoOk;
}

uint32_t VUD_ImageReadFinish(VudImage* image) {
  uint32_t rc = wp_VudCheckHandle(image);
  if (rc != kIoOk) return rc;
  if ((image->flags & kVudImageReading) == 0) return kIoSequence;
  rc = wp_VudFreeStripState(image);
  image->flags &= ~kVudImageStateMask;
  return rc;
}

// ---- annotations ----

uint32_t wp_VudLoadAnnotationDir(VudPage* page) {
  if (page->annotPerBlock != 0) return kIoOk;
  VudDoc* doc = page->doc;
  const VudTiffTags& t = page->pageImage->tags;
  if (doc->kind == kVudKind2) {
    page->annotPerBlock = 1;
    page->annotCount = t.annotations != nullptr ? t.annotationCount : 0;
    page->annotRecordSize = 22;
    return kIoOk;
  }
  if (doc->kind != kVudKind3) return kIoOk;
  if (!t.hasAnnotationTag || t.annotations == nullptr) {
    page->annotCount = 0;
    return kIoOk;
  }
  if (t.annotationCount != 1) return kIoCorrupt;
  page->annotOffset = t.annotations[0];
  if (page->annotOffset == 0) {
    page->annotCount = 0;
    page->annotPerBlock = 20;
    return kIoOk;
  }
  VudFile* file = doc->file;
  if (wp_VudSeek(file, page->annotOffset) != kIoOk) return kIoSeekFailed;
  uint16_t count = 0, perBlock = 0, recordKind = 0, extra = 0;
  uint32_t first = 0;
  if (wp_VudReadU16(file, &count) != kIoOk || wp_VudReadU16(file, &perBlock) != kIoOk ||
      wp_VudReadU16(file, &recordKind) != kIoOk ||
      (recordKind == 32 && wp_VudReadU16(file, &extra) != kIoOk) ||
      wp_VudReadU32(file, &first) != kIoOk) {
    return kIoShortRead;
  }
  // Records per block divide every index: none with records to find is corrupt.
  if (perBlock == 0 && count != 0) return kIoCorrupt;
  page->annotCount = count;
  page->annotPerBlock = perBlock;
  page->annotRecordSize = recordKind == 32 ? 32 : 28;
  page->annotExtra = extra;
  page->annotFirstBlock = first;
  return kIoOk;
}

namespace {

uint32_t readKind2Record(VudPage* page, uint32_t offset, VudAnnotRecord* r) {
  VudFile* file = page->doc->file;
  uint8_t raw[44];
  if (wp_VudSeek(file, offset) != kIoOk) return kIoSeekFailed;
  if (wp_VudReadBytes(file, raw, 22) != kIoOk) return kIoShortRead;
  bool be = file->swap != 0;
  uint32_t total = ioLoad32(raw, be);
  if (total < 18) return kIoCorrupt;
  uint32_t dataOffset = offset + 22;
  uint32_t length = total - 18;
  const uint8_t* rec = raw;
  if (length == 0) {
    // An empty record is followed by the real one.
    if (wp_VudReadBytes(file, raw + 22, 22) != kIoOk) return kIoShortRead;
    rec = raw + 22;
    total = ioLoad32(rec, be);
    if (total < 22) return kIoCorrupt;
    length = total - 22;
    dataOffset += 22;
  }
  r->type = ioLoad16(rec + 4, be);
  for (int k = 0; k < 4; ++k) r->value[k] = ioLoad32(rec + 6 + 4 * k, be);
  r->value[4] = 0;
  r->dataLength = length;
  r->dataOffset = dataOffset;
  return kIoOk;
}

// The bytes of a kind-3 annotation block at offset: its number, its records and the next
// block's offset.  The block must lie in the file before its records are made for it.
uint32_t kind3BlockInFile(VudPage* page, uint32_t offset, uint64_t* bytes) {
  VudFile* file = page->doc->file;
  *bytes = 2 + uint64_t{page->annotPerBlock} * page->annotRecordSize + 4;
  if (wp_VudSeek(file, offset) != kIoOk) return kIoSeekFailed;
  if (wp_VudCheckRange(file, offset, *bytes) != kIoOk) return kIoShortRead;
  return kIoOk;
}

uint32_t readKind3Block(VudPage* page, uint32_t offset, VudAnnotBlock* block) {
  VudFile* file = page->doc->file;
  VudInstance* instance = vudInstanceOf(page->doc);
  uint64_t bytes = 0;
  uint32_t inFile = kind3BlockInFile(page, offset, &bytes);
  if (inFile != kIoOk) return inFile;
  auto* raw = static_cast<uint8_t*>(vudMalloc(instance, bytes));
  if (raw == nullptr) return kIoNoMemory;
  uint32_t rc = wp_VudSeek(file, offset);
  if (rc == kIoOk) rc = wp_VudReadBytes(file, raw, static_cast<uint32_t>(bytes));
  if (rc == kIoOk) {
    IoByteCursor cur(raw, bytes, file->swap != 0);
    cur.u16(block->number);
    for (uint32_t i = 0; i < page->annotPerBlock; ++i) {
      VudAnnotRecord& r = block->records[i];
      cur.u16(r.index);
      cur.u16(r.type);
      for (int k = 0; k < 4; ++k) cur.u32(r.value[k]);
      cur.u32(r.dataLength);
      cur.u32(r.dataOffset);
      if (page->annotRecordSize == 32) cur.u32(r.value[4]);
    }
    cur.u32(block->nextOffset);
  }
  vudFree(instance, raw);
  return rc;
}

VudAnnotBlock* newAnnotBlock(VudInstance* instance, uint32_t records) {
  auto* b = static_cast<VudAnnotBlock*>(vudCalloc(instance, sizeof(VudAnnotBlock)));
  if (b == nullptr) return nullptr;
  b->records =
      static_cast<VudAnnotRecord*>(vudCalloc(instance, uint64_t{records} * sizeof(VudAnnotRecord)));
  if (b->records == nullptr) {
    vudFree(instance, b);
    return nullptr;
  }
  return b;
}

void freeAnnotBlock(VudInstance* instance, VudAnnotBlock* b) {
  vudFree(instance, b->records);
  vudFree(instance, b);
}

}  // namespace

uint32_t wp_VudReadAnnotation(VudPage* page, uint32_t index, VudAnnotRecord** record) {
  *record = nullptr;
  uint32_t rc;
  if (page->annotPerBlock == 0) {
    rc = wp_VudLoadAnnotationDir(page);
    if (rc != kIoOk) return rc;
    if (page->annotPerBlock == 0 && page->annotCount != 0) return kIoInternal;
  }
  if (index >= page->annotCount) return kIoBadParam;
  VudDoc* doc = page->doc;
  VudInstance* instance = vudInstanceOf(doc);
  uint32_t perBlock = page->annotPerBlock;
  uint32_t wanted = index / perBlock;
  uint32_t entry = index % perBlock;
  VudAnnotBlock* found = nullptr;
  if (doc->kind == kVudKind2) {
    const VudTiffTags& t = page->pageImage->tags;
    if (t.annotations == nullptr || index >= t.annotationCount) return kIoInternal;
    VudAnnotBlock* last = nullptr;
    for (VudAnnotBlock* b = page->annotBlocks; b != nullptr; b = b->next) {
      if (b->number == index + 1) found = b;
      last = b;
    }
    if (found == nullptr) {
      uint32_t offset = t.annotations[index];
      if (offset < 8) return kIoCorrupt;
      VudAnnotBlock* b = newAnnotBlock(instance, 1);
      if (b == nullptr) return kIoNoMemory;
      rc = readKind2Record(page, offset, &b->records[0]);
      if (rc != kIoOk) {
        freeAnnotBlock(instance, b);
        return rc;
      }
      b->number = static_cast<uint16_t>(index + 1);
      b->records[0].index = static_cast<uint16_t>(index);
      b->nextOffset = index + 1 < t.annotationCount ? t.annotations[index + 1] : 0;
      if (last == nullptr) {
        page->annotBlocks = b;
      } else {
        last->next = b;
      }
      found = b;
    }
  } else {
    uint32_t from = page->annotFirstBlock;
    uint32_t position = 0;
    VudAnnotBlock* last = nullptr;
    for (VudAnnotBlock* b = page->annotBlocks; b != nullptr && found == nullptr; b = b->next) {
      ++position;
      if (b->number != position) return kIoInternal;
      if (b->number == wanted + 1) {
        found = b;
        break;
      }
      from = b->nextOffset;
      if (from == 0) return kIoCorrupt;  // the chain ends before a record the count holds
      last = b;
    }
    // No more blocks than the annotation count fills.
    uint32_t maxBlocks = (page->annotCount + perBlock - 1) / perBlock;
    while (found == nullptr) {
      if (position >= maxBlocks) return kIoCorrupt;
      if (from < 8) return kIoCorrupt;
      uint64_t bytes = 0;
      rc = kind3BlockInFile(page, from, &bytes);
      if (rc != kIoOk) return rc;
      VudAnnotBlock* b = newAnnotBlock(instance, perBlock);
      if (b == nullptr) return kIoNoMemory;
      rc = readKind3Block(page, from, b);
      if (rc != kIoOk) {
        freeAnnotBlock(instance, b);
        return rc;
      }
      // Blocks are numbered along the chain; a block out of its place is a cycle or a lie.
      if (b->number != position + 1) {
        freeAnnotBlock(instance, b);
        return kIoCorrupt;
      }
      if (last == nullptr) {
        page->annotBlocks = b;
      } else {
        last->next = b;
      }
      last = b;
      ++position;
      for (uint32_t i = 0; i < perBlock; ++i) {
        uint64_t at = (uint64_t{b->number} - 1) * perBlock + i;
        if (at < page->annotCount && b->records[i].index != at) return kIoCorrupt;
      }
      if (b->number == wanted + 1) {
        found = b;
        break;
      }
      from = b->nextOffset;
      if (from == 0) return kIoCorrupt;  // the chain ends before a record the count holds
    }
  }
  VudAnnotRecord* r = &found->records[doc->kind == kVudKind2 ? 0 : entry];
  if (r->dataOffset == 0) return kIoCorrupt;
  // The data must lie in the file: callers size their buffers by its length.
  if (wp_VudCheckRange(doc->file, r->dataOffset, r->dataLength) != kIoOk) return kIoCorrupt;
  *record = r;
  return kIoOk;
}

namespace {

// The record of an annotation, after the checks both annotation operations make.
uint32_t checkedAnnotation(VudPage* page, uint16_t index, VudAnnotRecord** record) {
  uint32_t rc = wp_VudCheckHandle(page);
  if (rc != kIoOk) return rc;
  if ((page->flags & kVudPageLoaded) == 0) return kIoSequence;
  if (page->doc->readMode == 0) return kIoInternal;
  return wp_VudReadAnnotation(page, index, record);
}

}  // namespace

uint32_t VUD_GetAnnotationInfo(VudPage* page, uint16_t index, uint16_t* type, uint32_t* value1,
                               uint32_t* value2, uint32_t* value3, uint32_t* value4,
                               uint32_t* value5, uint32_t* dataLength) {
  VudAnnotRecord* r = nullptr;
  uint32_t rc = checkedAnnotation(page, index, &r);
  if (rc != kIoOk) return rc;
  ioPut(type, r->type);
  uint32_t* outs[5] = {value1, value2, value3, value4, value5};
  for (int k = 0; k < 5; ++k) ioPut(outs[k], r->value[k]);
  ioPut(dataLength, r->dataLength);
  return kIoOk;
}

uint32_t VUD_GetAnnotationData(VudPage* page, uint16_t index, uint32_t size, uint8_t* buffer) {
  VudAnnotRecord* r = nullptr;
  uint32_t rc = checkedAnnotation(page, index, &r);
  if (rc != kIoOk) return rc;
  if (r->dataOffset == 0) return kIoSequence;
  if (size != r->dataLength) return kIoBadParam;
  if (size != 0 && buffer == nullptr) return kIoBadParam;
  VudFile* file = page->doc->file;
  if (wp_VudSeek(file, r->dataOffset) != kIoOk) return kIoSeekFailed;
  return wp_VudReadBytes(file, buffer, size);
}

// ---- closing ----

namespace {

const char kUnitFile[] = "iolayer\\src\\vudrvud";

uint32_t freePage(VudInstance* instance, VudPage* page) {
  uint32_t rc = wp_VudFreeImage(instance, page->pageImage);
  page->pageImage = nullptr;
  if (rc != kIoOk) return rc;
  rc = wp_VudFreeImage(instance, page->images);
  page->images = nullptr;
  if (rc != kIoOk) return rc;
  vudFree(instance, page->counts);
  vudFree(instance, page->countCopy);
  for (VudAnnotBlock* b = page->annotBlocks; b != nullptr;) {
    VudAnnotBlock* next = b->next;
    freeAnnotBlock(instance, b);
    b = next;
  }
  page->self = nullptr;
  vudFree(instance, page);
  return kIoOk;
}

}  // namespace

uint32_t VUD_CloseDocument(VudDoc* doc) {
  IPWState* state = nullptr;
  uint32_t rc = wp_VudCheckHandle(doc);
  if (rc != kIoOk) return rc;
  rc = wp_VudIPWState(doc, &state);
  if (rc != kIoOk) return rc;
  uint32_t result = (doc->flags & (kVudDocOpened | kVudDocLoaded)) == 0 ? kIoSequence : kIoOk;
  doc->flags = 0;
  VudInstance* instance = vudInstanceOf(doc);
  while (doc->pages != nullptr) {
    VudPage* next = doc->pages->next;
    rc = freePage(instance, doc->pages);
    if (rc != kIoOk) {
      wp_reportError(state, kUnitFile, 154, rc);
      return rc;
    }
    doc->pages = next;
  }
  wp_VudDropTokenDictionaries(state, doc);
  vudFree(instance, doc->blob);
  vudFree(instance, doc->pageIndex);
  wp_VudFreeTables(doc);
  vudFree(instance, doc->file);
  doc->self = nullptr;
  vudFree(instance, doc);
  return result;
}
