// image_tree.cpp: the image tree of a TIFF / TIFF-FX page: loading an image's field block, the
// description derived from it, the page image with the layer images of its SubIFD chains,
// sub-images, the layer counts, the annotation directory, and freeing it all.
//
//   wp_TfxNewImage, wp_TfxLoadIfd, wp_TfxDescribeImage, wp_TfxAddLayerCount,
//   wp_TfxLoadImageTree, wp_TfxLoadSubIfdLayers, wp_TfxLoadSubImages, wp_TfxLoadAnnotationDir,
//   wp_TfxFreeImageTree, wp_TfxFreePages, wp_TfxFreeDocument, tfxInstanceOf
//
// Notes
//   1. Positions are given in the image's resolution unit; one given in centimetres is turned
//      into inches before it is scaled by the page image's dots per inch.  The page image is
//      the page: it lies at (0, 0) whatever its own XPosition and YPosition say, so that a
//      plain TIFF page written with a position keeps its size.
//   2. A layer number above 5 is refused before it can size the count array.
//   3. The loaded mark of a field block is set only after the description succeeded, so that
//      asking again for an image that was refused refuses it again.
//   4. A sub-image belongs to its image, not to a layer: loading its tree does not count it.
//   5. A SubIFD chain that comes back to an IFD it passed, or a page whose SubIFD chains name
//      more than kTfxMaxPageImages layer images (those that fail to load included, so that the
//      work of a page stays bounded), is corrupt data; the page's tree is then taken apart again
//      whole, so that a later request starts from a clean page.
//   6. Freeing goes on past a strip cache that cannot be destroyed (the failure is reported), so
//      that closing a document never leaves the rest of it behind.
//   7. Each IFD of a page is read from the file once: the page keeps a record of every offset
//      it has read (its field block, or the code that refused it), and every later image of
//      the page at that offset copies the block and borrows its arrays.  So an IFD that two
//      SubIFD entries list costs one read however often it is listed (each listing still
//      counts toward the page's image limit), and the images own no arrays of their own.
//   8. A SubIFD chain or a sub-image chain that names the IFD of the image it hangs from is a
//      cycle, corrupt data: the page image is not loaded again as one of its own layers.  A
//      page makes at most kTfxMaxPageImages sub-images in all, however many of its images list
//      the same chain.

#include <cstring>

#include "doclayer/tiff/tfx_internal.h"

