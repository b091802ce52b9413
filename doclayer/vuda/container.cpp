// container.cpp: the VUDA stream record and the container: TIFF header, signature, header
// directory, page table, shared-object table, information blob and default page.
//
//   vudMalloc, vudCalloc, vudFree, wp_VudLockFile, wp_VudUnlockFile, wp_VudSeek,
//   wp_VudReadBytes, wp_VudReadU8, wp_VudReadU16, wp_VudReadU32, wp_VudFileLength,
//   wp_VudCheckRange, wp_VudSwap16, wp_VudSwap32, wp_VudSwap64, vudTypeSize, wp_VudSwapValue,
//   wp_VudReadTiffHeader, wp_VudIsVud, wp_VudReadHeaderDir, wp_VudReadHeader,
//   wp_VudLoadPageTableBlock, wp_VudLoadObjectTableBlock, wp_VudGetPageEntry,
//   wp_VudGetObjectEntry, wp_VudLoadDocument, wp_VudFreeTables
//
// Notes
//   1. Every structure is read with a seek to its absolute position and reads of exact counts:
//      a short read is kIoShortRead, a seek that lands elsewhere kIoSeekFailed.  Numbers are
//      decoded from the bytes read in the byte order the TIFF header names.
//   2. Nothing is allocated to a size taken from the file before the stream is known to hold
//      that many bytes at that place (wp_VudCheckRange); the stream's readable length is found
//      once per document by probing single bytes.
//   3. Table blocks are cached in chain order and the chain is only ever extended from its
//      last cached block, so asking again never reads a block twice; the cache is bounded by
//      the blocks the table can need (page table) or the file can hold (shared objects).

#include <cstring>
#include <initializer_list>

#include "doclayer/common/byte_cursor.h"
#include "doclayer/vuda/vuda_internal.h"

// ---- memory through the instance ----

void* vudMalloc(VudInstance* instance, uint64_t size) {
  if (instance == nullptr || size == 0 || size > 0xFFFFFFF0u) return nullptr;
  return instance->mem.alloc(static_cast<uint32_t>(size), 0, instance->mem.user);
}

void* vudCalloc(VudInstance* instance, uint64_t size) {
  void* p = vudMalloc(instance, size);
  if (p != nullptr) memset(p, 0, size);
  return p;
}

void vudFree(VudInstance* instance, void* block) {
  if (instance != nullptr && block != nullptr) instance->mem.free(block, 0, instance->mem.user);
}

// ---- the stream record ----

uint32_t wp_VudLockFile(uint32_t* lock) {
  return lock == nullptr ? kIoInternal : kIoOk;
}
uint32_t wp_VudUnlockFile(uint32_t* lock) {
  return lock == nullptr ? kIoInternal : kIoOk;
}

uint32_t wp_VudSeek(VudFile* file, uint64_t position) {
  return ioStreamSeek(file->stream, file->seek, position);
}

uint32_t wp_VudReadBytes(VudFile* file, void* buffer, uint32_t count) {
  return ioStreamRead(file->stream, file->read, buffer, count);
}

uint32_t wp_VudReadU8(VudFile* file, uint8_t* value) {
  return wp_VudReadBytes(file, value, 1);
}

uint32_t wp_VudReadU16(VudFile* file, uint16_t* value) {
  return ioStreamU16(file->stream, file->read, file->swap != 0, value);
}

uint32_t wp_VudReadU32(VudFile* file, uint32_t* value) {
  return ioStreamU32(file->stream, file->read, file->swap != 0, value);
}

namespace {

bool byteReadable(VudFile* file, uint64_t position) {
  uint8_t b;
  return wp_VudSeek(file, position) == kIoOk && wp_VudReadBytes(file, &b, 1) == kIoOk;
}

}  // namespace

