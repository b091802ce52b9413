// header_tags.cpp: the TIFF header, the chain of page IFDs and the tag decoder of the TIFF /
// TIFF-FX reader.
//
//   wp_TfxReadTiffHeader, wp_TfxIsTfx, wp_TfxCountPages, wp_TfxGetPageIfdOffset, wp_TfxReadIfd,
//   wp_TfxReadNextIfdOffset, wp_TfxReadTagValue, wp_TfxReadTag, tfxChargePage,
//   wp_TfxFreeTagArrays, tfxFreeFieldArrays
//
// Notes
//   1. Every slot of the field block has a fixed capacity and a value is never written past
//      it: a count larger than the slot is cut to the slot; arrays are allocated for the count
//      only after the stream has shown that it holds the bytes, so a count read from a hostile
//      file cannot make a large allocation.
//   2. A value that cannot be read (wrong type for its slot, bytes beyond the end of the
//      stream) leaves the slot as it was and is not an error; only the refusals of the tag
//      table end the IFD read.
//   3. A string slot takes only types of one byte per value; a string tag of another type is
//      skipped.
//   4. The strip and tile arrays keep the number of values actually read beside the counts
//      that must agree; whatever indexes them is bounded by the former.
//   5. Every IFD entry and every tag value read out of line is counted against its page: a
//      page may read twice the file's size (and 64 KiB besides), so entries and arrays that
//      name the same bytes over and over are corrupt data instead of unbounded work.

#include <cstring>
#include <initializer_list>

#include "doclayer/tiff/tfx_internal.h"

