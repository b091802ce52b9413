// token_strip.cpp: token strips: the symbol codes derived from the dictionaries' use counts,
// the decoding of a strip's symbol instances, the residual rectangle and the token stream's
// header parsers.
//
//   i_decodeTokenStrip, ip_decodeTokenStripRows, i_decodeTokenStripResidual,
//   i_parseTCStreamSignature, i_getTCNameLength, i_parseTCStreamNameHeader, i_parseTCHeader,
//   ip_getTCHeaderSize, ip_freeTokenCodes; private: Scratch, SymbolCodes, deriveCodes,
//   readSymbol, drawInstance, decodeInstances, CodeCache, codesOf, decodeStrip
//
// Notes
//   1. Codes are derived from the record's symbols (the encoder derives the same ones):
//      symbol order by dictionary, height, width and order of addition; code lengths by
//      Huffman's construction over the participants' use counts, nodes taken by (weight, key)
//      with a merged node before a leaf of the same weight and key; canonical codes with the
//      longest codes numerically smallest.  A single participant has the code 0.
//   2. Symbol codes are decoded by an index over the next 8 bits for codes of up to 8 bits and
//      by the canonical ranges for longer ones.
//   3. Positions are kept in 64 bits.  Every instance is clipped to the framed buffer, and by
//      ip_decodeTokenStripRows to the image pixels of the rows the caller gives, whatever the
//      coded positions say: a strip of a taller image draws only into its own rows, and a
//      target without a frame is never written outside its rows.
//   4. Scratch tables come from the library state's class-0 hooks and are freed on every
//      return.
//   5. An instance costs a few bits however large its symbol, so the pixels the instances of
//      a strip cover, each clipped as it is drawn, are bounded: more than kOverdraw times the
//      window they may be drawn into, plus kOverdrawAllowance, is a bad field (15).  Text
//      covers its strip about once.
//   6. The codes are kept in the record (derivedCodes) with the symbol generation they come
//      from, and derived again only when a dictionary decode or an unlink has changed the
//      symbols since: the strips of a page share them instead of sorting every symbol of the
//      record and building the Huffman tree again for each strip.

#include <algorithm>
#include <cstring>

#include "codecs/ccitt/ccitt.h"
#include "codecs/token/token.h"
#include "codecs/token/token_codes.h"
#include "imagelib/pixr.h"
#include "imagelib/wordio.h"