namespace {

// Where a strip cache that could not be destroyed is reported.
const char kFreeSource[] = "iolayer\\src\\tfxrtfx";

uint32_t toU32(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(v);
}

uint32_t resolution(const uint32_t r[2], uint16_t unit) {
  if (unit == kResolutionUnitCentimetre) {
    double perCm = r[1] != 0 ? static_cast<double>(r[0]) / r[1] : 0;
    return toU32(perCm * 2.54 + 0.5);
  }
  if (r[1] == 0) return 0;
  return static_cast<uint32_t>((uint64_t{r[0]} + r[1] / 2) / r[1]);
}

uint32_t position(const uint32_t p[2], uint32_t dpi, uint16_t unit) {
  if (p[1] == 0) return 0;
  double inches = static_cast<double>(p[0]) / p[1];
  if (unit == kResolutionUnitCentimetre) inches /= 2.54;
  return toU32(inches * dpi + 0.5);
}

uint32_t compressionCode(TfxTiffFields* f, uint32_t* warning) {
  // Without a Compression tag the image is uncompressed, TIFF's default.
  if (!tfxHas(*f, kFCompression)) return kCompressionNone;
  switch (f->compression) {
    case kTiffCompressionNone:
      return kCompressionNone;
    case kTiffCompressionMH:
      f->t4Options |= kT4FillBits;
      return kCompressionMH;
    case kTiffCompressionT4:
      if (f->t4Options & kT4Uncompressed) *warning = kIoWrongKind;
      return kCompressionT4;
    case kTiffCompressionT6:
      return kCompressionT6;
    case kTiffCompressionJpeg:
      return kCompressionJpeg;
    case kTiffCompressionJbig2Alt:
    case kTiffCompressionJbig2:
      return (f->tag436 & kTag436Jbig2Marked) ? kCompressionJbig2Marked : kCompressionJbig2;
    case kTiffCompressionToken1:
      return kCompressionToken1;
    case kTiffCompressionToken2:
      return kCompressionToken2;
    default:
      return kCompressionHostCodec;
  }
}

uint32_t imageType(const TfxTiffFields& f) {
  uint32_t bits = f.bitsPerSample != nullptr ? f.bitsPerSample[0] : 1;
  bool colorMap = f.colorMap != nullptr;
  switch (f.samplesPerPixel) {
    case 1:
      if (bits == 1) return kDocBilevel;
      if (bits == 4) return colorMap ? kDocPalette4 : kDocGray4;
      if (bits == 8) return colorMap ? kDocPalette8 : kDocGray8;
      return kDocUnsupported;
    case 3:
      if (bits == 4) return kDocRgb12;
      if (bits == 8) return kDocRgb24;
      return kDocUnsupported;
    case 4:
      if (bits == 1) return kDocCmyk4;
      if (bits == 4) return kDocCmyk16;
      if (bits == 8) return kDocCmyk32;
      return kDocUnsupported;
    default:
      return kDocUnsupported;
  }
}

uint32_t photometricClass(uint16_t photometric) {
  switch (photometric) {
    case kPhotometricWhiteIsZero:
      return kTfxPhotoWhiteIsZero;
    case kPhotometricBlackIsZero:
      return kTfxPhotoBlackIsZero;
    case kPhotometricRgb:
      return kTfxPhotoRgb;
    case kPhotometricSeparated:
      return kTfxPhotoSeparated;
    case kPhotometricYCbCr:
      return kTfxPhotoYCbCr;
    case kPhotometricCieLab:
      return kTfxPhotoCieLab;
    case kPhotometricIccLab:
      return kTfxPhotoIccLab;
    case kPhotometricItuLab:
      return kTfxPhotoItuLab;
    default:
      return kTfxPhotoOther;
  }
}

// 16 or 256 entries from the ColorMap: the high bytes when any value needs them.
uint32_t fillPalette(const TfxTiffFields& f, uint32_t bits, uint8_t* palette) {
  uint32_t n = 1u << bits;
  if (f.colorMap == nullptr || f.colorMapCount < 3 * n) return kIoCorrupt;
  bool high = false;
  for (uint32_t c = 0; c < 3; ++c) {
    for (uint32_t i = 0; i < n; ++i) high = high || f.colorMap[c * n + i] > 255;
  }
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t c = 0; c < 3; ++c) {
      uint16_t v = f.colorMap[c * n + i];
      palette[3 * i + c] = static_cast<uint8_t>(high ? v >> 8 : v & 0xFF);
    }
  }
  return kIoOk;
}

bool keyBefore(const TfxImageInfo& a, const TfxImageInfo& b) {
  return a.layer < b.layer || (a.layer == b.layer && a.order < b.order);
}

// Into the page's list sorted by (layer, order); an image whose key is taken moves behind the
// last image of its layer.
void insertSorted(TfxPage* page, TfxImage* image) {
  bool taken = false;
  uint32_t highest = 0;
  for (TfxImage* p = page->images; p != nullptr; p = p->next) {
    if (p->info.layer != image->info.layer) continue;
    if (p->info.order == image->info.order) taken = true;
    if (p->info.order > highest) highest = p->info.order;
  }
  if (taken) image->info.order = highest + 1;
  image->prev = image->next = nullptr;
  TfxImage* head = page->images;
  if (head == nullptr || keyBefore(image->info, head->info)) {
    image->next = head;
    if (head != nullptr) head->prev = image;
    page->images = image;
    return;
  }
  TfxImage* at = head;
  while (at->next != nullptr && keyBefore(at->next->info, image->info)) at = at->next;
  image->next = at->next;
  image->prev = at;
  if (at->next != nullptr) at->next->prev = image;
  at->next = image;
}

void clipRowsPerStrip(TfxImage* image) {
  if (image->info.rowsPerStrip > image->info.height) image->info.rowsPerStrip = image->info.height;
}

// ---- the IFDs of a page, each read once ----

uint32_t slotOf(uint32_t offset, uint32_t capacity) {
  return (offset * 2654435761u >> 7) & (capacity - 1);
}