// The number of bytes the stream can deliver from offset 0: doubling probes, then a binary
// search between the last readable and the first unreadable byte.
uint64_t wp_VudFileLength(VudFile* file) {
  if (file->lengthKnown) return file->length;
  uint64_t length = 0;
  if (byteReadable(file, 0)) {
    uint64_t lo = 0, hi = 0;
    uint64_t probe = 4095;
    for (;;) {
      if (!byteReadable(file, probe)) {
        hi = probe;
        break;
      }
      lo = probe;
      if (probe >= 0xFFFFFFFFu) {
        hi = uint64_t{1} << 32;
        break;
      }
      probe = probe * 2 + 1;
      if (probe > 0xFFFFFFFFu) probe = 0xFFFFFFFFu;
    }
    while (hi - lo > 1) {
      uint64_t mid = lo + (hi - lo) / 2;
      if (byteReadable(file, mid)) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    length = lo + 1;
  }
  file->length = length;
  file->lengthKnown = 1;
  return length;
}

uint32_t wp_VudCheckRange(VudFile* file, uint64_t offset, uint64_t length) {
  if (length == 0) return kIoOk;
  if (ioFits(offset, length, wp_VudFileLength(file))) return kIoOk;
  // The length found earlier may be short of the truth (a read that failed once); the last
  // byte of the range decides, and a readable one extends the known length.
  uint64_t end = offset + length;
  if (end > (uint64_t{1} << 32) || !byteReadable(file, end - 1)) return kIoShortRead;
  file->length = end;
  return kIoOk;
}

// ---- byte swapping ----

uint16_t wp_VudSwap16(uint16_t v) {
  return static_cast<uint16_t>(v << 8 | v >> 8);
}
uint32_t wp_VudSwap32(uint32_t v) {
  return __builtin_bswap32(v);
}
uint64_t wp_VudSwap64(uint64_t v) {
  return __builtin_bswap64(v);
}

// The TIFF 6.0 size of a field type; types outside 0 to 12 count as 0.
uint32_t vudTypeSize(uint32_t type) {
  static const uint8_t kSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return type < 13 ? kSizes[type] : 0;
}

uint32_t wp_VudSwapValue(void* destination, const void* source, uint32_t type, uint32_t count,
                         uint32_t swap) {
  if (destination == nullptr || source == nullptr) return kIoBadParam;
  uint32_t size = vudTypeSize(type);
  uint64_t bytes = uint64_t{size} * count;
  memmove(destination, source, bytes);
  if (!swap || size < 2) return kIoOk;
  auto* p = static_cast<uint8_t*>(destination);
  // SHORT, SSHORT: 16-bit; LONG, SLONG, RATIONAL, SRATIONAL, FLOAT: 32-bit words; DOUBLE: 64.
  uint32_t unit = (type == kTiffShort || type == kTiffSShort) ? 2 : (type == kTiffDouble ? 8 : 4);
  for (uint64_t k = 0; k + unit <= bytes; k += unit) {
    for (uint32_t i = 0; i < unit / 2; ++i) {
      uint8_t t = p[k + i];
      p[k + i] = p[k + unit - 1 - i];
      p[k + unit - 1 - i] = t;
    }
  }
  return kIoOk;
}

// ---- TIFF header and signature ----

uint32_t wp_VudReadTiffHeader(VudFile* file, uint32_t* firstIfd) {
  *firstIfd = 0;
  if (wp_VudSeek(file, 0) != kIoOk) return kIoSeekFailed;
  uint8_t order[2], version[2], offset[4];
  if (wp_VudReadBytes(file, order, 2) != kIoOk || wp_VudReadBytes(file, version, 2) != kIoOk ||
      wp_VudReadBytes(file, offset, 4) != kIoOk) {
    return kIoShortRead;
  }
  bool mm = order[0] == 'M' && order[1] == 'M';
  bool ii = order[0] == 'I' && order[1] == 'I';
  if (!mm && !ii) return kIoNotTiff;
  file->swap = ii ? 0 : 1;
  if (ioLoad16(version, mm) != 42) return kIoNotTiff;
  *firstIfd = ioLoad32(offset, mm);
  return kIoOk;
}

uint32_t wp_VudIsVud(VudFile* file, uint8_t* kind, uint8_t* version) {
  *kind = 0;
  *version = 0;
  uint32_t rc = wp_VudLockFile(&file->lock);
  if (rc != kIoOk) return rc;
  uint32_t firstIfd = 0;
  rc = wp_VudReadTiffHeader(file, &firstIfd);
  if (rc == kIoOk) rc = wp_VudSeek(file, 8);
  uint8_t signature[10];
  if (rc == kIoOk) rc = wp_VudReadBytes(file, signature, 10);
  if (rc == kIoOk) rc = wp_VudReadU8(file, kind);
  if (rc == kIoOk) rc = wp_VudReadU8(file, version);
  if (rc == kIoOk) {
    if (memcmp(signature, "KELMO QUIM", 10) == 0) {
      rc = (*kind == kVudKind2 && *version == 0) ? kIoOk : kIoNotVuda;
    } else if (memcmp(signature, " eXtended ", 10) == 0) {
      rc = *kind == kVudKind3 ? kIoOk : kIoNotSupported;
    } else {
      rc = kIoNotVuda;
    }
  }
  wp_VudUnlockFile(&file->lock);
  return rc;
}

// ---- header directory ----

namespace {

constexpr uint32_t kMaxDirDepth = 100;

// The entry types of the header directory.
enum HeaderEntry : uint16_t {
  kEntryPageTable = 1,
  kEntryInfoBlob = 2,
  kEntryDefaultPage = 3,
  kEntryContinuation = 4,  // a further directory
  kEntryObjectTable = 5,
  kEntryLast = kEntryObjectTable,
};

// Reads one directory and its continuations; visited holds the positions of the directories
// on the way here, so a continuation back to one of them is a cycle.
uint32_t readHeaderDir(VudDoc* doc, uint32_t depth, uint32_t position, uint32_t* visited) {
  if (depth > kMaxDirDepth) return kIoCorrupt;  // the file's continuations go on too long
  for (uint32_t k = 0; k < depth; ++k) {
    if (visited[k] == position) return kIoCorrupt;
  }
  visited[depth] = position;
  VudFile* file = doc->file;
  if (wp_VudSeek(file, position) != kIoOk) return kIoSeekFailed;
  uint16_t count = 0;
  if (wp_VudReadU16(file, &count) != kIoOk) return kIoShortRead;
  uint64_t continuation = 0;
  bool haveContinuation = false;
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t entryPos = uint64_t{position} + 2 + 6 * uint64_t{i};
    uint16_t type = 0;
    uint32_t value = 0;
    if (wp_VudReadU16(file, &type) != kIoOk || wp_VudReadU32(file, &value) != kIoOk) {
      return kIoShortRead;
    }
    if (type > kEntryLast) continue;
    doc->entryPos[type] = static_cast<uint32_t>(entryPos);
    switch (type) {
      case kEntryPageTable:
        doc->pageTableOffset = value;
        break;
      case kEntryInfoBlob:
        doc->blobOffset = value;
        break;
      case kEntryDefaultPage:
        doc->defaultPageOffset = value;
        break;
      case kEntryContinuation:
        continuation = value;
        haveContinuation = true;
        break;
      case kEntryObjectTable:
        doc->objectTableOffset = value;
        break;
      default:
        break;
    }
  }
  if (!haveContinuation) return kIoOk;
  return readHeaderDir(doc, depth + 1, static_cast<uint32_t>(continuation), visited);
}

}  // namespace