namespace {

TfxFile* fileOf(const TfxImage* image) {
  return image->page->doc->file;
}

TfxInstance* instanceOf(const TfxImage* image) {
  return fileOf(image)->instance;
}

// The widening of one element from its file unit to the slot's element size.
void widen(uint8_t* data, uint32_t elements, uint32_t unit, uint32_t elementSize, bool isSigned) {
  for (uint32_t k = elements; k-- > 0;) {
    int64_t v;
    if (unit == 1) {
      v = isSigned ? int64_t{static_cast<int8_t>(data[k])} : int64_t{data[k]};
    } else {
      uint16_t u;
      memcpy(&u, data + 2 * size_t{k}, 2);
      v = isSigned ? int64_t{static_cast<int16_t>(u)} : int64_t{u};
    }
    if (elementSize == 2) {
      auto w = static_cast<uint16_t>(v);
      memcpy(data + 2 * size_t{k}, &w, 2);
    } else {
      auto w = static_cast<uint32_t>(v);
      memcpy(data + 4 * size_t{k}, &w, 4);
    }
  }
}

template <typename T>
uint32_t readScalar(TfxImage* image, const TfxEntry& e, T* slot) {
  T v{};
  uint32_t n = 0;
  if (wp_TfxReadTagValue(image, e, &v, sizeof(T), 1, &n) == kIoOk && n == 1) *slot = v;
  return kIoOk;
}

// Up to `capacity` elements of T into a fixed slot; the slot changes only when all were read.
template <typename T>
uint32_t readFixed(TfxImage* image, const TfxEntry& e, T* slot, uint32_t capacity,
                   uint32_t* read = nullptr) {
  T v[12] = {};
  uint32_t n = 0;
  if (wp_TfxReadTagValue(image, e, v, sizeof(T), capacity, &n) == kIoOk) {
    memcpy(slot, v, sizeof(T) * capacity);
    if (read != nullptr) *read = n;
  }
  return kIoOk;
}

// Reads count values (elementsPerValue elements of T each) into a new array that replaces
// the slot's; *length receives the number of values read.
template <typename T>
uint32_t readArray(TfxImage* image, const TfxEntry& e, T** slot, uint32_t* length,
                   uint32_t elementsPerValue = 1, uint32_t count = 0xFFFFFFFFu) {
  TfxInstance* instance = instanceOf(image);
  tfxFree(instance, *slot);
  *slot = nullptr;
  *length = 0;
  if (count > e.count) count = e.count;
  uint32_t size = tfxTypeSize(e.type);
  if (count == 0 || size == 0) return kIoOk;
  if (uint64_t{size} * e.count > 4) {
    if (tfxProbe(fileOf(image), e.value, uint64_t{size} * count) != kIoOk) return kIoOk;
    uint32_t rc = tfxChargePage(image->page, uint64_t{size} * count);
    if (rc != kIoOk) return rc;
  }
  uint64_t elements = uint64_t{count} * elementsPerValue;
  T* array = static_cast<T*>(tfxAlloc(instance, elements * sizeof(T)));
  if (array == nullptr) return kIoNoMemory;
  uint32_t n = 0;
  if (wp_TfxReadTagValue(image, e, array, sizeof(T), static_cast<uint32_t>(elements), &n) !=
          kIoOk ||
      n == 0) {
    tfxFree(instance, array);
    return kIoOk;
  }
  *slot = array;
  *length = n;
  return kIoOk;
}

// Count + 1 bytes, the count bytes of the file and a terminating 0.
uint32_t readString(TfxImage* image, const TfxEntry& e, TfxString* s) {
  TfxInstance* instance = instanceOf(image);
  tfxFree(instance, s->text);
  s->text = nullptr;
  s->length = 0;
  if (e.count > 4) {
    if (tfxProbe(fileOf(image), e.value, e.count) != kIoOk) return kIoOk;
    uint32_t rc = tfxChargePage(image->page, e.count);
    if (rc != kIoOk) return rc;
  }
  auto* text = static_cast<char*>(tfxAlloc(instance, uint64_t{e.count} + 1));
  if (text == nullptr) return kIoNoMemory;
  uint32_t n = 0;
  if (wp_TfxReadTagValue(image, e, text, 1, e.count, &n) != kIoOk) {
    tfxFree(instance, text);
    return kIoOk;
  }
  text[e.count] = '\0';
  s->text = text;
  s->length = e.count;
  return kIoOk;
}

// The GlobalParametersIFD chain, read into the image's own field block.  A global IFD names
// no further global IFD (a tag 400 inside one is ignored), so this never recurses.
uint32_t readGlobalParameters(TfxImage* image, const TfxEntry& e, TfxTiffFields* f,
                              uint32_t depth) {
  if (depth > 0) return kIoOk;
  uint32_t offset = 0;
  readScalar(image, e, &offset);
  uint16_t ownCount = f->entryCount;
  IoChainGuard guard(kTfxMaxGlobalChain);
  while (offset != 0) {
    if (!guard.step(offset)) return kIoCorrupt;
    uint32_t next = 0;
    uint32_t rc = wp_TfxReadIfd(image, offset, &next, depth + 1);
    if (rc != kIoOk) return rc;
    offset = next;
  }
  f->entryCount = ownCount;
  image->page->doc->flags |= kTfxDocGlobalSeen;
  return kIoOk;
}

// The count-agreement rule of a pair of offset / byte-count arrays.
uint32_t agreeCount(uint32_t* kept, uint32_t count) {
  if (*kept == 0) {
    *kept = count;
    return kIoOk;
  }
  return *kept == count ? kIoOk : kIoCorrupt;
}

}  // namespace

// ---- header and pages ----

uint32_t wp_TfxReadTiffHeader(TfxFile* file, uint32_t* firstIfd) {
  *firstIfd = 0;
  if (file->seek(file->stream, 0) != 0) return kIoSeekFailed;
  uint8_t order[2], version[2], offset[4];
  if (file->read(file->stream, order, 2) != 2 || file->read(file->stream, version, 2) != 2 ||
      file->read(file->stream, offset, 4) != 4) {
    return kIoShortRead;
  }
  if (order[0] == 'I' && order[1] == 'I') {
    file->bigEndian = 0;
  } else if (order[0] == 'M' && order[1] == 'M') {
    file->bigEndian = 1;
  } else {
    return kIoNotTiff;
  }
  uint16_t v;
  uint32_t first;
  memcpy(&v, version, 2);
  memcpy(&first, offset, 4);
  v = tfxFix16(file, v);
  first = tfxFix32(file, first);
  if (v != kTiffMagic) return kIoNotTiff;
  *firstIfd = first;
  return kIoOk;
}

