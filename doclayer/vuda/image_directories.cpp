// image_directories.cpp: VUDA image directories: tags, image descriptions, the images of a page and
// their mask sub-images, and the page's per-layer counts.
//
//   vudMapCompression, wp_VudMaxLinks, wp_VudNewImage,
//   wp_VudFreeTagArrays, wp_VudFreeImage, wp_VudAddLayerCount, wp_VudReadIfdAt, wp_VudReadIfd,
//   wp_VudDescribeImage, wp_VudLoadPageIfd, wp_VudLoadMaskImages, wp_VudLoadPageImages,
//   wp_VudBuildImageList, wp_VudCheckDescription
//
// Notes
//   1. A tag value of at most 4 bytes sits in the entry, left-justified; a longer one is read
//      from the offset the entry holds.  Elements are decoded from the bytes in file order, so
//      an "MM" entry holding two SHORTs keeps them in file order.  A tag of a type without a
//      TIFF 6.0 size (IFD, LONG8, ...) yields no value at all.
//   2. Layers are numbered 1 to 5; a layer number or a layer-count list outside that range is
//      corrupt data.  The counts a page hands out are the images actually found (the page
//      image in layer 2, the SubIFD images in their layers), checked when the page loads.
//   3. Every chain of IFDs is bounded by an IoChainGuard: a cycle, or more IFDs than the file
//      can hold (6 bytes each at least), is corrupt data.

#include <cstring>

#include "doclayer/common/byte_cursor.h"
#include "doclayer/common/tag_table.h"
#include "doclayer/vuda/vuda_internal.h"

namespace {

constexpr uint32_t kMaxLayer = 5;
constexpr uint64_t kMinIfdBytes = 6;

VudInstance* instanceOfImage(const VudImage* image) {
  return vudInstanceOf(image->page->doc);
}
VudFile* fileOfImage(const VudImage* image) {
  return image->page->doc->file;
}

}  // namespace

uint32_t vudMapCompression(uint32_t tiffCompression) {
  switch (tiffCompression) {
    case kTiffCompressionNone:
      return kCompressionNone;
    case kTiffCompressionMH:
    case kTiffCompressionT4:
    case kTiffCompressionT6:
      return kCompressionT6;  // all three are decoded as T.6
    case kTiffCompressionOldJpeg:
      return kCompressionJpeg;
    case kTiffCompressionToken1:
      return kCompressionToken1;
    case kTiffCompressionWavelet:
      return kCompressionWavelet;
    case kTiffCompressionLD:
      return kCompressionLD;
    case kTiffCompressionToken2:
      return kCompressionToken2;
    default:
      return kCompressionUnknown;
  }
}