uint32_t wp_VudReadHeaderDir(VudDoc* doc, uint32_t depth, uint32_t position) {
  uint32_t visited[kMaxDirDepth + 1] = {};
  if (depth > kMaxDirDepth) return kIoBadParam;
  // Positions above the starting depth are unknown; mark them with an impossible position.
  for (uint32_t k = 0; k < depth; ++k) visited[k] = 0xFFFFFFFFu;
  return readHeaderDir(doc, depth, position, visited);
}

uint32_t wp_VudReadHeader(VudDoc* doc) {
  return wp_VudReadHeaderDir(doc, 0, 20);
}

// ---- table blocks ----

namespace {

// A chain that ends before the wanted block is damaged for either table: the page count and
// the ids the strips name come from the file, and the callers check their own arguments.
struct TableKind {
  uint32_t entryBytes;  // 5 for the page table, 8 for the shared-object table
};

constexpr TableKind kPageTable = {5};
constexpr TableKind kObjectTable = {8};

void freeBlock(VudInstance* instance, VudTableBlock* block) {
  if (block == nullptr) return;
  vudFree(instance, block->a);
  vudFree(instance, block->b);
  vudFree(instance, block);
}

// Reads the block at offset into a new record; nothing is cached on failure.
uint32_t readBlock(VudDoc* doc, const TableKind& kind, uint32_t perBlock, uint32_t offset,
                   VudTableBlock** out) {
  *out = nullptr;
  VudFile* file = doc->file;
  VudInstance* instance = vudInstanceOf(doc);
  uint64_t bytes = 2 + uint64_t{kind.entryBytes} * perBlock + 4;
  if (wp_VudSeek(file, offset) != kIoOk) return kIoSeekFailed;
  if (wp_VudCheckRange(file, offset, bytes) != kIoOk) return kIoShortRead;
  auto* raw = static_cast<uint8_t*>(vudMalloc(instance, bytes));
  auto* block = static_cast<VudTableBlock*>(vudCalloc(instance, sizeof(VudTableBlock)));
  uint64_t arrayBytes = uint64_t{perBlock} * 4;
  uint32_t* a = perBlock ? static_cast<uint32_t*>(vudCalloc(instance, arrayBytes)) : nullptr;
  uint32_t* b = perBlock ? static_cast<uint32_t*>(vudCalloc(instance, arrayBytes)) : nullptr;
  if (raw == nullptr || block == nullptr || (perBlock != 0 && (a == nullptr || b == nullptr))) {
    vudFree(instance, raw);
    vudFree(instance, block);
    vudFree(instance, a);
    vudFree(instance, b);
    return kIoNoMemory;
  }
  block->a = a;
  block->b = b;
  if (wp_VudSeek(file, offset) != kIoOk) {
    vudFree(instance, raw);
    freeBlock(instance, block);
    return kIoSeekFailed;
  }
  if (wp_VudReadBytes(file, raw, static_cast<uint32_t>(bytes)) != kIoOk) {
    vudFree(instance, raw);
    freeBlock(instance, block);
    return kIoShortRead;
  }
  IoByteCursor cur(raw, bytes, file->swap != 0);
  cur.u16(block->number);
  for (uint32_t i = 0; i < perBlock; ++i) {
    if (kind.entryBytes == 5) {
      uint8_t flag = 0;
      cur.u8(flag);
      a[i] = flag;
    } else {
      cur.u32(a[i]);
    }
    cur.u32(b[i]);
  }
  cur.u32(block->nextOffset);
  vudFree(instance, raw);
  *out = block;
  return kIoOk;
}

uint32_t loadTableBlock(VudDoc* doc, const TableKind& kind, const VudTableHeader& header,
                        VudTableBlock** head, VudTableBlock** hint, uint64_t maxBlocks,
                        uint32_t index, VudTableBlock** out) {
  *out = nullptr;
  if (index > 0 && *head == nullptr) return kIoSequence;
  uint64_t wanted = uint64_t{index} + 1;
  VudTableBlock* last = nullptr;
  uint64_t cached = 0;
  // The cached numbers increase: a search may start at the block last found.
  VudTableBlock* start = *head;
  if (*hint != nullptr && (*hint)->number <= wanted) {
    start = *hint;
    cached = (*hint)->position;
  }
  for (VudTableBlock* b = start; b != nullptr; b = b->next) {
    if (b->number == wanted) {
      *hint = b;
      *out = b;
      return kIoOk;
    }
    last = b;
    ++cached;
  }
  uint32_t from = header.firstBlock;
  if (last != nullptr) {
    // The chain must reach the wanted block after the cached ones, in order.
    if (last->number > wanted) return kIoCorrupt;
    from = last->nextOffset;
    if (from == 0) return kIoCorrupt;
  }
  for (;;) {
    if (from == 0) return kIoCorrupt;
    if (cached >= maxBlocks) return kIoCorrupt;
    VudTableBlock* block = nullptr;
    uint32_t rc = readBlock(doc, kind, header.perBlock, from, &block);
    if (rc != kIoOk) return rc;
    if (last != nullptr && block->number <= last->number) {
      freeBlock(vudInstanceOf(doc), block);
      return kIoCorrupt;  // a chain whose block numbers do not increase
    }
    block->position = static_cast<uint32_t>(cached);
    if (last == nullptr) {
      *head = block;
    } else {
      last->next = block;
    }
    last = block;
    ++cached;
    if (block->number == wanted) {
      *hint = block;
      *out = block;
      return kIoOk;
    }
    if (block->number > wanted) return kIoCorrupt;
    from = block->nextOffset;
  }
}

}  // namespace