TfxLoadedIfd* findLoaded(TfxPage* page, uint32_t offset) {
  if (page->loadedCapacity == 0) return nullptr;
  for (uint32_t k = slotOf(offset, page->loadedCapacity);;
       k = (k + 1) & (page->loadedCapacity - 1)) {
    TfxLoadedIfd* slot = &page->loadedIfds[k];
    if (!slot->used) return nullptr;
    if (slot->offset == offset) return slot;
  }
}

// Room for one more record: the table stays at most half full.
uint32_t reserveLoaded(TfxPage* page) {
  if (2 * (uint64_t{page->loadedCount} + 1) <= page->loadedCapacity) return kIoOk;
  uint32_t capacity = page->loadedCapacity == 0 ? 4 : 2 * page->loadedCapacity;
  TfxInstance* instance = tfxInstanceOf(page);
  auto* table =
      static_cast<TfxLoadedIfd*>(tfxAlloc(instance, sizeof(TfxLoadedIfd) * uint64_t{capacity}));
  if (table == nullptr) return kIoNoMemory;
  for (uint32_t i = 0; i < page->loadedCapacity; ++i) {
    const TfxLoadedIfd& old = page->loadedIfds[i];
    if (!old.used) continue;
    uint32_t k = slotOf(old.offset, capacity);
    while (table[k].used) k = (k + 1) & (capacity - 1);
    table[k] = old;
  }
  tfxFree(instance, page->loadedIfds);
  page->loadedIfds = table;
  page->loadedCapacity = capacity;
  return kIoOk;
}

// Drops the arrays an image's field block points at and the block itself.
void forgetFields(TfxImage* image) {
  memset(&image->fields, 0, sizeof image->fields);
  image->jpegTables = nullptr;
  image->jpegTablesLength = 0;
}

// Hands the arrays of an image just read over to the page's record of its IFD (the image keeps
// borrowing them); a refused read is kept as its code, and its arrays are freed.
uint32_t rememberIfd(TfxImage* image, uint32_t result) {
  TfxPage* page = image->page;
  TfxInstance* instance = tfxInstanceOf(page);
  TfxTiffFields* kept = nullptr;
  uint32_t rc = reserveLoaded(page);
  if (rc == kIoOk && result == kIoOk) {
    kept = static_cast<TfxTiffFields*>(tfxAlloc(instance, sizeof(TfxTiffFields)));
    if (kept == nullptr) rc = kIoNoMemory;
  }
  if (rc != kIoOk || result != kIoOk) {
    tfxFreeFieldArrays(instance, &image->fields);
    tfxFree(instance, image->jpegTables);
    forgetFields(image);
    if (rc != kIoOk) return rc;
  }
  uint32_t k = slotOf(image->ifd, page->loadedCapacity);
  while (page->loadedIfds[k].used) k = (k + 1) & (page->loadedCapacity - 1);
  TfxLoadedIfd& slot = page->loadedIfds[k];
  slot.used = 1;
  slot.offset = image->ifd;
  slot.result = result;
  if (kept != nullptr) {
    *kept = image->fields;
    slot.fields = kept;
    slot.jpegTables = image->jpegTables;
    slot.jpegTablesLength = image->jpegTablesLength;
  }
  ++page->loadedCount;
  return result;
}

void freeLoaded(TfxPage* page) {
  TfxInstance* instance = tfxInstanceOf(page);
  for (uint32_t i = 0; i < page->loadedCapacity; ++i) {
    TfxLoadedIfd& slot = page->loadedIfds[i];
    if (!slot.used || slot.fields == nullptr) continue;
    tfxFreeFieldArrays(instance, slot.fields);
    tfxFree(instance, slot.fields);
    tfxFree(instance, slot.jpegTables);
  }
  tfxFree(instance, page->loadedIfds);
  page->loadedIfds = nullptr;
  page->loadedCapacity = page->loadedCount = 0;
}

// ---- the layer images of a page ----