uint32_t wp_VudMaxLinks(VudFile* file, uint64_t recordSize) {
  uint64_t n = wp_VudFileLength(file) / (recordSize ? recordSize : 1);
  return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

VudImage* wp_VudNewImage(VudPage* page, uint32_t ifdOffset, uint32_t kind, uint32_t layer,
                         uint32_t order) {
  auto* image = static_cast<VudImage*>(vudCalloc(vudInstanceOf(page->doc), sizeof(VudImage)));
  if (image == nullptr) return nullptr;
  image->self = image;
  image->tag = kVudKindTag;
  image->page = page;
  image->ifdOffset = ifdOffset;
  image->desc.image = image;
  image->desc.kind = kind;
  image->desc.layer = layer;
  image->desc.order = order;
  return image;
}

void wp_VudFreeTagArrays(VudInstance* instance, VudTiffTags* tags) {
  void** arrays[] = {reinterpret_cast<void**>(&tags->bitsPerSample),
                     reinterpret_cast<void**>(&tags->stripOffsets),
                     reinterpret_cast<void**>(&tags->stripByteCounts),
                     reinterpret_cast<void**>(&tags->tileOffsets),
                     reinterpret_cast<void**>(&tags->tileByteCounts),
                     reinterpret_cast<void**>(&tags->annotations),
                     reinterpret_cast<void**>(&tags->colorMap),
                     reinterpret_cast<void**>(&tags->subIfds),
                     reinterpret_cast<void**>(&tags->layerCounts)};
  for (void** a : arrays) {
    vudFree(instance, *a);
    *a = nullptr;
  }
}

uint32_t wp_VudFreeImage(VudInstance* instance, VudImage* image) {
  uint32_t result = kIoOk;
  while (image != nullptr) {
    VudImage* next = image->next;
    if (image->masks != nullptr) {
      uint32_t rc = wp_VudFreeImage(instance, image->masks);
      if (result == kIoOk) result = rc;
      image->masks = nullptr;
    }
    uint32_t rc = wp_VudFreeStripState(image);
    if (result == kIoOk) result = rc;
    wp_VudFreeTagArrays(instance, &image->tags);
    vudFree(instance, image->statIds);
    vudFree(instance, image->statSizes);
    image->self = nullptr;
    vudFree(instance, image);
    image = next;
  }
  return result;
}

// ---- per-layer counts ----

uint32_t wp_VudAddLayerCount(VudPage* page, uint32_t layer, int32_t delta) {
  if (delta == 0) return kIoOk;
  if (layer < 1 || layer > kMaxLayer) return kIoCorrupt;
  VudInstance* instance = vudInstanceOf(page->doc);
  if (delta > 0) {
    if (layer > page->layerCount) {
      auto* grown = static_cast<uint32_t*>(vudCalloc(instance, uint64_t{layer} * 4));
      if (grown == nullptr) return kIoNoMemory;
      if (page->counts != nullptr) memcpy(grown, page->counts, uint64_t{page->layerCount} * 4);
      vudFree(instance, page->counts);
      page->counts = grown;
      page->layerCount = layer;
    }
    uint64_t sum = uint64_t{page->counts[layer - 1]} + static_cast<uint32_t>(delta);
    if (sum > 0xFFFFFFFFu) return kIoCorrupt;
    page->counts[layer - 1] = static_cast<uint32_t>(sum);
    return kIoOk;
  }
  if (layer > page->layerCount) return kIoInternal;
  uint32_t down = static_cast<uint32_t>(-static_cast<int64_t>(delta));
  uint32_t& c = page->counts[layer - 1];
  c = c > down ? c - down : 0;
  if (c == 0 && layer == page->layerCount) page->layerCount = layer - 1;
  return kIoOk;
}

namespace {

// Adds a count of up to 32 bits taken from the file.
uint32_t addFileCount(VudPage* page, uint32_t layer, uint32_t value) {
  while (value != 0) {
    uint32_t step = value > 0x7FFFFFFFu ? 0x7FFFFFFFu : value;
    uint32_t rc = wp_VudAddLayerCount(page, layer, static_cast<int32_t>(step));
    if (rc != kIoOk) return rc;
    value -= step;
  }
  return kIoOk;
}

// ---- tag values ----

// Element i of a value of the given type, widened to 32 bits: BYTE and SHORT without sign
// extension, SBYTE and SSHORT with it; RATIONAL gives its numerator.
uint32_t element(const uint8_t* d, uint32_t type, uint64_t i, bool be) {
  switch (type) {
    case kTiffByte:
    case kTiffAscii:
    case kTiffUndefined:
      return d[i];
    case kTiffSByte:
      return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(d[i])));
    case kTiffShort:
      return ioLoad16(d + 2 * i, be);
    case kTiffSShort:
      return static_cast<uint32_t>(
          static_cast<int32_t>(static_cast<int16_t>(ioLoad16(d + 2 * i, be))));
    case kTiffLong:
    case kTiffSLong:
    case kTiffFloat:
      return ioLoad32(d + 4 * i, be);
    case kTiffRational:
    case kTiffSRational:
      return ioLoad32(d + 8 * i, be);
    case kTiffDouble:
      return static_cast<uint32_t>(ioLoad64(d + 8 * i, be));
    default:
      return 0;
  }
}

