// token_dictionary.cpp: the token dictionary record and the decoding of dictionary blocks.
//
//   i_createTCCompressionInfo, i_destroyTCCompressionInfo, i_decodeTokenDictionary,
//   i_buildTCSymbolTable, i_freeTCSymbolTable, i_unlinkTCSymbol, i_getTCSymbolSize;
//   private: ensurePools, addSymbol, linkSizeClass, dropClass, readBitmap, readRawBitmap,
//   readMmrBitmap, decodeClass
//
// Notes
//   1. Sizes read from a block are kept in 64 bits and checked against the bytes the block has
//      left before anything is allocated: an uncompressed bitmap must be there whole (else 7);
//      an MMR bitmap's byte count must be there (else 7), each of its rows takes at least one
//      bit and it may expand at most kMmrExpansion times beyond kMmrAllowance bytes (else 15).
//      A collective bitmap is never wider than a CCITT row can be.
//   2. A height class that fails (its symbol list, its byte count or its bitmap) is dropped
//      whole: its symbols go back to the pool, so no symbol is left without a bitmap.  The
//      classes decoded before it stay in the record.
//   3. Collective bitmaps are the only blocks of the ring registered without a fix-up
//      function; the destroy operation frees exactly those, each once.
//   4. The MMR decoder's state is allocated once per call through the library state's class-0
//      hooks, grown when a wider class needs more, and freed on every return.
//   5. A symbol takes as little as two bits of a block (a width delta and a use count of one
//      bit each) but a whole pool item, so a record holds at most kMaxSymbols symbols, all
//      its dictionaries together: a block past that fails with kIpNoMemory (its class dropped)
//      instead of turning each byte of zeros into half a kilobyte of symbols.

#include <cstring>

#include "codecs/ccitt/ccitt.h"
#include "codecs/not_provided/not_provided.h"
#include "codecs/token/token.h"
#include "codecs/token/token_codes.h"
#include "imagelib/wordio.h"
#include "platform/limits.h"