// The list of a page's layer images as an array, with the first position of each layer, so
// that an image is found from its layer and index without a walk.
uint32_t indexImages(TfxPage* page) {
  TfxInstance* instance = tfxInstanceOf(page);
  tfxFree(instance, page->imageIndex);
  page->imageIndex = nullptr;
  page->imageCount = 0;
  uint32_t n = 0;
  for (TfxImage* p = page->images; p != nullptr; p = p->next) ++n;
  if (n != 0) {
    page->imageIndex = static_cast<TfxImage**>(tfxAlloc(instance, sizeof(TfxImage*) * uint64_t{n}));
    if (page->imageIndex == nullptr) return kIoNoMemory;
  }
  uint32_t k = 0;
  for (uint32_t layer = 0; layer <= kTfxMaxLayer + 1; ++layer) page->layerStart[layer] = n;
  for (TfxImage* p = page->images; p != nullptr; p = p->next, ++k) {
    page->imageIndex[k] = p;
    uint32_t layer = p->info.layer <= kTfxMaxLayer ? p->info.layer : kTfxMaxLayer + 1;
    if (page->layerStart[layer] == n) page->layerStart[layer] = k;
  }
  page->imageCount = n;
  return kIoOk;
}

// Takes a page's tree apart: its layer images, its counts and the page image's tree mark.
void resetTree(TfxPage* page) {
  tfxFree(tfxInstanceOf(page), page->imageIndex);
  page->imageIndex = nullptr;
  page->imageCount = 0;
  wp_TfxFreeImageTree(&page->images, true);
  tfxFree(tfxInstanceOf(page), page->layerCounts);
  page->layerCounts = nullptr;
  page->layerCountLength = 0;
  if (page->pageImage != nullptr) page->pageImage->flags &= ~kTfxImageTreeLoaded;
}

}  // namespace

TfxInstance* tfxInstanceOf(const TfxPage* page) {
  return page->doc->file->instance;
}

uint32_t wp_TfxNewImage(TfxPage* page, TfxImage** out, uint32_t ifd) {
  *out = nullptr;
  auto* image = static_cast<TfxImage*>(tfxAlloc(tfxInstanceOf(page), sizeof(TfxImage)));
  if (image == nullptr) return kIoNoMemory;
  image->self = image;
  image->tag = kTfxKindTag;
  image->page = page;
  image->ifd = ifd;
  image->info.image = image;
  *out = image;
  return kIoOk;
}

uint32_t wp_TfxDescribeImage(TfxImage* image, TfxImageInfo* info) {
  TfxTiffFields* f = &image->fields;
  uint32_t warning = kIoOk;
  // Resolution, then the position on the page image's grid.
  info->xRes = resolution(f->xResolution, f->resolutionUnit);
  info->yRes = resolution(f->yResolution, f->resolutionUnit);
  const TfxImage* pageImage = image->page->pageImage;
  bool isPageImage = pageImage == nullptr || pageImage == image;
  uint32_t refX = isPageImage ? info->xRes : pageImage->info.xRes;
  uint32_t refY = isPageImage ? info->yRes : pageImage->info.yRes;
  info->x = position(f->xPosition, refX, f->resolutionUnit);
  info->y = position(f->yPosition, refY, f->resolutionUnit);
  if (info->kind == kTfxKindPage) info->x = info->y = 0;
  info->width = f->width;
  info->height = f->length;
  // Layer and order.
  info->layer = 1;
  info->order = 0;
  if ((f->newSubfileType & kSubfileMrcLayer) && f->imageLayer[0] != 0) {
    if (f->imageLayer[0] > kTfxMaxLayer) return kIoCorrupt;
    info->layer = f->imageLayer[0];
    if (f->imageLayer[1] >= 1) info->order = f->imageLayer[1] - 1;
  }
  info->subImageCount = tfxHas(*f, kFSubImages) ? 1 : 0;
  // Rows per strip.
  if (f->rowsPerStrip != 0) {
    info->rowsPerStrip = f->rowsPerStrip;
  } else if (f->tileOffsets != nullptr || f->tileByteCounts != nullptr) {
    info->rowsPerStrip = f->tileLength;
  } else if (f->stripRowCounts != nullptr) {
    info->rowsPerStrip = 0;
  } else {
    info->rowsPerStrip = f->length;
  }
  info->compression = compressionCode(f, &warning);
  info->type = imageType(*f);
  if (info->type == kDocUnsupported) warning = kIoWrongKind;
  memset(info->palette, 0, sizeof info->palette);
  if (info->type == kDocPalette4 || info->type == kDocPalette8) {
    uint32_t rc = fillPalette(*f, ioBitsOfType(info->type), info->palette);
    if (rc != kIoOk) return rc;
  }
  info->photometric = photometricClass(f->photometric);
  return warning;
}