// The value bytes of one entry: in the entry when they fit in 4 bytes, else read from the file
// into a block of the instance (freed by the caller).  Only the first `wanted` elements are
// fetched.
struct TagValue {
  const uint8_t* data = nullptr;
  uint8_t* owned = nullptr;
  uint64_t count = 0;  // elements available in data
};

uint32_t wp_VudReadTagValue(VudImage* image, uint32_t type, uint32_t count,
                            const uint8_t* entryValue, uint64_t wanted, TagValue* v) {
  uint32_t size = vudTypeSize(type);
  uint64_t total = uint64_t{size} * count;
  if (total == 0) return kIoOk;
  uint64_t take = wanted < count ? wanted : count;
  VudFile* file = fileOfImage(image);
  if (total <= 4) {
    v->data = entryValue;
    v->count = take;
    return kIoOk;
  }
  uint32_t offset = ioLoad32(entryValue, file->swap != 0);
  uint64_t bytes = take * size;
  if (wp_VudSeek(file, offset) != kIoOk) return kIoSeekFailed;
  if (wp_VudCheckRange(file, offset, bytes) != kIoOk) return kIoShortRead;
  v->owned = static_cast<uint8_t*>(vudMalloc(instanceOfImage(image), bytes));
  if (v->owned == nullptr) return kIoNoMemory;
  if (wp_VudSeek(file, offset) != kIoOk) return kIoSeekFailed;
  if (wp_VudReadBytes(file, v->owned, static_cast<uint32_t>(bytes)) != kIoOk) return kIoShortRead;
  v->data = v->owned;
  v->count = take;
  return kIoOk;
}

template <typename T>
uint32_t makeArray(VudInstance* instance, const TagValue& v, uint32_t type, bool be, T** out) {
  vudFree(instance, *out);
  *out = nullptr;
  if (v.count == 0) return kIoOk;
  auto* a = static_cast<T*>(vudCalloc(instance, v.count * sizeof(T)));
  if (a == nullptr) return kIoNoMemory;
  for (uint64_t i = 0; i < v.count; ++i) a[i] = static_cast<T>(element(v.data, type, i, be));
  *out = a;
  return kIoOk;
}

void storeRational(const TagValue& v, uint32_t type, bool be, VudRational* r) {
  if (v.count == 0) return;
  if (type == kTiffRational || type == kTiffSRational) {
    r->num = ioLoad32(v.data, be);
    r->den = ioLoad32(v.data + 4, be);
  } else {
    r->num = element(v.data, type, 0, be);
    r->den = 1;
  }
}

// The VUDA reader's slots for the tag table.  Every store reads the elements it needs (the first
// one, two, or all) and frees what it read.
struct VudTagStore {
  VudImage* image;
  VudTiffTags& t;
  VudInstance* instance;
  bool be;

  void mark(uint32_t) {}

  // Reads the first `wanted` elements of the entry and hands them to keep(v, first, has).
  template <typename Keep>
  uint32_t withValue(const IoTagEntry& e, uint64_t wanted, Keep keep) {
    TagValue v;
    uint32_t rc = wp_VudReadTagValue(image, e.type, e.count, e.raw, wanted, &v);
    if (rc == kIoOk) {
      uint32_t first = v.count ? element(v.data, e.type, 0, be) : 0;
      rc = keep(v, first, v.count != 0);
    }
    vudFree(instance, v.owned);
    return rc;
  }

  uint32_t store(const IoTagEntry& e, const IoTagRule& rule) {
    void* slot = rule.slot(&t);
    switch (rule.kind) {
      case kIoSlotU16:
        return withValue(e, 1, [&](const TagValue&, uint32_t first, bool has) {
          if (has) *static_cast<uint16_t*>(slot) = static_cast<uint16_t>(first);
          return kIoOk;
        });
      case kIoSlotU32:
        return withValue(e, 1, [&](const TagValue&, uint32_t first, bool has) {
          if (has) *static_cast<uint32_t*>(slot) = first;
          return kIoOk;
        });
      case kIoSlotRational:
        return withValue(e, 1, [&](const TagValue& v, uint32_t, bool) {
          storeRational(v, e.type, be, static_cast<VudRational*>(slot));
          return kIoOk;
        });
      case kIoSlotArray: {
        auto* count = static_cast<uint32_t*>(rule.countSlot(&t));
        return withValue(e, e.count, [&](const TagValue& v, uint32_t, bool) {
          uint32_t rc = rule.elementSize == 2
                            ? keepArray(v, e.type, static_cast<uint16_t**>(slot), count)
                            : keepArray(v, e.type, static_cast<uint32_t**>(slot), count);
          return rc;
        });
      }
      default:
        return kIoInternal;
    }
  }