uint32_t wp_VudLoadPageTableBlock(VudDoc* doc, uint32_t index, VudTableBlock** block) {
  const VudTableHeader& h = doc->pageTable;
  // The table needs no more blocks than its pages fill.
  uint64_t maxBlocks = h.perBlock ? (uint64_t{h.count} + h.perBlock - 1) / h.perBlock : 1;
  return loadTableBlock(doc, kPageTable, h, &doc->pageBlocks, &doc->pageHint, maxBlocks, index,
                        block);
}

uint32_t wp_VudLoadObjectTableBlock(VudDoc* doc, uint32_t index, VudTableBlock** block) {
  const VudTableHeader& h = doc->objectTable;
  uint64_t blockBytes = 2 + 8 * uint64_t{h.perBlock} + 4;
  uint64_t maxBlocks = wp_VudFileLength(doc->file) / blockBytes;
  return loadTableBlock(doc, kObjectTable, h, &doc->objectBlocks, &doc->objectHint, maxBlocks,
                        index, block);
}

uint32_t wp_VudGetPageEntry(VudDoc* doc, uint32_t page, uint8_t* flag, uint32_t* ifdOffset) {
  *flag = 0;
  *ifdOffset = 0;
  if ((doc->flags & kVudDocLoaded) == 0) return kIoSequence;
  uint32_t perBlock = doc->pageTable.perBlock;
  if (perBlock == 0) return kIoInternal;
  VudTableBlock* block = nullptr;
  uint32_t rc = wp_VudLoadPageTableBlock(doc, page / perBlock, &block);
  if (rc != kIoOk) return rc;
  *flag = static_cast<uint8_t>(block->a[page % perBlock]);
  *ifdOffset = block->b[page % perBlock];
  return kIoOk;
}