uint32_t wp_TfxLoadIfd(TfxImage* image) {
  TfxTiffFields* f = &image->fields;
  if (f->loaded) return kIoOk;
  const TfxLoadedIfd* known = findLoaded(image->page, image->ifd);
  uint32_t rc = kIoOk;
  if (known != nullptr) {
    if (known->fields == nullptr) return known->result;
    *f = *known->fields;
    image->jpegTables = known->jpegTables;
    image->jpegTablesLength = known->jpegTablesLength;
  } else {
    forgetFields(image);
    f->xResolution[0] = f->yResolution[0] = kIoDefaultResolution;
    f->xResolution[1] = f->yResolution[1] = 1;
    f->samplesPerPixel = 1;
    f->fillOrder = kFillOrderMsbFirst;
    rc = rememberIfd(image, wp_TfxReadIfd(image, image->ifd, &f->nextIfd, 0));
    if (rc != kIoOk) return rc;
  }
  f->loaded = 0;
  rc = wp_TfxDescribeImage(image, &image->info);
  if (rc != kIoOk && rc < kIoWrongKind) return rc;
  f->loaded = 1;
  image->bytesPerSampleRow = (uint64_t{image->info.width} * ioBitsOfType(image->info.type) + 7) / 8;
  return kIoOk;
}

uint32_t wp_TfxAddLayerCount(TfxPage* page, uint32_t layer, int32_t delta) {
  if (delta == 0) return kIoOk;
  if (layer < 1 || layer > kTfxMaxLayer) return kIoInternal;
  TfxInstance* instance = tfxInstanceOf(page);
  if (delta > 0) {
    if (page->layerCountLength < layer) {
      auto* grown = static_cast<uint32_t*>(tfxAlloc(instance, sizeof(uint32_t) * uint64_t{layer}));
      if (grown == nullptr) return kIoNoMemory;
      if (page->layerCounts != nullptr) {
        memcpy(grown, page->layerCounts, sizeof(uint32_t) * page->layerCountLength);
      }
      tfxFree(instance, page->layerCounts);
      page->layerCounts = grown;
      page->layerCountLength = layer;
    }
    page->layerCounts[layer - 1] += static_cast<uint32_t>(delta);
    return kIoOk;
  }
  auto take = static_cast<uint32_t>(-static_cast<int64_t>(delta));
  if (layer > page->layerCountLength || page->layerCounts[layer - 1] < take) return kIoInternal;
  if (layer == page->layerCountLength && page->layerCounts[layer - 1] == take) {
    if (--page->layerCountLength == 0) {
      tfxFree(instance, page->layerCounts);
      page->layerCounts = nullptr;
    }
    return kIoOk;
  }
  page->layerCounts[layer - 1] -= take;
  return kIoOk;
}