  // A new array of the values; its count is the values kept (0 without an array).
  template <typename T>
  uint32_t keepArray(const TagValue& v, uint32_t type, T** array, uint32_t* count) {
    uint32_t rc = makeArray(instance, v, type, be, array);
    *count = *array ? static_cast<uint32_t>(v.count) : 0;
    return rc;
  }

  uint32_t own(const IoTagEntry& e, const IoTagRule&) {
    uint32_t valuePos = static_cast<uint32_t>(e.position + 8);
    switch (e.tag) {
      case kTagStripOffsets:
      case kTagStripByteCounts:
        return pairedArray(e, e.tag == kTagStripOffsets, &t.stripOffsets, &t.stripByteCounts,
                           &t.stripCount, nullptr);
      case kTagTileOffsets:
      case kTagTileByteCounts:
        return pairedArray(e, e.tag == kTagTileOffsets, &t.tileOffsets, &t.tileByteCounts,
                           &t.tileCount, &t.stripCount);
      case kTagSubIfds:
        return withValue(e, e.count, [&](const TagValue& v, uint32_t, bool) {
          uint32_t rc = keepArray(v, e.type, &t.subIfds, &t.subIfdCount);
          t.valuePos[0] = valuePos;
          return rc;
        });
      case kTagAnnotations:
        return withValue(e, e.count, [&](const TagValue& v, uint32_t, bool) {
          uint32_t rc = makeArray(instance, v, e.type, be, &t.annotations);
          t.annotationCount = t.annotations ? static_cast<uint16_t>(v.count) : 0;
          t.hasAnnotationTag = 1;
          t.valuePos[1] = valuePos;
          return rc;
        });
      case kTagMaskIfd:
        return withValue(e, 1, [&](const TagValue&, uint32_t first, bool has) {
          if (has) t.maskIfd = first;
          t.valuePos[2] = valuePos;
          return kIoOk;
        });
      case kTagImageLayer:
        return withValue(e, 2, [&](const TagValue& v, uint32_t first, bool has) {
          t.layerTag[0] = has ? first : 0;
          t.layerTag[1] = v.count > 1 ? element(v.data, e.type, 1, be) : 0;
          t.hasLayerTag = has;
          t.valuePos[3] = valuePos;
          return kIoOk;
        });
      case kTagLayerCounts:
        return withValue(e, e.count, [&](const TagValue& v, uint32_t, bool) {
          if (v.count > kMaxLayer) return kIoCorrupt;
          uint32_t rc = keepArray(v, e.type, &t.layerCounts, &t.layerCountCount);
          t.valuePos[4] = valuePos;
          return rc;
        });
      default:
        return kIoInternal;
    }
  }

  // Offsets and byte counts of strips or tiles: the first array read sets the count (of
  // strips too, for tiles), the second must have as many values.
  uint32_t pairedArray(const IoTagEntry& e, bool offsets, uint32_t** offsetArray,
                       uint32_t** countArray, uint32_t* pairCount, uint32_t* stripCount) {
    uint32_t** own = offsets ? offsetArray : countArray;
    uint32_t* other = offsets ? *countArray : *offsetArray;
    return withValue(e, e.count, [&](const TagValue& v, uint32_t, bool) {
      if (other == nullptr) {
        *pairCount = static_cast<uint32_t>(v.count);
        if (stripCount != nullptr) *stripCount = *pairCount;
      } else if (v.count != *pairCount) {
        return kIoCorrupt;
      }
      return makeArray(instance, v, e.type, be, own);
    });
  }
};

