// shared_objects.cpp: what token and JBIG2 strips of a TIFF-FX document refer to, and the
// annotations of a page: the shared-object table and its dictionary blocks, the strip header in its
// two layouts, and the annotation directory's blocks and records.
//
//   wp_TfxLoadObjectTableBlock, wp_TfxGetObjectEntry, TFX_ReadDictionaryBlock,
//   TFX_ParseStripHeader, wp_TfxReadAnnotation, wp_TfxGetAnnotationData,
//   TFX_GetAnnotationInfo, TFX_GetAnnotationData, wp_TfxFreeObjectBlocks,
//   wp_TfxFreeAnnotationBlocks
//
// Notes
//   1. Table and annotation blocks, once read, stay cached in the document and the page.  A
//      walk along their chain is bounded: a chain that comes back to a block it passed, or that
//      grows past kMaxObjectBlocks blocks, is corrupt data.
//   2. Nothing is allocated for bytes the stream does not hold: a block, a dictionary or an id
//      list is probed (or bounded by the strip given) before its memory is taken.
//   3. A strip header never hands out more data than the strip holds after the header: the
//      data length is cut to the strip's bytes, also when tag 436 forces layout A.
//   4. An annotation directory with 0 records per block holds no reachable record: kIoCorrupt.
//   5. An object id beyond the last block of the table, and an annotation block numbered out of
//      turn, are kIoCorrupt (the id and the numbers come from the file), whether the block was
//      cached before or read just now.
//   6. The distinct objects one strip names lie in distinct bytes of the file, so together
//      they hold no more than the file does.  The dictionary blocks read since the last strip
//      header was parsed are summed; past kDictionarySlack and past the file's size the next
//      read is kIoCorrupt.  Otherwise many ids whose entries name the same bytes would make a
//      small file read and hold gigabytes.

#include <cstring>
#include <initializer_list>

#include "doclayer/tiff/tfx_internal.h"

namespace {

constexpr uint32_t kMaxObjectBlocks = 65536;
constexpr uint64_t kMaxObjectEntries = 1u << 20;  // cached over all blocks of a document
constexpr uint32_t kObjectEntrySize = 16;
constexpr uint16_t kObjectDictionary = 1;        // the entry type of a dictionary block
constexpr uint64_t kDictionarySlack = 64 << 10;  // below this the file's size is not looked for

TfxInstance* imageInstance(const TfxImage* image) {
  return tfxInstanceOf(image->page);
}

TfxInstance* docInstance(const TfxDoc* doc) {
  return doc->file->instance;
}

bool hasObjectTable(const TfxDoc* doc) {
  return doc->objectTableEntryPos != 0;
}

// Reads the block at offset; its ids start at firstId.
uint32_t readObjectBlock(TfxDoc* doc, uint32_t offset, uint32_t firstId, TfxObjectBlock** out) {
  *out = nullptr;
  TfxFile* file = doc->file;
  TfxInstance* instance = docInstance(doc);
  uint16_t count = 0;
  uint32_t rc = tfxReadU16At(file, offset, &count);
  if (rc != kIoOk) return rc;
  uint64_t bytes = uint64_t{count} * kObjectEntrySize;
  rc = tfxProbe(file, uint64_t{offset} + 2, bytes + 4);
  if (rc != kIoOk) return rc;
  auto* block = static_cast<TfxObjectBlock*>(tfxAlloc(instance, sizeof(TfxObjectBlock)));
  if (block == nullptr) return kIoNoMemory;
  block->offset = offset;
  block->firstId = firstId;
  block->count = count;
  uint8_t* raw = nullptr;
  if (count != 0) {
    raw = static_cast<uint8_t*>(tfxAlloc(instance, bytes));
    block->entries =
        static_cast<TfxObjectEntry*>(tfxAlloc(instance, uint64_t{count} * sizeof(TfxObjectEntry)));
    if (raw == nullptr || block->entries == nullptr) rc = kIoNoMemory;
    if (rc == kIoOk) rc = tfxReadAt(file, uint64_t{offset} + 2, raw, static_cast<uint32_t>(bytes));
  }
  if (rc == kIoOk) rc = tfxReadU32At(file, uint64_t{offset} + 2 + bytes, &block->nextOffset);
  if (rc == kIoOk && raw != nullptr) {
    IoByteCursor cur(raw, bytes, file->bigEndian != 0);
    for (uint32_t i = 0; i < count; ++i) {
      TfxObjectEntry& e = block->entries[i];
      cur.u32(e.length);
      cur.u32(e.offset);
      cur.u16(e.type);
      cur.u16(e.value16);
      cur.u32(e.value32);
    }
  }
  tfxFree(instance, raw);
  if (rc != kIoOk) {
    tfxFree(instance, block->entries);
    tfxFree(instance, block);
    return rc;
  }
  *out = block;
  return kIoOk;
}

bool beyond(const TfxObjectBlock* block, uint32_t id) {
  return uint64_t{id} >= uint64_t{block->firstId} + block->count;
}

// The annotation record at index, once its block is cached.
TfxAnnotation* recordOf(TfxPage* page, uint32_t index, TfxAnnotationBlock* block) {
  return &block->records[index % page->annotations.perBlock];
}

// Parses one block's records; fields are read while the record size covers them.
void parseRecords(const TfxPage* page, const uint8_t* raw, bool bigEndian, uint32_t blockIndex,
                  TfxAnnotation* records) {
  const TfxAnnotationDir& dir = page->annotations;
  for (uint32_t i = 0; i < dir.perBlock; ++i) {
    const uint8_t* p = raw + uint64_t{i} * dir.recordSize;
    TfxAnnotation& a = records[i];
    uint32_t* fields32[] = {&a.value[0],   &a.value[1],   &a.value[2], &a.value[3],
                            &a.dataLength, &a.dataOffset, &a.value5};
    a.index = ioLoad16(p, bigEndian);
    a.type = ioLoad16(p + 2, bigEndian);
    for (uint32_t k = 0; k < 7; ++k) {
      uint32_t at = 4 + 4 * k;
      if (at + 4 <= dir.recordSize) *fields32[k] = ioLoad32(p + at, bigEndian);
    }
    (void)blockIndex;
  }
}

}  // namespace