uint32_t wp_TfxLoadImageTree(TfxImage* image) {
  if (image->flags & kTfxImageTreeLoaded) return kIoOk;
  uint32_t rc = wp_TfxLoadIfd(image);
  if (rc != kIoOk && rc < kIoWrongKind) return rc;
  TfxPage* page = image->page;
  TfxImageInfo& info = image->info;
  bool pageImage = info.kind == kTfxKindPage;
  if (pageImage) {
    if ((info.layer == 1 || info.layer == 3) && info.type == kDocBilevel) info.layer = 2;
    if (info.layer < 1 || info.layer > 3) return kIoCorrupt;
  }
  if (info.type >= kDocGray4 && info.type <= kDocCmyk32 && info.layer % 2 == 0) return kIoCorrupt;
  if (info.type == kDocUnsupported) return kIoNotSupported;
  if (info.kind != kTfxKindSubImage) {
    rc = wp_TfxAddLayerCount(page, info.layer, 1);
    if (rc != kIoOk) return rc;
  }
  image->flags |= kTfxImageTreeLoaded;
  clipRowsPerStrip(image);
  if (!pageImage) return kIoOk;

  const TfxTiffFields& f = image->fields;
  uint32_t attempts = 0;
  for (uint32_t k = 0; k < f.subIfdCount; ++k) {
    IoChainGuard guard(kTfxMaxChain);
    for (uint32_t offset = f.subIfds[k]; offset != 0;) {
      if (offset == image->ifd || !guard.step(offset) || ++attempts > kTfxMaxPageImages) {
        resetTree(page);
        return kIoCorrupt;
      }
      TfxImage* layer = nullptr;
      rc = wp_TfxNewImage(page, &layer, offset);
      if (rc != kIoOk) {
        resetTree(page);
        return rc;
      }
      layer->info.kind = kTfxKindLayer;
      if (wp_TfxLoadImageTree(layer) == kIoOk) {
        insertSorted(page, layer);
        wp_TfxReadNextIfdOffset(layer);
        offset = layer->fields.nextIfd;
      } else {
        bool found = wp_TfxReadNextIfdOffset(layer) == kIoOk;
        offset = found ? layer->fields.nextIfd : 0;
        wp_TfxFreeImageTree(&layer, false);
        // A layer refused for what the page has read already ends the page, not the layer.
        if (page->flags & kTfxPageOverRead) {
          resetTree(page);
          return kIoCorrupt;
        }
      }
    }
  }
  // Orders of each layer become consecutive: from 1 in the page image's layer, else from 0.
  for (uint32_t layer = 1; layer <= kTfxMaxLayer; ++layer) {
    uint32_t next = layer == info.layer ? 1 : 0;
    for (TfxImage* p = page->images; p != nullptr; p = p->next) {
      if (p->info.layer == layer) p->info.order = next++;
    }
  }
  for (TfxImage* p = page->images; p != nullptr; p = p->next) clipRowsPerStrip(p);
  rc = indexImages(page);
  if (rc != kIoOk) resetTree(page);
  return rc;
}

uint32_t wp_TfxLoadSubIfdLayers(TfxImage* pageImage) {
  TfxPage* page = pageImage->page;
  const TfxTiffFields& f = pageImage->fields;
  uint32_t attempts = 0;
  for (uint32_t k = 0; k < f.subIfdCount; ++k) {
    IoChainGuard guard(kTfxMaxChain);
    for (uint32_t offset = f.subIfds[k]; offset != 0;) {
      if (offset == pageImage->ifd || !guard.step(offset) || ++attempts > kTfxMaxPageImages) {
        return kIoCorrupt;
      }
      TfxImage* layer = nullptr;
      uint32_t rc = wp_TfxNewImage(page, &layer, offset);
      if (rc != kIoOk) return rc;
      rc = wp_TfxLoadIfd(layer);
      uint32_t number = layer->fields.imageLayer[0];
      if (rc == kIoOk && (number == 0 || number > kTfxMaxLayer)) rc = kIoCorrupt;
      if (rc == kIoOk) rc = wp_TfxAddLayerCount(page, number, 1);
      if (rc != kIoOk) {
        wp_TfxFreeImageTree(&layer, false);
        return rc;
      }
      layer->info.kind = kTfxKindLayer;
      layer->info.layer = number;
      layer->info.order = layer->fields.imageLayer[1] - 1;
      insertSorted(page, layer);
      offset = layer->fields.nextIfd;
    }
  }
  return indexImages(page);
}

uint32_t wp_TfxLoadSubImages(TfxImage* image) {
  IoChainGuard guard(kTfxMaxChain);
  TfxImage* last = image->subImages;
  uint32_t count = 0;
  for (; last != nullptr && last->next != nullptr; last = last->next) ++count;
  if (last != nullptr) ++count;
  for (uint32_t offset = image->fields.subImageIfd; offset != 0;) {
    if (offset == image->ifd || !guard.step(offset)) return kIoCorrupt;
    // However many images list a chain, a page makes at most its image limit of sub-images.
    if (image->page->subImageCount >= kTfxMaxPageImages) return kIoCorrupt;
    ++image->page->subImageCount;
    TfxImage* sub = nullptr;
    uint32_t rc = wp_TfxNewImage(image->page, &sub, offset);
    if (rc != kIoOk) return rc;
    rc = wp_TfxLoadIfd(sub);
    if (rc != kIoOk) {
      wp_TfxFreeImageTree(&sub, false);
      return rc;
    }
    sub->info.kind = kTfxKindSubImage;
    sub->info.order = count++;
    sub->prev = last;
    if (last != nullptr) {
      last->next = sub;
    } else {
      image->subImages = sub;
    }
    last = sub;
    offset = sub->fields.nextIfd;
  }
  image->info.subImageCount = count;
  return kIoOk;
}