uint32_t wp_VudReadTag(VudImage* image, const IoTagEntry& e) {
  VudTagStore store{image, image->tags, instanceOfImage(image), fileOfImage(image)->swap != 0};
  return ioReadTagByTable(&IoTagRow::vud, e, store);
}

}  // namespace

// ---- reading IFDs ----

uint32_t wp_VudReadIfdAt(VudFile* file, uint32_t offset, uint16_t* entryCount, uint32_t* next) {
  *entryCount = 0;
  *next = 0;
  if (wp_VudSeek(file, offset) != kIoOk) return kIoSeekFailed;
  if (wp_VudReadU16(file, entryCount) != kIoOk) return kIoShortRead;
  if (wp_VudSeek(file, uint64_t{offset} + 2 + 12 * uint64_t{*entryCount}) != kIoOk) {
    return kIoSeekFailed;
  }
  if (wp_VudReadU32(file, next) != kIoOk) return kIoShortRead;
  return kIoOk;
}

uint32_t wp_VudReadIfd(VudImage* image) {
  VudInstance* instance = instanceOfImage(image);
  VudFile* file = fileOfImage(image);
  VudTiffTags& t = image->tags;
  wp_VudFreeTagArrays(instance, &t);
  memset(&t, 0, sizeof t);
  t.xResolution = {kIoDefaultResolution, 1};
  t.yResolution = {kIoDefaultResolution, 1};
  t.samplesPerPixel = 1;
  uint32_t offset = image->ifdOffset;
  if (wp_VudSeek(file, offset) != kIoOk) return kIoSeekFailed;
  uint16_t count = 0;
  if (wp_VudReadU16(file, &count) != kIoOk) return kIoShortRead;
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t entry = uint64_t{offset} + 2 + 12 * uint64_t{i};
    if (wp_VudSeek(file, entry) != kIoOk) return kIoSeekFailed;
    uint8_t raw[12];
    if (wp_VudReadBytes(file, raw, 12) != kIoOk) return kIoShortRead;
    bool be = file->swap != 0;
    IoTagEntry e;
    e.tag = ioLoad16(raw, be);
    e.type = ioLoad16(raw + 2, be);
    e.count = ioLoad32(raw + 4, be);
    e.value = ioLoad32(raw + 8, be);
    memcpy(e.raw, raw + 8, 4);
    e.position = entry;
    uint32_t rc = wp_VudReadTag(image, e);
    if (rc != kIoOk) return rc;
  }
  t.entryCount = count;
  uint32_t rc = wp_VudDescribeImage(image);
  if (rc != kIoOk) return rc;
  uint64_t bits = ioBitsOfType(image->desc.type);
  image->bytesPerRow = static_cast<uint32_t>((uint64_t{image->desc.width} * bits + 7) / 8);
  if (wp_VudSeek(file, uint64_t{offset} + 2 + 12 * uint64_t{count}) != kIoOk) {
    return kIoSeekFailed;
  }
  if (wp_VudReadU32(file, &t.nextIfd) != kIoOk) return kIoShortRead;
  t.read = 1;
  image->flags |= kVudImageRead;
  return kIoOk;
}

namespace {

uint32_t roundedResolution(const VudRational& r) {
  if (r.den == 0) return 0;
  uint64_t v = (uint64_t{r.num} + r.den / 2) / r.den;
  return static_cast<uint32_t>(v);
}

uint32_t position(const VudRational& r, uint32_t resolution) {
  double p = r.den == 0 ? 0.0 : static_cast<double>(r.num) / r.den;
  double v = p * resolution + 0.5;
  if (!(v < 4294967295.0)) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(v);
}

}  // namespace