// ---- the shared-object table ----

uint32_t wp_TfxLoadObjectTableBlock(TfxDoc* doc, uint32_t objectId, TfxObjectBlock** out) {
  *out = nullptr;
  // A strip naming shared objects in a document that has no table of them is damaged.
  if (!hasObjectTable(doc) || doc->objectTableOffset == 0) return kIoCorrupt;
  IoChainGuard guard(kMaxObjectBlocks);
  if (doc->objectBlocks == nullptr) {
    TfxObjectBlock* first = nullptr;
    uint32_t rc = readObjectBlock(doc, doc->objectTableOffset, 0, &first);
    if (rc != kIoOk) return rc;
    doc->objectBlocks = first;
  }
  TfxObjectBlock* block = doc->objectBlocks;
  if (!guard.step(block->offset)) return kIoCorrupt;
  while (beyond(block, objectId) && block->nextOffset != 0) {
    if (block->next == nullptr) {
      if (uint64_t{block->firstId} + block->count > kMaxObjectEntries) return kIoCorrupt;
      TfxObjectBlock* next = nullptr;
      uint32_t rc = readObjectBlock(doc, block->nextOffset, block->firstId + block->count, &next);
      if (rc != kIoOk) return rc;
      block->next = next;
    }
    block = block->next;
    if (!guard.step(block->offset)) return kIoCorrupt;
  }
  *out = block;
  return kIoOk;
}

uint32_t wp_TfxGetObjectEntry(TfxDoc* doc, uint32_t objectId, uint32_t* offset, uint32_t* length,
                              uint16_t* type, uint16_t* value16, uint32_t* value32) {
  ioClear(offset);
  ioClear(length);
  ioClear(type);
  ioClear(value16);
  ioClear(value32);
  if (doc->objectBlocks == nullptr && !hasObjectTable(doc)) return kIoCorrupt;
  TfxObjectBlock* block = nullptr;
  uint32_t rc = wp_TfxLoadObjectTableBlock(doc, objectId, &block);
  if (rc != kIoOk) return rc;
  if (beyond(block, objectId) || objectId < block->firstId) return kIoCorrupt;
  const TfxObjectEntry& e = block->entries[objectId - block->firstId];
  ioPut(offset, e.offset);
  ioPut(length, e.length);
  ioPut(type, e.type);
  ioPut(value16, e.value16);
  ioPut(value32, e.value32);
  return kIoOk;
}