uint32_t wp_TfxLoadAnnotationDir(TfxPage* page) {
  TfxAnnotationDir& dir = page->annotations;
  wp_TfxFreeAnnotationBlocks(page);
  memset(&dir, 0, sizeof dir);
  const TfxImage* image = page->pageImage;
  if (image == nullptr || !tfxHas(image->fields, kFTag34730)) return kIoOk;
  if (image->fields.tag34730Count != 1) return kIoCorrupt;
  uint32_t offset = image->fields.tag34730[0];
  if (offset == 0) return kIoOk;
  TfxFile* file = page->doc->file;
  uint16_t head[4] = {};
  uint32_t rc = kIoOk;
  for (uint32_t k = 0; k < 3 && rc == kIoOk; ++k)
    rc = tfxReadU16At(file, offset + 2ull * k, &head[k]);
  uint64_t at = offset + 6ull;
  if (rc == kIoOk && head[2] == 32) {
    rc = tfxReadU16At(file, at, &head[3]);
    at += 2;
  } else {
    head[3] = head[2];
    head[2] = 28;
  }
  uint32_t first = 0;
  if (rc == kIoOk) rc = tfxReadU32At(file, at, &first);
  if (rc != kIoOk) return rc;
  dir.offset = offset;
  dir.count = head[0];
  dir.perBlock = head[1];
  dir.recordSize = head[2];
  dir.spare = head[3];
  dir.firstBlock = first;
  return kIoOk;
}

void wp_TfxFreeImageTree(TfxImage** image, bool wholeList) {
  TfxImage* at = *image;
  *image = nullptr;
  while (at != nullptr) {
    TfxImage* next = at->next;
    TfxInstance* instance = tfxInstanceOf(at->page);
    wp_TfxFreeImageTree(&at->subImages, true);
    uint32_t rc = wp_TfxFreeStripState(at);
    if (rc != kIoOk && instance->state != nullptr) {
      wp_reportError(instance->state, kFreeSource, 167, rc);
    }
    tfxFree(instance, at->statIds);
    tfxFree(instance, at->statSizes);
    at->self = nullptr;
    tfxFree(instance, at);
    if (!wholeList) break;
    at = next;
  }
}

void wp_TfxFreePages(TfxPage** pages) {
  TfxPage* page = *pages;
  *pages = nullptr;
  while (page != nullptr) {
    TfxPage* next = page->next;
    TfxInstance* instance = tfxInstanceOf(page);
    wp_TfxFreeImageTree(&page->pageImage, false);
    wp_TfxFreeImageTree(&page->images, true);
    wp_TfxFreeAnnotationBlocks(page);
    freeLoaded(page);
    tfxFree(instance, page->imageIndex);
    tfxFree(instance, page->layerCounts);
    tfxFree(instance, page->countsCopy);
    page->self = nullptr;
    tfxFree(instance, page);
    page = next;
  }
}

void wp_TfxFreeDocument(TfxDoc* doc) {
  TfxInstance* instance = doc->file->instance;
  wp_TfxFreePages(&doc->pages);
  for (TfxIfdNode* node = doc->ifds; node != nullptr;) {
    TfxIfdNode* next = node->next;
    tfxFree(instance, node);
    node = next;
  }
  doc->ifds = nullptr;
  tfxFree(instance, doc->pageIfds);
  tfxFree(instance, doc->pageIndex);
  wp_TfxFreeObjectBlocks(doc);
  doc->file->self = nullptr;
  tfxFree(instance, doc->file);
  doc->self = nullptr;
  tfxFree(instance, doc);
}