namespace {

using namespace tc;

constexpr uint32_t kRunItemsPerChunk = 256;
constexpr uint32_t kSymbolItemsPerChunk = 128;
constexpr uint64_t kMmrExpansion = 1024;
constexpr uint64_t kMmrAllowance = uint64_t{1} << 20;
constexpr uint64_t kMaxBitmapWidth = 0x0fffff00 - 64;  // the widest CCITT row
// The most symbols a record holds (note 5): far beyond the dictionaries of a document.
constexpr uint32_t kMaxSymbols = uint32_t{1} << 20;

// Pool items of the encoder-side run records: only their size matters to the decoders.
struct TCRun {
  TCRun* next;
  int32_t start, end;
};
struct TCGroupRun {
  TCGroupRun* next;
  TCRun* runs;
  int32_t row, count;
};

uint32_t ensurePools(IPWState* state, TCCompressionInfo* info) {
  struct Pool {
    TCPoolChunk** pool;
    uint32_t itemSize, perChunk;
    TCFixupFn fixUp;
  } pools[] = {{&info->runPool, sizeof(TCRun), kRunItemsPerChunk, ip_fixupScanLinePtrs},
               {&info->groupRunPool, sizeof(TCGroupRun), kRunItemsPerChunk, ip_fixupTCGroupRunPtrs},
               {&info->symbolPool, sizeof(TCSymbol), kSymbolItemsPerChunk, ip_fixupTCSymbolPtrs}};
  for (const Pool& p : pools) {
    if (*p.pool != nullptr) continue;
    const uint32_t rc = ip_addPoolChunk(state, p.pool, p.itemSize, p.perChunk, 1, &info->header,
                                        p.fixUp, info->alloc, info->free, info->allocUser);
    if (rc != kIpOk) return rc;
  }
  return kIpOk;
}

bool isLarge(const TCSymbol* s) {
  return s->width >= kTCSizeClassSide || s->height >= kTCSizeClassSide;
}

// Links a symbol into its size class (at the front) or the large-symbol list (before the
// symbols of its size, after the smaller ones).
void linkSizeClass(TCCompressionInfo* info, TCSymbol* s) {
  TCSymbol** head = &info->large;
  TCSymbol* before = nullptr;  // the symbol s follows, NULL at the front
  if (!isLarge(s)) {
    head = &info->sizeClasses->heads[s->width * kTCSizeClassSide + s->height];
  } else {
    // A dictionary's symbols come by height, then width, so the search starts at the symbol
    // linked last whenever the new one is not smaller (that one is the first of its size).
    auto smaller = [](const TCSymbol* a, const TCSymbol* b) {
      return a->height != b->height ? a->height < b->height : a->width < b->width;
    };
    TCSymbol* hint = info->largeHint;
    TCSymbol* at = info->large;
    if (hint != nullptr && !smaller(s, hint)) {
      before = hint->prev;
      at = hint;
    }
    while (at != nullptr && smaller(at, s)) {
      before = at;
      at = at->next;
    }
    info->largeHint = s;
    if (before != nullptr) head = &before->next;
  }
  s->next = *head;
  s->prev = before;
  if (*head != nullptr) (*head)->prev = s;
  *head = s;
}

void unlinkSizeClass(TCCompressionInfo* info, TCSymbol* s) {
  if (info->largeHint == s) info->largeHint = nullptr;
  if (s->next != nullptr) s->next->prev = s->prev;
  if (s->prev != nullptr) {
    s->prev->next = s->next;
  } else if (!isLarge(s)) {
    info->sizeClasses->heads[s->width * kTCSizeClassSide + s->height] = s->next;
  } else {
    info->large = s->next;
  }
}

uint32_t addSymbol(IPWState* state, TCCompressionInfo* info, int32_t width, int32_t height,
                   TCSymbol** out) {
  if (info->symbolCount >= kMaxSymbols) return kIpNoMemory;
  void* item = nullptr;
  const uint32_t rc = ip_allocPoolItem(state, info->symbolPool, &item);
  if (rc != kIpOk) return rc;
  auto* s = static_cast<TCSymbol*>(item);
  std::memset(s, 0, sizeof *s);
  s->width = width;
  s->height = height;
  s->window[0] = 1 - width;
  s->window[1] = 1 - height;
  s->window[2] = width - 1;
  s->window[3] = height - 1;
  s->useCount = 1;
  s->orderPosition = -1;
  s->dictionaryId = info->currentDictionary;
  s->serial = info->nextSerial++;
  s->prevAdded = info->last;
  if (info->last != nullptr) {
    info->last->nextAdded = s;
  } else {
    info->first = s;
  }
  info->last = s;
  linkSizeClass(info, s);
  ++info->symbolCount;
  *out = s;
  return kIpOk;
}

// Takes the symbols added from `from` on (the last ones) out of the record (note 2).
void dropClass(IPWState* state, TCCompressionInfo* info, TCSymbol* from) {
  while (from != nullptr && info->last != nullptr) {
    TCSymbol* s = info->last;
    i_unlinkTCSymbol(state, info, s);
    if (s == from) break;
  }
}

struct MmrScratch {
  IPWState* state = nullptr;
  void* buffer = nullptr;
  uint32_t size = 0;
  ~MmrScratch() {
    if (buffer != nullptr) state->free0(buffer, 0, state->user0);
  }
};

// Uncompressed rows of (tw + 7) / 8 bytes, packed into words with the pad bits cleared.
void readRawBitmap(TCBits& bits, const uint8_t* data, uint64_t tw, uint64_t h, uint8_t* rows,
                   uint64_t stride) {
  const uint64_t rowBytes = (tw + 7) / 8;
  const uint8_t* src = data + bits.bytePosition();
  for (uint64_t y = 0; y < h; ++y) {
    uint8_t* row = rows + y * stride;
    const uint8_t* in = src + y * rowBytes;
    for (uint64_t k = 0; k < stride / 4; ++k) {
      uint32_t w = 0;
      for (uint64_t j = 0; j < 4; ++j) {
        const uint64_t b = 4 * k + j;
        w = w << 8 | (b < rowBytes ? in[b] : 0u);
      }
      const uint64_t firstPixel = 32 * k;
      if (firstPixel + 32 > tw) w &= tw > firstPixel ? ~0u << (32 - (tw - firstPixel)) : 0u;
      store32(row + 4 * k, w);
    }
  }
  bits.skip(h * rowBytes * 8);
}

uint32_t readMmrBitmap(IPWState* state, MmrScratch& scratch, const uint8_t* data, uint64_t tw,
                       uint64_t h, uint32_t bmSize, uint8_t* rows, uint32_t stride) {
  const int32_t framedWidth = static_cast<int32_t>(tw + 64);
  uint32_t size = 0;
  uint32_t rc = i_getCCITTDecStateSize(state, framedWidth, &size);
  if (rc != kIpOk) return rc;
  if (scratch.size < size) {
    if (scratch.buffer != nullptr) state->free0(scratch.buffer, 0, state->user0);
    scratch.size = 0;
    scratch.buffer = state->alloc0(size, 0, state->user0);
    if (scratch.buffer == nullptr) return kIpNoMemory;
    scratch.size = size;
  }
  auto* ds = static_cast<CCITTDecodeState*>(scratch.buffer);
  rc = i_initCCITTDecState(state, ds, framedWidth, 0, 2, static_cast<int32_t>(scratch.size));
  if (rc != kIpOk) return rc;
  // Buffer row 32 is the bitmap's first row, its pixels 4 bytes into the row's start.
  uint8_t* base = rows - 32 * int64_t{stride} - 4;
  uint32_t done = 0, usedUp = 0, percent = 0, consumed = 0;
  rc = i_decodeMMRStrip(state, ds, base, 32, static_cast<uint32_t>(h), stride, 0, data, bmSize, 0,
                        0, 1, &done, &usedUp, &percent, &consumed);
  if (rc != kIpOk) return rc;
  if (done != 1 || consumed != bmSize) return kTCNoCode;
  return kIpOk;
}

// One height class: its symbol list, BMSIZE and the collective bitmap.
uint32_t decodeClass(IPWState* state, TCCompressionInfo* info, TCBits& bits, const uint8_t* data,
                     uint32_t length, uint64_t height, const TCTable& useTable,
                     MmrScratch& scratch) {
  TCSymbol* firstOfClass = nullptr;
  uint64_t width = 0, total = 0;
  uint32_t rc = kIpOk;
  for (;;) {
    if (bits.peek(kTCEndMarkBits) == kTCEndMark && bits.has(kTCEndMarkBits)) {
      bits.skip(kTCEndMarkBits);
      break;
    }
    int64_t w = 0, uses = 0;
    rc = tcReadValue(bits, kTCDeltaTable, &w);
    if (rc == kIpOk) rc = tcReadValue(bits, useTable, &uses);
    if (rc != kIpOk) break;
    width += static_cast<uint64_t>(w);
    if (width > kMaxBitmapWidth || total + width > kMaxBitmapWidth) {
      rc = kTCBadField;
      break;
    }
    TCSymbol* s = nullptr;
    rc = addSymbol(state, info, static_cast<int32_t>(width), static_cast<int32_t>(height), &s);
    if (rc != kIpOk) break;
    if (firstOfClass == nullptr) firstOfClass = s;
    s->useCount = uses <= 0 ? 1 : uses > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(uses);
    s->column = static_cast<int32_t>(total);
    total += width;
  }
  uint64_t bmSize = 0;
  if (rc == kIpOk) rc = tcReadInt(bits, &bmSize);
  uint8_t* block = nullptr;
  uint64_t blockSize = 0;
  const uint64_t stride = (total + 31) / 32 * 4;
  if (rc == kIpOk) {
    bits.alignToByte();
    const uint64_t left = bits.bitsLeft() / 8;
    const uint64_t bytes = stride * height;
    if (bmSize == 0) {
      if (height * ((total + 7) / 8) > left) rc = kTCShort;
    } else if (bmSize > left) {
      rc = kTCShort;
    } else if (height > 8 * bmSize || bytes > kMmrExpansion * bmSize + kMmrAllowance) {
      rc = kTCBadField;
    }
    blockSize = bytes + sizeof(TCBlockHeader);
    if (rc == kIpOk && blockSize > kMaxTokenBlockBytes) rc = kTCBadField;
  }
  if (rc == kIpOk) {
    block = static_cast<uint8_t*>(
        info->alloc(info->allocUser, state, static_cast<uint32_t>(blockSize), 1));
    if (block == nullptr) rc = kIpNoMemory;
  }
  if (rc == kIpOk) {
    std::memset(block, 0, blockSize);
    ip_registerBlock(state, reinterpret_cast<TCBlockHeader*>(block),
                     static_cast<uint32_t>(blockSize), &info->header, nullptr);
    uint8_t* rows = block + sizeof(TCBlockHeader);
    if (bmSize == 0) {
      readRawBitmap(bits, data, total, height, rows, stride);
    } else {
      const uint64_t at = bits.bytePosition();
      rc = readMmrBitmap(state, scratch, data + at, total, height, static_cast<uint32_t>(bmSize),
                         rows, static_cast<uint32_t>(stride));
      bits.skip(bmSize * 8);
    }
    if (rc != kIpOk) {
      ip_unregisterBlock(state, reinterpret_cast<TCBlockHeader*>(block));
      info->free(info->allocUser, state, block, static_cast<uint32_t>(blockSize));
    } else {
      for (TCSymbol* s = firstOfClass; s != nullptr; s = s->nextAdded) {
        s->bitmap = rows;
        s->bytesPerRow = static_cast<uint32_t>(stride);
      }
    }
  }
  if (rc != kIpOk) dropClass(state, info, firstOfClass);
  (void)length;
  return rc;
}

}  // namespace