uint32_t wp_TfxIsTfx(TfxFile* file, uint8_t* kind, uint8_t* version, uint32_t* firstIfd) {
  *kind = 0;
  *version = 0;
  uint32_t rc = wp_TfxReadTiffHeader(file, firstIfd);
  if (rc != kIoOk) return rc;
  *kind = kTfxDocKind;
  return kIoOk;
}

namespace {

// The number of leading nodes of a page chain whose offsets are all distinct, when the chain's
// node at index last repeats an earlier offset: the chain is then periodic from some index mu
// on with a period lambda, and the first repeat is at mu + lambda.  Linear in last.
uint32_t distinctPrefix(TfxInstance* instance, TfxIfdNode* head, uint32_t last, uint32_t* out) {
  *out = last;
  auto* offsets = static_cast<uint32_t*>(tfxAlloc(instance, 4 * (uint64_t{last} + 1)));
  if (offsets == nullptr) return kIoNoMemory;
  uint32_t n = 0;
  for (TfxIfdNode* node = head; node != nullptr && n <= last; node = node->next) {
    offsets[n++] = node->offset;
  }
  uint32_t earlier = 0;
  while (n == last + 1 && earlier < last && offsets[earlier] != offsets[last]) ++earlier;
  if (n == last + 1 && earlier < last) {
    const uint32_t multiple = last - earlier;  // a multiple of the period
    uint32_t mu = 0;
    while (offsets[mu] != offsets[mu + multiple]) ++mu;
    uint32_t repeat = mu + 1;
    while (offsets[repeat] != offsets[mu]) ++repeat;
    *out = repeat;
  }
  tfxFree(instance, offsets);
  return kIoOk;
}

}  // namespace

uint32_t wp_TfxCountPages(TfxDoc* doc) {
  TfxFile* file = doc->file;
  IoChainGuard guard(kTfxMaxPages);
  uint32_t pages = 0;
  TfxIfdNode* prev = nullptr;
  for (TfxIfdNode* node = doc->ifds; node != nullptr && node->offset != 0;) {
    if (!guard.step(node->offset)) {
      if (pages >= kTfxMaxPages) return kIoCorrupt;
      // A chain that comes back to an IFD it has passed ends before it, as libtiff reads it:
      // the pages before the first repeat stay readable.
      uint32_t rc = distinctPrefix(file->instance, doc->ifds, pages, &pages);
      if (rc != kIoOk) return rc;
      TfxIfdNode* keep = doc->ifds;
      for (uint32_t k = 1; k < pages; ++k) keep = keep->next;
      TfxIfdNode* rest = keep->next;
      keep->next = nullptr;
      while (rest != nullptr) {
        TfxIfdNode* after = rest->next;
        tfxFree(file->instance, rest);
        rest = after;
      }
      break;
    }
    uint16_t count = 0;
    uint32_t next = 0;
    uint32_t rc = tfxReadU16At(file, node->offset, &count);
    if (prev != nullptr && (rc == kIoShortRead || rc == kIoSeekFailed)) {
      // A next-IFD offset that points past the end of the file ends the chain, as libtiff
      // reads it: the pages before it stay readable.
      prev->next = nullptr;
      tfxFree(file->instance, node);
      break;
    }
    if (rc == kIoOk)
      rc = tfxReadU32At(file, uint64_t{node->offset} + 2 + 12 * uint64_t{count}, &next);
    if (rc != kIoOk) return rc;
    ++pages;
    if (next == 0) break;
    if (node->next == nullptr) {
      auto* fresh = static_cast<TfxIfdNode*>(tfxAlloc(file->instance, sizeof(TfxIfdNode)));
      if (fresh == nullptr) return kIoNoMemory;
      fresh->offset = next;
      node->next = fresh;
    }
    prev = node;
    node = node->next;
  }
  // The offsets and the page slots by number, so that a page is found without a walk.
  TfxInstance* instance = file->instance;
  tfxFree(instance, doc->pageIfds);
  tfxFree(instance, doc->pageIndex);
  doc->pageIfds = nullptr;
  doc->pageIndex = nullptr;
  if (pages != 0) {
    doc->pageIfds = static_cast<uint32_t*>(tfxAlloc(instance, sizeof(uint32_t) * uint64_t{pages}));
    doc->pageIndex = static_cast<TfxPage**>(tfxAlloc(instance, sizeof(TfxPage*) * uint64_t{pages}));
    if (doc->pageIfds == nullptr || doc->pageIndex == nullptr) return kIoNoMemory;
    uint32_t k = 0;
    for (TfxIfdNode* node = doc->ifds; node != nullptr && k < pages; node = node->next) {
      doc->pageIfds[k++] = node->offset;
    }
  }
  doc->pageCount = static_cast<uint16_t>(pages);
  return kIoOk;
}