uint32_t wp_VudDescribeImage(VudImage* image) {
  VudTiffTags& t = image->tags;
  VudDesc& d = image->desc;
  VudPage* page = image->page;
  d.xRes = roundedResolution(t.xResolution);
  d.yRes = roundedResolution(t.yResolution);
  const VudDesc& pageDesc =
      (d.kind == kVudKindPage || page->pageImage == nullptr) ? d : page->pageImage->desc;
  d.x = position(t.xPosition, pageDesc.xRes);
  d.y = position(t.yPosition, pageDesc.yRes);
  d.width = t.width;
  d.height = t.height;
  if (d.kind == kVudKindPage) {
    for (uint32_t k = t.layerCountCount; k > 0; --k) {
      uint32_t rc = addFileCount(page, k, t.layerCounts[k - 1]);
      if (rc != kIoOk) return rc;
    }
    if (page->doc->kind == kVudKind2) page->annotationCount = t.annotationCount;
  }
  image->maskCount = 0;
  if (t.rowsPerStrip != 0) {
    d.rowsPerStrip = t.rowsPerStrip;
  } else if (t.tileCount != 0 || t.tileOffsets != nullptr || t.tileByteCounts != nullptr) {
    d.rowsPerStrip = t.tileLength;
  } else {
    d.rowsPerStrip = t.height;
  }
  if (d.kind != kVudKindMask && d.rowsPerStrip > d.height) d.rowsPerStrip = d.height;
  d.compression = vudMapCompression(t.compression);
  uint32_t bits = t.bitsPerSample != nullptr ? t.bitsPerSample[0] : 1;
  bool hasMap = t.colorMap != nullptr;
  d.type = kDocUnsupported;
  if (t.samplesPerPixel == 1) {
    if (bits == 1) d.type = kDocBilevel;
    if (bits == 4) d.type = hasMap ? kDocPalette4 : kDocGray4;
    if (bits == 8) d.type = hasMap ? kDocPalette8 : kDocGray8;
  } else if (t.samplesPerPixel == 3 && bits == 8) {
    d.type = kDocRgb24;
  }
  memset(d.palette, 0, sizeof d.palette);
  if (d.type == kDocPalette4 || d.type == kDocPalette8) {
    uint32_t n = d.type == kDocPalette4 ? 16 : 256;
    if (t.colorMapCount < 3 * n) return kIoCorrupt;
    for (uint32_t i = 0; i < n; ++i) {
      d.palette[3 * i] = static_cast<uint8_t>(t.colorMap[i] >> 8);
      d.palette[3 * i + 1] = static_cast<uint8_t>(t.colorMap[n + i] >> 8);
      d.palette[3 * i + 2] = static_cast<uint8_t>(t.colorMap[2 * n + i] >> 8);
    }
  }
  return kIoOk;
}

uint32_t wp_VudLoadPageIfd(VudImage* image) {
  if (image->tags.read) return kIoOk;
  return wp_VudReadIfd(image);
}

// ---- lists ----

namespace {

bool before(const VudImage* a, const VudImage* b) {
  if (a->desc.layer != b->desc.layer) return a->desc.layer < b->desc.layer;
  return a->desc.order < b->desc.order;
}

// Inserts after every image that does not sort after it (equal keys keep their order).
void insertSorted(VudImage** head, VudImage* image) {
  VudImage* prev = nullptr;
  VudImage* cur = *head;
  while (cur != nullptr && !before(image, cur)) {
    prev = cur;
    cur = cur->next;
  }
  image->prev = prev;
  image->next = cur;
  if (cur != nullptr) cur->prev = image;
  if (prev == nullptr) {
    *head = image;
  } else {
    prev->next = image;
  }
}

void append(VudImage** head, VudImage* image) {
  VudImage* last = *head;
  while (last != nullptr && last->next != nullptr) last = last->next;
  image->prev = last;
  image->next = nullptr;
  if (last == nullptr) {
    *head = image;
  } else {
    last->next = image;
  }
}

}  // namespace