uint32_t TFX_ReadDictionaryBlock(TfxDoc* doc, uint32_t objectId, uint8_t** buffer,
                                 uint32_t* dataLength, uint32_t* bufferSize, uint16_t* value16,
                                 uint32_t* value32) {
  ioClear(buffer);
  ioClear(dataLength);
  ioClear(bufferSize);
  ioClear(value16);
  ioClear(value32);
  uint32_t rc = tfxCheck(doc);
  if (rc != kIoOk) return rc;
  if (buffer == nullptr) return kIoBadParam;
  uint32_t offset = 0, length = 0, v32 = 0;
  uint16_t type = 0, v16 = 0;
  rc = wp_TfxGetObjectEntry(doc, objectId, &offset, &length, &type, &v16, &v32);
  if (rc != kIoOk) return rc;
  if (type != kObjectDictionary || length < 5) return kIoCorrupt;
  TfxFile* file = doc->file;
  uint8_t head[5];
  rc = tfxReadAt(file, offset, head, 5);
  if (rc != kIoOk) return rc;
  uint32_t stored = ioLoad32(head + 1, file->bigEndian != 0);
  uint32_t size = length - 5;
  if (stored > size) return kIoCorrupt;
  if (head[0] != 0) return kIoNotSupported;
  if (size != 0) {
    rc = tfxProbe(file, uint64_t{offset} + 5, size);
    if (rc != kIoOk) return rc;
  }
  doc->dictionaryBytes += length;  // note 6
  if (doc->dictionaryBytes > kDictionarySlack && doc->dictionaryBytes > tfxStreamSize(file)) {
    return kIoCorrupt;
  }
  uint8_t* data = nullptr;
  if (size != 0) {
    data = static_cast<uint8_t*>(tfxAlloc(docInstance(doc), size));
    if (data == nullptr) return kIoNoMemory;
    rc = tfxReadAt(file, uint64_t{offset} + 5, data, size);
    if (rc != kIoOk) {
      tfxFree(docInstance(doc), data);
      return rc;
    }
  }
  *buffer = data;
  ioPut(dataLength, stored);
  ioPut(bufferSize, size);
  ioPut(value16, v16);
  ioPut(value32, v32);
  return kIoOk;
}

// ---- strip headers ----

uint32_t TFX_ParseStripHeader(TfxImage* image, const uint8_t* strip, uint32_t size,
                              uint16_t* idCount, uint32_t** ids, const uint8_t** data,
                              uint32_t* dataLength) {
  ioClear(idCount);
  ioClear(ids);
  ioPut(data, strip);
  ioPut(dataLength, size);
  uint32_t rc = tfxCheck(image);
  if (rc != kIoOk) return rc;
  if (size < 7) return kIoCorrupt;  // a stored strip too short for either header layout
  if (strip == nullptr) return kIoBadParam;
  bool big = image->page->doc->file->bigEndian != 0;
  image->page->doc->dictionaryBytes = 0;  // the shared objects of a new list
  // Layout A: flag, u16 count, the ids, u32 length.  Layout B: flag, u32 length, u16 count.
  uint16_t n = ioLoad16(strip + 1, big);
  uint64_t head = 7 + 4 * uint64_t{n};
  uint64_t length = 0;
  uint64_t idsAt = 3;
  bool layoutA = false;
  if (size >= head) {
    length = ioLoad32(strip + 3 + 4 * uint64_t{n}, big);
    layoutA = length == size - head || (image->fields.tag436 & kTag436LayoutA) != 0;
  }
  if (!layoutA) {
    n = ioLoad16(strip + 5, big);
    head = 7 + 4 * uint64_t{n};
    length = ioLoad32(strip + 1, big);
    idsAt = 7;
    if (size < head || length < size - head || length > size) return kIoCorrupt;
  }
  if (length > size - head) length = size - head;
  uint32_t* list = nullptr;
  if (n != 0) {
    list = static_cast<uint32_t*>(tfxAlloc(imageInstance(image), 4 * uint64_t{n}));
    if (list == nullptr) return kIoNoMemory;
    for (uint32_t i = 0; i < n; ++i) list[i] = ioLoad32(strip + idsAt + 4 * uint64_t{i}, big);
  }
  ioPut(idCount, n);
  if (ids != nullptr) {
    *ids = list;
  } else {
    tfxFree(imageInstance(image), list);
  }
  ioPut(data, strip + head);
  ioPut(dataLength, static_cast<uint32_t>(length));
  return kIoOk;
}

// ---- annotations ----