uint32_t i_createTCCompressionInfo(IPWState* state, TCCompressionInfo** info, TCAllocFn alloc,
                                   TCFreeFn free, void* allocUser) {
  if (info == nullptr || alloc == nullptr || free == nullptr) return kIpBadParam;
  *info = nullptr;
  auto* record =
      static_cast<TCCompressionInfo*>(alloc(allocUser, state, sizeof(TCCompressionInfo), 1));
  if (record == nullptr) return kIpNoMemory;
  auto* classes = static_cast<TCSizeClasses*>(alloc(allocUser, state, sizeof(TCSizeClasses), 1));
  if (classes == nullptr) {
    free(allocUser, state, record, sizeof(TCCompressionInfo));
    return kIpNoMemory;
  }
  std::memset(record, 0, sizeof *record);
  std::memset(classes, 0, sizeof *classes);
  ip_registerBlock(state, &record->header, sizeof(TCCompressionInfo), nullptr,
                   ip_fixupTCCompressionInfoPtrs);
  ip_registerBlock(state, &classes->header, sizeof(TCSizeClasses), &record->header,
                   ip_fixupSymbolArrayPtrs);
  record->sizeClasses = classes;
  record->alloc = alloc;
  record->free = free;
  record->allocUser = allocUser;
  record->multiPage = 1;
  *info = record;
  return kIpOk;
}