uint32_t wp_VudLoadMaskImages(VudImage* image) {
  if (image->flags & kVudImageMasksLoaded) return kIoOk;
  VudPage* page = image->page;
  VudFile* file = page->doc->file;
  VudInstance* instance = vudInstanceOf(page->doc);
  uint32_t start = 0;
  if (page->doc->kind == kVudKind2) {
    start = image->tags.maskIfd;
  } else if (image->tags.subIfdCount > 0) {
    start = image->tags.subIfds[0];
  }
  IoChainGuard guard(wp_VudMaxLinks(file, kMinIfdBytes));
  uint32_t order = 0;
  for (uint32_t offset = start; offset != 0;) {
    if (!guard.step(offset)) return kIoCorrupt;
    VudImage* mask = wp_VudNewImage(page, offset, kVudKindMask, 0, order);
    if (mask == nullptr) return kIoNoMemory;
    uint32_t rc = wp_VudReadIfd(mask);
    if (rc != kIoOk) {
      wp_VudFreeImage(instance, mask);
      return rc;
    }
    append(&image->masks, mask);
    ++order;
    image->maskCount = order;
    offset = mask->tags.nextIfd;
  }
  image->maskCount = order;
  image->flags |= kVudImageMasksLoaded;
  return kIoOk;
}

uint32_t wp_VudLoadPageImages(VudPage* page) {
  VudImage* pageImage = page->pageImage;
  if (pageImage->tags.read) return kIoOk;
  uint32_t rc = wp_VudReadIfd(pageImage);
  if (rc != kIoOk) return rc;
  VudDoc* doc = page->doc;
  if (doc->kind != kVudKind2) return kIoOk;
  rc = wp_VudAddLayerCount(page, 2, 1);
  if (rc != kIoOk) return rc;
  if (pageImage->tags.subIfdCount == 0) return kIoOk;
  VudFile* file = doc->file;
  IoChainGuard guard(wp_VudMaxLinks(file, kMinIfdBytes));
  uint32_t order = 0;
  for (uint32_t offset = pageImage->tags.subIfds[0]; offset != 0;) {
    if (!guard.step(offset)) return kIoCorrupt;
    uint16_t entries = 0;
    uint32_t next = 0;
    rc = wp_VudReadIfdAt(file, offset, &entries, &next);
    if (rc != kIoOk) return rc;
    VudImage* image = wp_VudNewImage(page, offset, kVudKindLayer, 5, order++);
    if (image == nullptr) return kIoNoMemory;
    image->tags.entryCount = entries;
    append(&page->images, image);
    rc = wp_VudAddLayerCount(page, 5, 1);
    if (rc != kIoOk) return rc;
    offset = next;
  }
  return kIoOk;
}