uint32_t wp_TfxReadAnnotation(TfxPage* page, uint32_t index, TfxAnnotationBlock** out) {
  *out = nullptr;
  TfxAnnotationDir& dir = page->annotations;
  if (index >= dir.count) return kIoBadParam;
  if (dir.perBlock == 0) return kIoCorrupt;
  uint32_t wanted = index / dir.perBlock;
  TfxFile* file = page->doc->file;
  TfxInstance* instance = tfxInstanceOf(page);
  // The cached blocks, numbered 1, 2, 3 ... in order.
  TfxAnnotationBlock* last = nullptr;
  uint32_t position = 0;
  for (TfxAnnotationBlock* b = dir.blocks; b != nullptr; b = b->next) {
    if (b->number != position + 1) return kIoCorrupt;
    if (position == wanted) {
      *out = b;
      return kIoOk;
    }
    last = b;
    ++position;
  }
  uint64_t recordBytes = uint64_t{dir.perBlock} * dir.recordSize;
  uint32_t offset = last != nullptr ? last->nextOffset : dir.firstBlock;
  while (position <= wanted) {
    if (offset < 8) return kIoCorrupt;
    uint32_t rc = tfxProbe(file, offset, recordBytes + 6);
    if (rc != kIoOk) return rc;
    auto* raw = static_cast<uint8_t*>(tfxAlloc(instance, recordBytes + 2));
    auto* block = static_cast<TfxAnnotationBlock*>(tfxAlloc(instance, sizeof(TfxAnnotationBlock)));
    auto* records = static_cast<TfxAnnotation*>(
        tfxAlloc(instance, uint64_t{dir.perBlock} * sizeof(TfxAnnotation)));
    if (raw == nullptr || block == nullptr || records == nullptr) rc = kIoNoMemory;
    if (rc == kIoOk) rc = tfxReadAt(file, offset, raw, static_cast<uint32_t>(recordBytes + 2));
    if (rc == kIoOk)
      rc = tfxReadU32At(file, uint64_t{offset} + 2 + recordBytes, &block->nextOffset);
    if (rc == kIoOk) {
      block->number = ioLoad16(raw, file->bigEndian != 0);
      parseRecords(page, raw + 2, file->bigEndian != 0, position, records);
      for (uint32_t i = 0; i < dir.perBlock; ++i) {
        uint64_t at = uint64_t{position} * dir.perBlock + i;
        if (at < dir.count && records[i].index != at) rc = kIoCorrupt;
      }
    }
    tfxFree(instance, raw);
    if (rc != kIoOk) {
      tfxFree(instance, records);
      tfxFree(instance, block);
      return rc;
    }
    block->records = records;
    if (last != nullptr) {
      last->next = block;
    } else {
      dir.blocks = block;
    }
    if (block->number != position + 1) return kIoCorrupt;
    last = block;
    offset = block->nextOffset;
    if (position == wanted) {
      *out = block;
      return kIoOk;
    }
    ++position;
  }
  return kIoInternal;
}

uint32_t wp_TfxGetAnnotationData(TfxPage* page, uint32_t index, uint32_t size, uint8_t* buffer) {
  TfxAnnotationBlock* block = nullptr;
  uint32_t rc = wp_TfxReadAnnotation(page, index, &block);
  if (rc != kIoOk) return rc;
  if (block->records[0].dataOffset == 0) return kIoCorrupt;
  const TfxAnnotation& a = *recordOf(page, index, block);
  if (a.dataOffset == 0) return kIoSequence;
  if (size != a.dataLength) return kIoBadParam;
  if (size != 0 && buffer == nullptr) return kIoBadParam;
  return tfxReadAt(page->doc->file, a.dataOffset, buffer, size);
}

uint32_t TFX_GetAnnotationInfo(TfxPage* page, uint32_t index, uint16_t* type, uint32_t* value1,
                               uint32_t* value2, uint32_t* value3, uint32_t* value4,
                               uint32_t* value5, uint32_t* dataLength) {
  ioClear(type);
  for (uint32_t* p : {value1, value2, value3, value4, value5, dataLength}) ioClear(p);
  uint32_t rc = tfxCheck(page);
  if (rc != kIoOk) return rc;
  if (!(page->flags & kTfxPageLoaded)) return kIoSequence;
  TfxAnnotationBlock* block = nullptr;
  rc = wp_TfxReadAnnotation(page, index, &block);
  if (rc != kIoOk) return rc;
  const TfxAnnotation& a = *recordOf(page, index, block);
  if (a.dataOffset == 0) return kIoCorrupt;
  ioPut(type, a.type);
  ioPut(value1, a.value[0]);
  ioPut(value2, a.value[1]);
  ioPut(value3, a.value[2]);
  ioPut(value4, a.value[3]);
  ioPut(value5, a.value5);
  ioPut(dataLength, a.dataLength);
  return kIoOk;
}

uint32_t TFX_GetAnnotationData(TfxPage* page, uint32_t index, uint32_t size, uint8_t* buffer) {
  uint32_t rc = tfxCheck(page);
  if (rc != kIoOk) return rc;
  if (!(page->flags & kTfxPageLoaded)) return kIoSequence;
  return wp_TfxGetAnnotationData(page, index, size, buffer);
}

// ---- freeing ----

void wp_TfxFreeObjectBlocks(TfxDoc* doc) {
  TfxInstance* instance = docInstance(doc);
  for (TfxObjectBlock* b = doc->objectBlocks; b != nullptr;) {
    TfxObjectBlock* next = b->next;
    tfxFree(instance, b->entries);
    tfxFree(instance, b);
    b = next;
  }
  doc->objectBlocks = nullptr;
}

void wp_TfxFreeAnnotationBlocks(TfxPage* page) {
  TfxInstance* instance = tfxInstanceOf(page);
  for (TfxAnnotationBlock* b = page->annotations.blocks; b != nullptr;) {
    TfxAnnotationBlock* next = b->next;
    tfxFree(instance, b->records);
    tfxFree(instance, b);
    b = next;
  }
  page->annotations.blocks = nullptr;
}