uint32_t wp_VudGetObjectEntry(VudDoc* doc, int32_t id, uint32_t* offset, uint32_t* length) {
  *offset = 0;
  *length = 0;
  if (id < 0) return kIoCorrupt;  // ids come from strip headers: one past 2^31 names nothing
  VudTableBlock* block = nullptr;
  uint32_t rc;
  if (doc->objectTable.perBlock == 0) {
    rc = wp_VudLoadObjectTableBlock(doc, 0, &block);
    if (rc != kIoOk) return rc;
    // Entries per block of 0 leaves no entry to find (and no divisor).
    if (doc->objectTable.perBlock == 0) return kIoCorrupt;
  }
  uint32_t perBlock = doc->objectTable.perBlock;
  uint32_t u = static_cast<uint32_t>(id);
  rc = wp_VudLoadObjectTableBlock(doc, u / perBlock, &block);
  if (rc != kIoOk) return rc;
  *length = block->a[u % perBlock];
  *offset = block->b[u % perBlock];
  return kIoOk;
}

// ---- loading the container ----

namespace {

uint32_t readTableHeader(VudFile* file, uint32_t offset, VudTableHeader* h) {
  if (wp_VudSeek(file, offset) != kIoOk) return kIoSeekFailed;
  if (wp_VudReadU16(file, &h->count) != kIoOk || wp_VudReadU16(file, &h->perBlock) != kIoOk ||
      wp_VudReadU16(file, &h->reserved) != kIoOk || wp_VudReadU32(file, &h->firstBlock) != kIoOk) {
    return kIoShortRead;
  }
  return kIoOk;
}

}  // namespace