namespace {

bool countsEqual(const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb) {
  if (na != nb) return false;
  for (uint32_t i = 0; i < na; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

// Reads every SubIFD chain of the page image in full and rebuilds the page's counts from what
// it finds; they must equal the counts the page image announced.
uint32_t wp_VudBuildImageList(VudPage* page) {
  VudDoc* doc = page->doc;
  VudInstance* instance = vudInstanceOf(doc);
  VudFile* file = doc->file;
  VudImage* pageImage = page->pageImage;
  bool kind2 = doc->kind == kVudKind2;
  uint32_t* aside = page->counts;
  uint32_t asideCount = page->layerCount;
  page->counts = nullptr;
  page->layerCount = 0;
  uint32_t rc = wp_VudAddLayerCount(page, 2, 1);
  // One budget for the whole page: no more IFDs than the file can hold.
  uint64_t budget = wp_VudMaxLinks(file, kMinIfdBytes);
  uint64_t used = 0;
  uint32_t pageMasks = 0;
  for (uint32_t s = 0; rc == kIoOk && s < pageImage->tags.subIfdCount; ++s) {
    IoChainGuard guard(budget);
    for (uint32_t offset = pageImage->tags.subIfds[s]; rc == kIoOk && offset != 0;) {
      if (!guard.step(offset) || ++used > budget) {
        rc = kIoCorrupt;
        break;
      }
      VudImage* image = wp_VudNewImage(page, offset, kVudKindLayer, 0, 0);
      if (image == nullptr) {
        rc = kIoNoMemory;
        break;
      }
      rc = wp_VudReadIfd(image);
      if (rc == kIoOk) offset = image->tags.nextIfd;
      if (rc == kIoOk && !kind2 && (image->tags.newSubfileType & kSubfileMask) != 0) {
        image->desc.kind = kVudKindMask;
        image->desc.order = pageMasks++;
        append(&pageImage->masks, image);
        continue;
      }
      uint32_t layer = 0;
      if (rc == kIoOk) {
        if (image->tags.hasLayerTag) {
          layer = image->tags.layerTag[0];
        } else if (kind2) {
          layer = 5;
        } else {
          rc = kIoCorrupt;
        }
      }
      if (rc == kIoOk && (layer < 1 || layer > kMaxLayer)) rc = kIoCorrupt;
      if (rc == kIoOk) rc = wp_VudAddLayerCount(page, layer, 1);
      if (rc == kIoOk) {
        uint32_t count = page->counts[layer - 1];
        image->desc.layer = layer;
        if (image->tags.hasLayerTag && image->tags.layerTag[1] != 0) {
          image->desc.order = image->tags.layerTag[1] - 1;
        } else if (image->tags.hasLayerTag) {
          image->desc.order = count;
        } else {
          image->desc.order = count - 1;
        }
      }
      if (rc == kIoOk && kind2) rc = wp_VudLoadMaskImages(image);
      if (rc != kIoOk) {
        wp_VudFreeImage(instance, image);
        break;
      }
      insertSorted(&page->images, image);
    }
  }
  if (rc == kIoOk && !countsEqual(page->counts, page->layerCount, aside, asideCount)) {
    rc = kIoCorrupt;
  }
  vudFree(instance, aside);
  return rc;
}

// The checks an image passes before it is described to a caller; the defaults of 300 dots per
// inch and of one strip are applied first.
uint32_t wp_VudCheckDescription(VudImage* image) {
  VudDesc& d = image->desc;
  if (d.xRes == 0) d.xRes = kIoDefaultResolution;
  if (d.yRes == 0) d.yRes = kIoDefaultResolution;
  if (d.rowsPerStrip == 0) d.rowsPerStrip = d.height;
  if (d.width == 0 || d.height == 0 || d.compression == kCompressionUnknown ||
      image->maskCount > 1) {
    return kIoCorrupt;
  }
  static const struct {
    uint32_t type;
    uint32_t codes;
  } kAllowed[] = {{kDocBilevel, kCompressionNone | kCompressionT6 | kCompressionToken1 |
                                    kCompressionToken2 | kCompressionLD},
                  {kDocGray4, kCompressionNone | kCompressionJpeg},
                  {kDocGray8, kCompressionNone | kCompressionJpeg | kCompressionWavelet},
                  {kDocPalette4, kCompressionNone | kCompressionJpeg | kCompressionWavelet},
                  {kDocPalette8, kCompressionNone | kCompressionJpeg | kCompressionWavelet},
                  {kDocRgb24, kCompressionNone | kCompressionJpeg | kCompressionWavelet |
                                  kCompressionToken1 | kCompressionToken2 | kCompressionJbig2}};
  uint32_t allowed = 0;
  for (const auto& a : kAllowed) {
    if (a.type == d.type) allowed = a.codes;
  }
  if ((allowed & d.compression) == 0 || (d.compression & (d.compression - 1)) != 0) {
    return kIoNotSupported;
  }
  if (d.kind == kVudKindPage) return kIoOk;
  VudDesc& p = image->page->pageImage->desc;
  if (p.xRes == 0) p.xRes = kIoDefaultResolution;
  if (p.yRes == 0) p.yRes = kIoDefaultResolution;
  if (d.x > p.width || d.y > p.height) return kIoCorrupt;
  uint64_t farX = d.x + (uint64_t{d.width} - 1) * p.xRes / d.xRes;
  uint64_t farY = d.y + (uint64_t{d.height} - 1) * p.yRes / d.yRes;
  if (farX >= p.width || farY >= p.height) return kIoCorrupt;
  return kIoOk;
}