namespace {

using namespace tc;

constexpr uint32_t kMaxCodeLength = 31;
constexpr uint32_t kFastBits = 8;
constexpr uint64_t kOverdraw = 64;
constexpr uint64_t kOverdrawAllowance = uint64_t{1} << 24;

// A block of count items from the state's class-0 hooks, freed when the scope ends.
template <typename T>
struct Scratch {
  IPWState* state;
  T* p = nullptr;
  Scratch(IPWState* s, uint64_t count) : state(s) {
    if (s != nullptr && count <= 0xFFFFFFFFu / sizeof(T)) {
      p = static_cast<T*>(s->alloc0(count == 0 ? 1 : count * sizeof(T), 0, s->user0));
    }
  }
  ~Scratch() {
    if (p != nullptr) state->free0(p, 0, state->user0);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

struct HuffNode {
  uint64_t weight;
  int32_t key;
  int32_t parent;   // -1 for the root
  uint32_t merged;  // 0 for a leaf, else 1 + creation index
};

// Node a goes before node b.
bool before(const HuffNode& a, const HuffNode& b) {
  if (a.weight != b.weight) return a.weight < b.weight;
  if (a.key != b.key) return a.key < b.key;
  if ((a.merged != 0) != (b.merged != 0)) return a.merged != 0;
  return a.merged < b.merged;
}

// The derived codes of one call.
struct SymbolCodes {
  uint32_t count[kMaxCodeLength + 1] = {};
  uint32_t first[kMaxCodeLength + 1] = {};
  uint32_t offset[kMaxCodeLength + 1] = {};  // into byLength
  TCSymbol** byLength = nullptr;             // participants by length, then symbol order
  uint32_t fast[1 << kFastBits] = {};        // participant index + 1 in byLength, or 0
  uint32_t participants = 0;
  uint32_t maxLength = 0;
};

uint32_t deriveCodes(IPWState* state, TCCompressionInfo* info, SymbolCodes& codes,
                     Scratch<TCSymbol*>& ordered, Scratch<HuffNode>& nodes,
                     Scratch<int32_t>& heap) {
  const uint32_t n = info->symbolCount;
  if (n != 0 && (ordered.p == nullptr || nodes.p == nullptr || heap.p == nullptr)) {
    return kIpNoMemory;
  }
  uint32_t k = 0;
  for (TCSymbol* s = info->first; s != nullptr && k < n; s = s->nextAdded) ordered.p[k++] = s;
  std::stable_sort(ordered.p, ordered.p + k, [](const TCSymbol* a, const TCSymbol* b) {
    if (a->dictionaryId != b->dictionaryId) return a->dictionaryId < b->dictionaryId;
    if (a->height != b->height) return a->height < b->height;
    return a->width < b->width;
  });
  uint32_t m = 0;
  for (uint32_t i = 0; i < k; ++i) {
    TCSymbol* s = ordered.p[i];
    s->orderPosition = static_cast<int32_t>(i);
    s->codeLength = 0;
    s->code = 0;
    if (info->multiPage == 0 || s->useCount > 1) {
      nodes.p[m] = HuffNode{s->useCount, static_cast<int32_t>(i), -1, 0};
      ++m;
    }
  }
  codes.participants = m;
  // Leaf j of nodes stands for the j-th participant in symbol order.
  Scratch<TCSymbol*> leafSymbol(state, m);
  if (m != 0 && leafSymbol.p == nullptr) return kIpNoMemory;
  for (uint32_t i = 0, j = 0; i < k; ++i) {
    if (info->multiPage == 0 || ordered.p[i]->useCount > 1) leafSymbol.p[j++] = ordered.p[i];
  }
  if (m == 0) return kIpOk;
  if (m == 1) {
    leafSymbol.p[0]->codeLength = 1;
  } else {
    // A binary heap of node indexes by `before`.
    auto less = [&](int32_t a, int32_t b) { return before(nodes.p[b], nodes.p[a]); };
    uint32_t size = 0;
    for (uint32_t i = 0; i < m; ++i) heap.p[size++] = static_cast<int32_t>(i);
    std::make_heap(heap.p, heap.p + size, less);
    uint32_t total = m;
    while (size > 1) {
      std::pop_heap(heap.p, heap.p + size, less);
      const int32_t a = heap.p[--size];
      std::pop_heap(heap.p, heap.p + size, less);
      const int32_t b = heap.p[--size];
      nodes.p[total] = HuffNode{nodes.p[a].weight + nodes.p[b].weight,
                                std::min(nodes.p[a].key, nodes.p[b].key), -1, total - m + 1};
      nodes.p[a].parent = static_cast<int32_t>(total);
      nodes.p[b].parent = static_cast<int32_t>(total);
      heap.p[size++] = static_cast<int32_t>(total);
      std::push_heap(heap.p, heap.p + size, less);
      ++total;
    }
    // Depths: a node's parent was made after it, so one pass from the root down.
    Scratch<uint32_t> depth(state, total);
    if (depth.p == nullptr) return kIpNoMemory;
    depth.p[total - 1] = 0;
    for (int64_t i = static_cast<int64_t>(total) - 2; i >= 0; --i) {
      depth.p[i] = depth.p[nodes.p[i].parent] + 1;
    }
    for (uint32_t j = 0; j < m; ++j) {
      if (depth.p[j] > kMaxCodeLength) return kTCBadField;
      leafSymbol.p[j]->codeLength = depth.p[j];
    }
  }
  for (uint32_t j = 0; j < m; ++j) {
    ++codes.count[leafSymbol.p[j]->codeLength];
    codes.maxLength = std::max(codes.maxLength, leafSymbol.p[j]->codeLength);
  }
  codes.first[kMaxCodeLength] = 0;
  for (int32_t len = kMaxCodeLength - 1; len >= 1; --len) {
    codes.first[len] = (codes.first[len + 1] + codes.count[len + 1]) / 2;
  }
  uint32_t at = 0;
  for (uint32_t len = 1; len <= kMaxCodeLength; ++len) {
    codes.offset[len] = at;
    at += codes.count[len];
  }
  uint32_t next[kMaxCodeLength + 1];
  std::memcpy(next, codes.first, sizeof next);
  uint32_t fill[kMaxCodeLength + 1];
  std::memcpy(fill, codes.offset, sizeof fill);
  for (uint32_t j = 0; j < m; ++j) {
    TCSymbol* s = leafSymbol.p[j];
    const uint32_t len = s->codeLength;
    s->code = next[len]++;
    const uint32_t slot = fill[len]++;
    codes.byLength[slot] = s;
    if (len <= kFastBits) {
      const uint32_t spread = kFastBits - len;
      for (uint32_t x = 0; x < (1u << spread); ++x) codes.fast[(s->code << spread) | x] = slot + 1;
    }
  }
  // Code order: by code length, then code.
  info->firstInCode = m > 0 ? codes.byLength[0] : nullptr;
  for (uint32_t j = 0; j + 1 < m; ++j) codes.byLength[j]->nextInCode = codes.byLength[j + 1];
  if (m > 0) codes.byLength[m - 1]->nextInCode = nullptr;
  return kIpOk;
}

uint32_t readSymbol(TCBits& bits, const SymbolCodes& codes, TCSymbol** out) {
  const uint32_t e = codes.fast[bits.peek(kFastBits)];
  if (e != 0) {
    TCSymbol* s = codes.byLength[e - 1];
    if (!bits.skip(s->codeLength)) return kTCShort;
    *out = s;
    return kIpOk;
  }
  for (uint32_t len = kFastBits + 1; len <= codes.maxLength; ++len) {
    if (codes.count[len] == 0) continue;
    const uint32_t v = bits.peek(len);
    if (v >= codes.first[len] && v - codes.first[len] < codes.count[len]) {
      if (!bits.skip(len)) return kTCShort;
      *out = codes.byLength[codes.offset[len] + v - codes.first[len]];
      return kIpOk;
    }
  }
  return bits.has(codes.maxLength) ? kTCNoCode : kTCShort;
}

struct Target {
  uint8_t* base;
  int64_t framedWidth, framedHeight;
  uint32_t stride;
  int64_t clipLeft, clipRight;  // framed columns that may be written
  int64_t clipTop, clipBottom;  // framed rows that may be written
};

// ORs the symbol with its top-left image pixel at (x, y), clipped to the target (note 3); the
// pixels drawn are added to drawn and bounded by budget (note 5).
uint32_t drawInstance(IPWState* state, const Target& t, const TCSymbol* s, int64_t x, int64_t y,
                      uint64_t budget, uint64_t* drawn) {
  int64_t fx = x + 32, fy = y + 32, w = s->width, h = s->height, sx = 0, sy = 0;
  if (fx < t.clipLeft) {
    sx = t.clipLeft - fx;
    w -= sx;
    fx = t.clipLeft;
  }
  if (fy < t.clipTop) {
    sy = t.clipTop - fy;
    h -= sy;
    fy = t.clipTop;
  }
  if (fx + w > t.clipRight) w = t.clipRight - fx;
  if (fy + h > t.clipBottom) h = t.clipBottom - fy;
  if (w <= 0 || h <= 0) return kIpOk;
  if (s->bitmap == nullptr) return kTCBadField;
  *drawn += static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
  if (*drawn > budget) return kTCBadField;
  const int64_t srcWidth = int64_t{s->bytesPerRow} * 8;
  return i_rasterop(state, t.base, static_cast<int32_t>(t.framedWidth),
                    static_cast<int32_t>(t.clipBottom), 0, 0, static_cast<int32_t>(fx),
                    static_cast<int32_t>(fy), static_cast<int32_t>(w), static_cast<int32_t>(h), 1,
                    static_cast<int32_t>(t.stride), kRopOr | kRopNoClip, s->bitmap,
                    static_cast<int32_t>(srcWidth), s->height, static_cast<int32_t>(s->column + sx),
                    static_cast<int32_t>(sy), 0, 0, 1, static_cast<int32_t>(s->bytesPerRow));
}

uint32_t decodeInstances(IPWState* state, TCBits& bits, const SymbolCodes& codes, const Target& t) {
  uint64_t n = 0;
  uint32_t header = 0;
  uint32_t rc = tcReadInt(bits, &n);
  if (rc != kIpOk) return rc;
  if (!bits.take(13, &header)) return kTCShort;
  const uint32_t sOffset = header >> 9;
  const uint32_t sizeCode = (header >> 7) & 3;
  const uint32_t firstSTable = (header >> 5) & 3;
  const uint32_t deltaSTable = (header >> 3) & 3;
  const uint32_t deltaTTable = (header >> 1) & 3;
  const bool transposed = (header & 1) != 0;
  if (sizeCode == 2 || firstSTable > 1 || deltaSTable > 2 || deltaTTable > 2) return kTCBadField;
  const int64_t stripSize = sizeCode == 0 ? 1 : sizeCode == 1 ? 2 : 4;
  const uint32_t curtBits = sizeCode == 0 ? 0 : sizeCode == 1 ? 1 : 2;
  const int64_t width = t.framedWidth - 64, height = t.framedHeight - 64;
  const int64_t end = transposed ? width : height;
  int64_t stripT = -stripSize, firstS = 0;
  uint64_t instances = 0;
  const uint64_t window = static_cast<uint64_t>(std::max<int64_t>(t.clipRight - t.clipLeft, 0)) *
                          static_cast<uint64_t>(std::max<int64_t>(t.clipBottom - t.clipTop, 0));
  const uint64_t budget = kOverdraw * window + kOverdrawAllowance;
  uint64_t drawn = 0;
  for (;;) {
    int64_t dt = 0;
    rc = tcReadValue(bits, kTCDeltaTTables[deltaTTable], &dt);
    if (rc != kIpOk) return rc;
    stripT += dt * stripSize;
    if (stripT >= end) return instances == n ? kIpOk : kTCBadField;
    int64_t fs = 0;
    rc = tcReadValue(bits, kTCFirstSTables[firstSTable], &fs);
    if (rc != kIpOk) return rc;
    firstS += fs;
    int64_t curS = firstS;
    for (;;) {
      uint32_t curT = 0;
      if (!bits.take(curtBits, &curT)) return kTCShort;
      TCSymbol* s = nullptr;
      rc = readSymbol(bits, codes, &s);
      if (rc != kIpOk) return rc;
      int64_t x, y;
      if (!transposed) {
        x = curS < 0 ? 0 : curS;
        if (x + s->width > width) x = width - s->width;
        y = stripT + curT - s->height + 1;
        if (y < 0) y = 0;
      } else {
        y = curS < 0 ? 0 : curS;
        if (y + s->height > height) y = height - s->height;
        x = stripT + curT;
        if (x + s->width > width) x = width - s->width;
      }
      rc = drawInstance(state, t, s, x, y, budget, &drawn);
      if (rc != kIpOk) return rc;
      ++instances;
      if (bits.peek(2) == 0 && bits.has(2)) {
        bits.skip(2);
        break;
      }
      int64_t ds = 0;
      rc = tcReadValue(bits, kTCDeltaSTables[deltaSTable], &ds);
      if (rc != kIpOk) return rc;
      curS += (transposed ? s->height : s->width) + ds + sOffset;
    }
  }
}

// The codes of a record as the strips derived them (note 6): one block from the record's
// allocator, the participants by length behind the fields.
struct CodeCache {
  uint32_t generation;  // the record's symbolGeneration they were derived from
  uint32_t bytes;       // the block's size
  SymbolCodes codes;
};

// The record's codes, derived again when its symbols changed since they were kept.
uint32_t codesOf(IPWState* state, TCCompressionInfo* info, const SymbolCodes** out) {
  auto* cache = static_cast<CodeCache*>(info->derivedCodes);
  if (cache != nullptr && cache->generation == info->symbolGeneration) {
    *out = &cache->codes;
    return kIpOk;
  }
  ip_freeTokenCodes(state, info);
  const uint32_t n = info->symbolCount;
  const uint64_t bytes = sizeof(CodeCache) + uint64_t{n} * sizeof(TCSymbol*);
  if (bytes > 0xFFFFFFFFu) return kIpNoMemory;
  Scratch<TCSymbol*> ordered(state, n);
  Scratch<HuffNode> nodes(state, 2 * uint64_t{n});
  Scratch<int32_t> heap(state, n);
  cache =
      static_cast<CodeCache*>(info->alloc(info->allocUser, state, static_cast<uint32_t>(bytes), 1));
  if (cache == nullptr) return kIpNoMemory;
  cache->generation = info->symbolGeneration;
  cache->bytes = static_cast<uint32_t>(bytes);
  new (&cache->codes) SymbolCodes();
  cache->codes.byLength = reinterpret_cast<TCSymbol**>(cache + 1);
  const uint32_t rc = deriveCodes(state, info, cache->codes, ordered, nodes, heap);
  if (rc != kIpOk) {
    info->free(info->allocUser, state, cache, cache->bytes);
    return rc;
  }
  info->derivedCodes = cache;
  *out = &cache->codes;
  return kIpOk;
}

// Decodes the strip's instances into t with the record's codes.
uint32_t decodeStrip(IPWState* state, TCCompressionInfo* info, const uint8_t* src, uint32_t srcLen,
                     const Target& t) {
  if (state == nullptr) return kIpNoMemory;
  const SymbolCodes* codes = nullptr;
  const uint32_t rc = codesOf(state, info, &codes);
  if (rc != kIpOk) return rc;
  TCBits bits(src, srcLen);
  return decodeInstances(state, bits, *codes, t);
}

}  // namespace

void ip_freeTokenCodes(IPWState* state, TCCompressionInfo* info) {
  auto* cache = static_cast<CodeCache*>(info->derivedCodes);
  if (cache == nullptr) return;
  info->derivedCodes = nullptr;
  info->free(info->allocUser, state, cache, cache->bytes);
}

uint32_t ip_decodeTokenStripRows(IPWState* state, TCCompressionInfo* info, const uint8_t* src,
                                 uint32_t srcLen, uint8_t* dstBase, int32_t framedWidth,
                                 int32_t framedHeight, uint32_t stride, int32_t firstRow,
                                 int32_t rowCount) {
  if (info == nullptr || src == nullptr || dstBase == nullptr) return kIpBadParam;
  // Only image pixels are written: a row needs room for the image's words, not its frame's.
  if (framedWidth < 64 || framedHeight < 64 || uint64_t{stride} * 8 < uint64_t(framedWidth - 64)) {
    return kIpBadParam;
  }
  const int64_t top = std::max<int64_t>(firstRow, 32);
  const int64_t bottom = std::max(
      top, std::min<int64_t>(int64_t{firstRow} + std::max(rowCount, 0), framedHeight - 32));
  const Target t{dstBase, framedWidth, framedHeight, stride, 32, framedWidth - 32, top, bottom};
  return decodeStrip(state, info, src, srcLen, t);
}

uint32_t i_decodeTokenStrip(IPWState* state, TCCompressionInfo* info, const uint8_t* src,
                            uint32_t srcLen, uint8_t* dstBase, int32_t framedWidth,
                            int32_t framedHeight, uint32_t stride) {
  if (info == nullptr || src == nullptr || dstBase == nullptr) return kIpBadParam;
  if (framedWidth < 64 || framedHeight < 64 || uint64_t{stride} * 8 < uint64_t(framedWidth)) {
    return kIpBadParam;
  }
  const Target t{dstBase, framedWidth, framedHeight, stride, 0, framedWidth, 0, framedHeight};
  return decodeStrip(state, info, src, srcLen, t);
}

uint32_t i_decodeTokenStripResidual(IPWState* state, TCCompressionInfo* info, const uint8_t* src,
                                    uint32_t srcLen, uint32_t merge, uint8_t* dstBase,
                                    int32_t framedWidth, int32_t framedHeight, uint32_t stride,
                                    int32_t x, int32_t y, int32_t w, int32_t h) {
  if (info == nullptr || src == nullptr || dstBase == nullptr || w < 0 || h < 0 || x < 32 ||
      y < 32 || int64_t{x} + w > int64_t{framedWidth} - 32 ||
      int64_t{y} + h > int64_t{framedHeight} - 32) {
    return kIpBadParam;
  }
  if (w == 0 || h == 0) return kIpOk;
  if (srcLen == 0) return kIpOk;  // an uncompressed rectangle holds no bytes here
  // Two-dimensional T.6 rows against a white first reference row, shifted right by x.
  uint32_t size = 0;
  uint32_t rc = i_getCCITTDecStateSize(state, w + 64, &size);
  if (rc != kIpOk) return rc;
  Scratch<uint8_t> buffer(state, size);
  if (buffer.p == nullptr) return kIpNoMemory;
  auto* ds = reinterpret_cast<CCITTDecodeState*>(buffer.p);
  rc = i_initCCITTDecState(state, ds, w + 64, 1, 2, static_cast<int32_t>(size));
  if (rc == kIpOk) rc = i_startCCITTStream(state, ds);
  CCITTRowInput in{src, srcLen, 0, 1};
  for (int32_t r = 0; rc == kIpOk && r < h; ++r) {
    rc = i_decodeCCITTRow(state, ds, &in, 2, 0);
    if (rc == kIpOk) {
      rc = i_drawCCITTRow(state, ds, dstBase + int64_t{y + r} * stride, static_cast<uint32_t>(x),
                          merge);
    }
    if (rc == kIpOk) rc = i_nextCCITTRow(state, ds);
  }
  return rc;
}

uint32_t i_parseTCStreamSignature(IPWState*, uint32_t, const uint8_t* data, uint32_t length,
                                  uint32_t* version, uint32_t* consumed) {
  static constexpr uint8_t kSignature[5] = {0x54, 0x03, 0x6F, 0x8D, 0x50};
  if (data == nullptr || version == nullptr || consumed == nullptr) return kIpBadParam;
  if (length < 6) return kIpMoreInput;
  if (std::memcmp(data, kSignature, sizeof kSignature) != 0) return kIpDecodeError;
  *version = data[5];
  *consumed = 6;
  return kIpOk;
}

uint32_t i_getTCNameLength(IPWState*, uint32_t, const uint8_t* data, uint32_t length, uint32_t* n) {
  if (data == nullptr || n == nullptr) return kIpBadParam;
  const void* zero = std::memchr(data, 0, length);
  if (zero == nullptr) return kIpMoreInput;
  *n = static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - data);
  return kIpOk;
}

uint32_t i_parseTCStreamNameHeader(IPWState* state, const uint8_t* data, uint32_t length,
                                   char* name, uint32_t nameCapacity, uint16_t* a, uint16_t* b,
                                   uint32_t* c, uint32_t* consumed) {
  if (name == nullptr || a == nullptr || b == nullptr || c == nullptr || consumed == nullptr) {
    return kIpBadParam;
  }
  uint32_t n = 0;
  uint32_t rc = i_getTCNameLength(state, 0, data, length, &n);
  if (rc != kIpOk) return rc;
  if (n + 1 > nameCapacity || uint64_t{n} + 9 > length) return kIpMoreInput;
  std::memcpy(name, data, n + 1);
  const uint8_t* p = data + n + 1;
  *a = static_cast<uint16_t>(p[0] << 8 | p[1]);
  *b = static_cast<uint16_t>(p[2] << 8 | p[3]);
  *c = uint32_t{p[4]} << 24 | uint32_t{p[5]} << 16 | uint32_t{p[6]} << 8 | p[7];
  *consumed = n + 9;
  return kIpOk;
}

uint32_t i_parseTCHeader(IPWState*, const uint8_t* data, uint32_t length, uint16_t* v,
                         uint32_t* last, uint32_t* consumed) {
  if (data == nullptr || v == nullptr || last == nullptr || consumed == nullptr) {
    return kIpBadParam;
  }
  if (length < 12) return kIpMoreInput;
  for (int i = 0; i < 4; ++i) v[i] = static_cast<uint16_t>(data[2 * i] << 8 | data[2 * i + 1]);
  *last = uint32_t{data[8]} << 24 | uint32_t{data[9]} << 16 | uint32_t{data[10]} << 8 | data[11];
  *consumed = 12;
  return kIpOk;
}

uint32_t ip_getTCHeaderSize(IPWState*, uint32_t* size) {
  if (size == nullptr) return kIpBadParam;
  *size = 12;
  return kIpOk;
}