uint32_t i_destroyTCCompressionInfo(IPWState* state, TCCompressionInfo* info) {
  if (info == nullptr) return kIpBadParam;
  // The collective bitmaps (note 3), then everything else by its own pointer.
  for (TCBlockHeader* b = info->header.next; b != &info->header;) {
    TCBlockHeader* next = b->next;
    if (b->fixUp == nullptr) {
      ip_unregisterBlock(state, b);
      info->free(info->allocUser, state, b, b->size);
    }
    b = next;
  }
  ip_clearBlockRing(state, &info->header);
  ip_freeTokenCodes(state, info);
  ip_freePool(state, &info->runPool);
  ip_freePool(state, &info->groupRunPool);
  ip_freePool(state, &info->symbolPool);
  i_freeTCSymbolTable(state, info);
  info->free(info->allocUser, state, info->sizeClasses, sizeof(TCSizeClasses));
  for (void* a : info->encoderArrays) {
    if (a != nullptr) info->free(info->allocUser, state, a, 0);
  }
  if (info->bitmapBlock != nullptr)
    info->free(info->allocUser, state, info->bitmapBlock, info->bitmapBlockSize);
  info->free(info->allocUser, state, info, sizeof(TCCompressionInfo));
  return kIpOk;
}

uint32_t i_decodeTokenDictionary(IPWState* state, TCCompressionInfo* info, const uint8_t* data,
                                 uint32_t length, uint32_t dictionaryId, uint32_t mode) {
  if (info == nullptr || data == nullptr) return kIpBadParam;
  if (mode == 0) return kIpNotImplemented;
  ++info->symbolGeneration;
  info->flags |= kTCFlagDecoded;
  if (info->bitmapBlock != nullptr) return kIpNotImplemented;
  i_freeTCSymbolTable(state, info);
  uint32_t rc = ensurePools(state, info);
  if (rc != kIpOk) return rc;
  info->currentDictionary = dictionaryId;
  if (dictionaryId > info->highestDictionary) info->highestDictionary = dictionaryId;

  TCBits bits(data, length);
  uint64_t unused = 0;
  uint32_t multi = 0;
  rc = tcReadInt(bits, &unused);
  if (rc != kIpOk) return rc;
  if (!bits.take(1, &multi)) return kTCShort;
  if (multi == 0) info->multiPage = 0;
  const TCTable& useTable = multi != 0 ? kTCMultiPageUseTable : kTCSinglePageUseTable;
  MmrScratch scratch;
  scratch.state = state;
  uint64_t height = 0;
  for (;;) {
    if (bits.peek(kTCEndMarkBits) == kTCEndMark && bits.has(kTCEndMarkBits)) return kIpOk;
    int64_t d = 0;
    rc = tcReadValue(bits, kTCDeltaTable, &d);
    if (rc != kIpOk) return rc;
    height += static_cast<uint64_t>(d) + 1;
    // Each row of a class takes at least one bit of the block.
    if (height > uint64_t{length} * 8) return kTCBadField;
    rc = decodeClass(state, info, bits, data, length, height, useTable, scratch);
    if (rc != kIpOk) return rc;
  }
}