uint32_t wp_VudLoadDocument(VudDoc* doc) {
  VudFile* file = doc->file;
  VudInstance* instance = vudInstanceOf(doc);
  VudTableBlock* block = nullptr;
  uint32_t rc;
  doc->pageCount = 0;
  if (doc->pageTableOffset != 0) {
    rc = readTableHeader(file, doc->pageTableOffset, &doc->pageTable);
    if (rc != kIoOk) return rc;
    if (doc->pageTable.count != 0 && doc->pageTable.perBlock == 0) return kIoCorrupt;
    if (doc->pageTable.count != 0) {
      rc = wp_VudLoadPageTableBlock(doc, 0, &block);
      if (rc != kIoOk) return rc;
    }
    doc->pageCount = doc->pageTable.count;
  }
  if (doc->blobOffset != 0) {
    if (wp_VudSeek(file, doc->blobOffset) != kIoOk) return kIoSeekFailed;
    uint16_t length = 0;
    if (wp_VudReadU16(file, &length) != kIoOk) return kIoShortRead;
    vudFree(instance, doc->blob);
    doc->blob = nullptr;
    doc->blobLength = 0;
    if (length != 0) {
      if (wp_VudCheckRange(file, uint64_t{doc->blobOffset} + 2, length) != kIoOk) {
        return kIoShortRead;
      }
      auto* blob = static_cast<uint8_t*>(vudMalloc(instance, length));
      if (blob == nullptr) return kIoNoMemory;
      if (wp_VudSeek(file, uint64_t{doc->blobOffset} + 2) != kIoOk) {
        vudFree(instance, blob);
        return kIoSeekFailed;
      }
      if (wp_VudReadBytes(file, blob, length) != kIoOk) {
        vudFree(instance, blob);
        return kIoShortRead;
      }
      doc->blob = blob;
      doc->blobLength = length;
    }
  }
  doc->defaultPage = 0;
  if (doc->defaultPageOffset != 0) {
    if (wp_VudSeek(file, doc->defaultPageOffset) != kIoOk) return kIoSeekFailed;
    uint32_t page = 0;
    if (wp_VudReadU32(file, &page) != kIoOk) return kIoShortRead;
    doc->defaultPage = static_cast<int32_t>(page - 1);
  }
  if (doc->objectTableOffset != 0) {
    rc = readTableHeader(file, doc->objectTableOffset, &doc->objectTable);
    if (rc != kIoOk) return rc;
    rc = wp_VudLoadObjectTableBlock(doc, 0, &block);
    if (rc != kIoOk) return rc;
  }
  return kIoOk;
}

void wp_VudFreeTables(VudDoc* doc) {
  VudInstance* instance = vudInstanceOf(doc);
  for (VudTableBlock** head : {&doc->pageBlocks, &doc->objectBlocks}) {
    VudTableBlock* b = *head;
    while (b != nullptr) {
      VudTableBlock* next = b->next;
      freeBlock(instance, b);
      b = next;
    }
    *head = nullptr;
  }
  doc->pageHint = doc->objectHint = nullptr;
}