uint32_t wp_TfxGetPageIfdOffset(TfxDoc* doc, uint32_t page, uint8_t* unused, uint32_t* offset) {
  if (unused != nullptr) *unused = 0;
  *offset = 0;
  if (!(doc->flags & kTfxDocCounted)) return kIoSequence;
  if (doc->ifds == nullptr) return kIoOk;
  if (doc->pageIfds == nullptr || page >= doc->pageCount) return kIoInternal;
  *offset = doc->pageIfds[page];
  return kIoOk;
}

// ---- IFDs ----

uint32_t wp_TfxReadIfd(TfxImage* image, uint32_t offset, uint32_t* next, uint32_t depth) {
  TfxFile* file = fileOf(image);
  TfxTiffFields* f = &image->fields;
  uint16_t count = 0;
  uint32_t rc = tfxReadU16At(file, offset, &count);
  if (rc == kIoOk) rc = tfxChargePage(image->page, 6 + 12 * uint64_t{count});
  if (rc != kIoOk) return rc;
  ++image->page->doc->ifdReads;
  f->entryCount = count;
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t position = uint64_t{offset} + 2 + 12 * uint64_t{i};
    uint8_t b[12];
    rc = tfxReadAt(file, position, b, 12);
    if (rc != kIoOk) return rc;
    TfxEntry e;
    uint16_t u16;
    memcpy(&u16, b, 2);
    e.tag = tfxFix16(file, u16);
    memcpy(&u16, b + 2, 2);
    e.type = tfxFix16(file, u16);
    memcpy(&e.count, b + 4, 4);
    e.count = tfxFix32(file, e.count);
    memcpy(e.raw, b + 8, 4);
    memcpy(&e.value, b + 8, 4);
    e.value = tfxFix32(file, e.value);
    e.position = position;
    rc = wp_TfxReadTag(image, e, f, depth);
    if (rc != kIoOk) return rc;
  }
  return tfxReadU32At(file, uint64_t{offset} + 2 + 12 * uint64_t{count}, next);
}

uint32_t wp_TfxReadNextIfdOffset(TfxImage* image) {
  TfxFile* file = fileOf(image);
  uint16_t count = 0;
  uint32_t rc = tfxReadU16At(file, image->ifd, &count);
  if (rc != kIoOk) return rc;
  uint32_t next = 0;
  rc = tfxReadU32At(file, uint64_t{image->ifd} + 2 + 12 * uint64_t{count}, &next);
  if (rc != kIoOk) return rc;
  image->fields.entryCount = count;
  image->fields.nextIfd = next;
  return kIoOk;
}

uint32_t wp_TfxReadTagValue(TfxImage* image, const TfxEntry& e, void* destination,
                            uint32_t elementSize, uint32_t capacity, uint32_t* valuesRead) {
  *valuesRead = 0;
  uint32_t size = tfxTypeSize(e.type), unit = tfxTypeUnit(e.type);
  if (size == 0) return kIoNotSupported;
  bool fits = unit == 1   ? (elementSize == 1 || elementSize == 2 || elementSize == 4)
              : unit == 2 ? (elementSize == 2 || elementSize == 4)
                          : elementSize == unit;
  if (!fits) return kIoNotSupported;
  uint32_t perValue = size / unit;  // elements of one value: 2 for the rationals
  uint32_t values = e.count < capacity / perValue ? e.count : capacity / perValue;
  if (values == 0) return kIoOk;
  uint64_t bytes = uint64_t{values} * size;
  auto* out = static_cast<uint8_t*>(destination);
  TfxFile* file = fileOf(image);
  if (uint64_t{e.count} * size <= 4) {
    memcpy(out, e.raw, static_cast<size_t>(bytes));
  } else {
    uint32_t rc = tfxReadAt(file, e.value, out, static_cast<uint32_t>(bytes));
    if (rc != kIoOk) return rc;
  }
  if (file->bigEndian && unit > 1) {
    for (uint64_t at = 0; at + unit <= bytes; at += unit) {
      if (unit == 2) wp_TfxSwap16(out + at);
      if (unit == 4) wp_TfxSwap32(out + at);
      if (unit == 8) wp_TfxSwap64(out + at);
    }
  }
  if (elementSize > unit) {
    widen(out, values * perValue, unit, elementSize, e.type == kTiffSByte || e.type == kTiffSShort);
  }
  *valuesRead = values;
  return kIoOk;
}