uint32_t i_buildTCSymbolTable(IPWState* state, TCCompressionInfo* info) {
  if (info == nullptr) return kIpBadParam;
  i_freeTCSymbolTable(state, info);
  const uint64_t bytes = sizeof(TCSymbolTable) + uint64_t{info->symbolCount} * sizeof(TCSymbol*);
  if (bytes > 0xFFFFFFFFu) return kIpNoMemory;
  auto* t = static_cast<TCSymbolTable*>(
      info->alloc(info->allocUser, state, static_cast<uint32_t>(bytes), 1));
  if (t == nullptr) return kIpNoMemory;
  ip_registerBlock(state, &t->header, static_cast<uint32_t>(bytes), &info->header,
                   ip_fixupTCSymbolTablePtrs);
  t->count = 0;
  for (TCSymbol* s = info->first; s != nullptr && t->count < info->symbolCount; s = s->nextAdded) {
    t->symbols[t->count++] = s;
  }
  info->symbolTable = t;
  return kIpOk;
}

uint32_t i_freeTCSymbolTable(IPWState* state, TCCompressionInfo* info) {
  if (info == nullptr) return kIpBadParam;
  TCSymbolTable* t = info->symbolTable;
  if (t == nullptr) return kIpOk;
  ip_unregisterBlock(state, &t->header);
  info->free(info->allocUser, state, t, t->header.size);
  info->symbolTable = nullptr;
  return kIpOk;
}

uint32_t i_unlinkTCSymbol(IPWState* state, TCCompressionInfo* info, TCSymbol* s) {
  if (info == nullptr || s == nullptr) return kIpBadParam;
  ++info->symbolGeneration;
  unlinkSizeClass(info, s);
  if (s->prevAdded != nullptr) {
    s->prevAdded->nextAdded = s->nextAdded;
  } else {
    info->first = s->nextAdded;
  }
  if (s->nextAdded != nullptr) {
    s->nextAdded->prevAdded = s->prevAdded;
  } else {
    info->last = s->prevAdded;
  }
  --info->symbolCount;
  void* item = s;
  return ip_freePoolItem(state, info->symbolPool, &item);
}

uint32_t i_getTCSymbolSize(IPWState*, const uint8_t*, int32_t, int32_t, int32_t depth, int32_t,
                           uint32_t* size) {
  if (size != nullptr) *size = 0;
  if (depth != 1) return kIpBadDepth;
  return kIpNotImplemented;  // counting black pixels is not provided
}