namespace {

// The TIFF-FX reader's slots for the tag table: the kinds of slot through the readers above,
// the tags of its own rules by tag.
struct TfxTagStore {
  TfxImage* image;
  TfxTiffFields* f;
  uint32_t depth;

  void mark(uint32_t bit) { f->present |= uint64_t{1} << bit; }

  uint32_t store(const TfxEntry& e, const IoTagRule& rule) {
    void* slot = rule.slot(f);
    auto* count = rule.countSlot != nullptr ? static_cast<uint32_t*>(rule.countSlot(f)) : nullptr;
    switch (rule.kind) {
      case kIoSlotU16:
        return readScalar(image, e, static_cast<uint16_t*>(slot));
      case kIoSlotU32:
        return readScalar(image, e, static_cast<uint32_t*>(slot));
      case kIoSlotFixed:
        return storeFixed(e, rule, slot, count);
      case kIoSlotArray:
        if (rule.elementSize == 2) {
          return readArray(image, e, static_cast<uint16_t**>(slot), count, rule.capacity);
        }
        return readArray(image, e, static_cast<uint32_t**>(slot), count, rule.capacity);
      case kIoSlotString:
        return readString(image, e, static_cast<TfxString*>(slot));
      default:
        return kIoInternal;
    }
  }

  // A fixed slot's number of values is written whether or not they could be read.
  uint32_t storeFixed(const TfxEntry& e, const IoTagRule& rule, void* slot, uint32_t* count) {
    uint32_t n = 0;
    uint32_t* read = count != nullptr ? &n : nullptr;
    switch (rule.elementSize) {
      case 1:
        readFixed(image, e, static_cast<uint8_t*>(slot), rule.capacity, read);
        break;
      case 2:
        readFixed(image, e, static_cast<uint16_t*>(slot), rule.capacity, read);
        break;
      default:
        readFixed(image, e, static_cast<uint32_t*>(slot), rule.capacity, read);
        break;
    }
    if (count != nullptr) *count = n;
    return kIoOk;
  }

  uint32_t own(const TfxEntry& e, const IoTagRule&) {
    TfxDoc* doc = image->page->doc;
    switch (e.tag) {
      case kTagFillOrder:
        readScalar(image, e, &f->fillOrder);
        return f->fillOrder == kFillOrderMsbFirst || f->fillOrder == kFillOrderLsbFirst
                   ? kIoOk
                   : kIoNotSupported;
      case kTagStripOffsets:
      case kTagStripByteCounts:
        if (agreeCount(&f->stripCount, e.count) != kIoOk) return kIoCorrupt;
        return e.tag == kTagStripOffsets
                   ? readArray(image, e, &f->stripOffsets, &f->stripOffsetCount)
                   : readArray(image, e, &f->stripByteCounts, &f->stripByteCountCount);
      case kTagTileOffsets:
      case kTagTileByteCounts:
        // An empty tile array describes nothing: the directory is corrupt.
        if (e.count == 0 || agreeCount(&f->tileCount, e.count) != kIoOk) return kIoCorrupt;
        if (f->stripCount == 0) f->stripCount = e.count;
        return e.tag == kTagTileOffsets
                   ? readArray(image, e, &f->tileOffsets, &f->tileOffsetCount)
                   : readArray(image, e, &f->tileByteCounts, &f->tileByteCountCount);
      case kTagJpegTables:
        return readJpegTables(e);
      case kTagGlobalParametersIfd:
        return readGlobalParameters(image, e, f, depth);
      case kTag437:
      case kTag34689:
        readScalar(image, e, &doc->objectTableOffset);
        doc->objectTableEntryPos = e.position;
        return kIoOk;
      case kTagYCbCrPositioning:
        readScalar(image, e, &f->yCbCrPositioning);
        return f->yCbCrPositioning == 1 ? kIoOk : kIoWrongKind;  // centred only
      case kTagSubImageIfd:
        readScalar(image, e, &f->subImageIfd);
        if (f->subImageIfd >= 8) mark(kFSubImages);
        return kIoOk;
      case kTagAnnotations:
        return readAnnotations(e);
      case kTagImageLayer:
        return readImageLayer(e);
      case kTagDefaultPage:
        readScalar(image, e, &f->defaultPagePlusOne);
        doc->flags |= kTfxDocDefaultPageSeen;
        return kIoOk;
      default:
        return kIoInternal;
    }
  }

  // JPEGTables: the bytes go to the image, not to the field block.
  uint32_t readJpegTables(const TfxEntry& e) {
    if (e.count == 0 || tfxTypeSize(e.type) != 1) return kIoOk;
    uint32_t length = 0;
    uint32_t rc = readArray(image, e, &image->jpegTables, &length);
    image->jpegTablesLength = length;
    return rc;
  }

  // The annotation directory: the count is kept in 16 bits; one of 0 sets the flag only.
  uint32_t readAnnotations(const TfxEntry& e) {
    uint32_t kept = e.count & 0xFFFF;
    if (kept == 0) return kIoOk;
    uint32_t length = 0;
    uint32_t rc = readArray(image, e, &f->tag34730, &length, 1, kept);
    f->tag34730Count = static_cast<uint16_t>(length);
    return rc;
  }

  // ImageLayer: a layer and an order, both at least 1.
  uint32_t readImageLayer(const TfxEntry& e) {
    uint32_t layer[2] = {};
    readFixed(image, e, layer, 2);
    if (layer[0] == 0 || layer[1] == 0) return kIoCorrupt;
    f->imageLayer[0] = layer[0];
    f->imageLayer[1] = layer[1];
    return kIoOk;
  }
};

}  // namespace

uint32_t wp_TfxReadTag(TfxImage* image, const TfxEntry& e, TfxTiffFields* f, uint32_t depth) {
  if (tfxTypeSize(e.type) == 0) return kIoOk;
  TfxTagStore store{image, f, depth};
  return ioReadTagByTable(&IoTagRow::tfx, e, store);
}

uint32_t tfxChargePage(TfxPage* page, uint64_t bytes) {
  constexpr uint64_t kSlack = 64 << 10;
  page->bytesRead += bytes;
  if (page->bytesRead <= kSlack) return kIoOk;
  if (page->bytesRead <= 2 * tfxStreamSize(page->doc->file) + kSlack) return kIoOk;
  page->flags |= kTfxPageOverRead;
  return kIoCorrupt;
}

void wp_TfxFreeTagArrays(TfxImage* image, TfxTiffFields* f) {
  tfxFreeFieldArrays(instanceOf(image), f);
}

void tfxFreeFieldArrays(TfxInstance* instance, TfxTiffFields* f) {
  void* arrays[] = {
      f->bitsPerSample,  f->stripOffsets,   f->stripByteCounts,   f->colorMap,
      f->tileOffsets,    f->tileByteCounts, f->subIfds,           f->yCbCrCoefficients,
      f->stripRowCounts, f->tag34730,       f->documentName.text, f->imageDescription.text,
      f->software.text,  f->dateTime.text,  f->artistOrHost.text, f->targetPrinter.text,
      f->tag34693.text};
  for (void* block : arrays) tfxFree(instance, block);
  f->bitsPerSample = nullptr;
  f->stripOffsets = f->stripByteCounts = f->tileOffsets = f->tileByteCounts = nullptr;
  f->subIfds = f->yCbCrCoefficients = f->stripRowCounts = f->tag34730 = nullptr;
  f->colorMap = nullptr;
  for (TfxString* s : {&f->documentName, &f->imageDescription, &f->software, &f->dateTime,
                       &f->artistOrHost, &f->targetPrinter, &f->tag34693}) {
    s->text = nullptr;
    s->length = 0;
  }
}
