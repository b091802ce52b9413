// symbol_dictionary.cpp: Huffman-coded symbol dictionary segments.
//
// A dictionary defines new symbols in height classes, each class's bitmaps arriving as one
// collective bitmap (uncompressed or MMR-coded), and exports a chosen subset of its input
// symbols (the exports of the dictionaries it refers to) and its new symbols.  Arithmetic
// coding, refinement and aggregation are not provided.
//
//   jb2DecodeSymDict, jb2FreeSymDictSegment, jb2DecodeHeightClasses, jb2ExtractSymbolBitmap,
//   jb2CopySymbols, jb2CopySymbolRecords, jb2NewSymbolBitmap, jb2RetainSymbolBitmap,
//   jb2ReleaseSymbolBitmap
//
// Notes
//   1. Counts are bounded before anything is made for them: every new symbol takes at least
//      one bit of the width code and every exported symbol is an input or a new symbol, so
//      SDNUMNEWSYMS above 8 times the bytes left and SDNUMEXSYMS above the symbols there are
//      are corrupt.  Heights, widths and the collective width are summed in 64 bits, a
//      negative width is corrupt, and a collective bitmap above kMaxBufferBytes is refused
//      (kJb2NoMemory) before it is allocated; an uncompressed one must lie in the bytes left.
//   2. An export run length is never negative; a run past the symbols is corrupt.
//      MMR codes a white line of any width in one bit, so an MMR-coded collective bitmap is also
//      held in proportion to its data: at most 1 MiB plus 1024 bytes (8192 pixels) per coded
//      byte, far beyond what text symbols need, so that a few coded bytes cannot make the
//      decoder fill and cut gigabytes.
//   3. Every exported symbol holds its bitmap: a bitmap carries a use count, an exported input
//      symbol takes one more use of its bitmap instead of a copy (a chain of dictionaries that
//      re-export their inputs costs no memory per link), and new ones are moved.
//   4. An exported symbol costs a record however few bits its export run takes, so the
//      records count toward the stream's budget (jb2TakeSymbolRecords) before any is made,
//      and the input symbols the walk goes over are bounded by it too.

#include <cstring>

#include "jbig2/jb2.h"
#include "jbig2/not_provided/not_provided.h"

namespace {

constexpr uint16_t kSdHuff = 1;
constexpr uint16_t kSdRefAgg = 2;
constexpr uint16_t kSdContextUsed = 0x100;
constexpr uint16_t kSdContextRetained = 0x200;
constexpr int32_t kTableCustom = 3;
// Symbol bitmaps carry a use count in front (shared by every dictionary that exports them).
constexpr uint64_t kBitmapHeader = 8;
// An MMR-coded collective bitmap may hold at most this many bytes beyond 1 MiB per coded byte.
constexpr uint64_t kMmrBitmapAllowance = uint64_t{1} << 20;
constexpr uint64_t kMmrBytesPerCodedByte = 1024;

void freeSymbols(VekState* state, Jb2Symbol* symbols, uint64_t n) {
  if (symbols == nullptr) return;
  for (uint64_t i = 0; i < n; ++i) jb2ReleaseSymbolBitmap(state, symbols[i].bitmap);
  state->free(symbols);
}

struct Decoders {
  IntDecoder* dh = nullptr;
  IntDecoder* dw = nullptr;
  IntDecoder* bmsize = nullptr;
  IntDecoder* exrun = nullptr;
  void release() {
    jb2FreeIntDecoder(dh);
    jb2FreeIntDecoder(dw);
    jb2FreeIntDecoder(bmsize);
    jb2FreeIntDecoder(exrun);
  }
};

// Reads one collective bitmap of a height class (the source is at its first byte).
int32_t readCollective(Jb2File* file, DataSource* source, int32_t bmsize, uint64_t totalWidth,
                       uint64_t height, uint32_t** out) {
  VekState* state = jb2FileState(file);
  int32_t rc = jb2CheckBitmapSize(state, totalWidth, height);
  if (rc != kJb2Ok) return rc;
  const uint64_t words = (totalWidth + 31) / 32;
  const uint64_t rowBytes = (totalWidth + 7) / 8;
  if (bmsize == 0 && rowBytes * height > dsLeft(source)) return vekReport(state, kJb2ShortRead);
  if (bmsize > 0 && static_cast<uint32_t>(bmsize) > dsLeft(source)) {
    return vekReport(state, kJb2ShortRead);
  }
  // An MMR-coded bitmap in proportion to its data (note 1).
  if (bmsize > 0 &&
      words * 4 * height >
          kMmrBitmapAllowance + uint64_t{static_cast<uint32_t>(bmsize)} * kMmrBytesPerCodedByte) {
    return vekReport(state, kJb2Corrupt, "collective bitmap out of proportion to its data");
  }
  uint32_t* bitmap = jb2NewSymbolBitmap(state, words * (height ? height : 1), true);
  if (bitmap == nullptr) return vekReport(state, kJb2NoMemory);
  if (bmsize == 0) {
    // A class of zero-width symbols holds no bytes, whatever its height: its rows are not
    // walked (a few bytes can give a class a height of billions).
    const uint8_t* p = source->data + source->pos;
    for (uint64_t y = 0; rowBytes != 0 && y < height; ++y) {
      uint32_t* row = bitmap + y * words;
      for (uint64_t b = 0; b < rowBytes; ++b) {
        row[b / 4] |= uint32_t{p[y * rowBytes + b]} << (24 - 8 * (b % 4));
      }
    }
    source->pos += static_cast<uint32_t>(rowBytes * height);
  } else {
    rc = jb2MMRDecodeBitmap(bitmap, static_cast<int32_t>(totalWidth), static_cast<int32_t>(height),
                            static_cast<int32_t>(words), 0, static_cast<int32_t>(totalWidth) - 1,
                            static_cast<int32_t>(height) - 1, file, source,
                            static_cast<uint32_t>(bmsize));
    if (rc != kJb2Ok) {
      jb2ReleaseSymbolBitmap(state, bitmap);
      return rc;
    }
  }
  *out = bitmap;
  return kJb2Ok;
}

// The four Huffman tables a dictionary decodes with.
struct SymDictTables {
  const HuffTable* dh = nullptr;
  const HuffTable* dw = nullptr;
  const HuffTable* bm = nullptr;
  const HuffTable* agg = nullptr;
};

// Picks the tables the flags select, custom ones from the referred table segments.
int32_t selectTables(VekState* state, uint16_t flags, const Jb2Segment* segment,
                     Jb2Segment** referred, SymDictTables* out) {
  const int32_t dhSel = (flags >> 2) & 3;
  const int32_t dwSel = (flags >> 4) & 3;
  const int32_t bmSel = (flags >> 6) & 1;
  const int32_t aggSel = (flags >> 7) & 1;
  // Custom tables in the order DH, DW, BMSIZE, AGGINST.
  const HuffTable* custom[4] = {};
  const int32_t customCount = (dhSel == kTableCustom) + (dwSel == kTableCustom) + bmSel + aggSel;
  const int32_t rc =
      jb2GetReferredTables(custom, customCount, referred, segment->referredCount, state);
  if (rc != kJb2Ok) return rc;
  int32_t next = 0;
  out->dh = dhSel == kTableCustom ? custom[next++] : jb2StandardTable(dhSel == 0 ? 4 : 5);
  out->dw = dwSel == kTableCustom ? custom[next++] : jb2StandardTable(dwSel == 0 ? 2 : 3);
  out->bm = bmSel != 0 ? custom[next++] : jb2StandardTable(1);
  out->agg = aggSel != 0 ? custom[next++] : jb2StandardTable(1);
  if (out->dw->hasOOB == 0 || out->dh->hasOOB != 0 || out->bm->hasOOB != 0 ||
      out->agg->hasOOB != 0) {
    return vekReport(state, kJb2Corrupt, "wrong OOB capabilities");
  }
  return kJb2Ok;
}

// Input symbols: the exports of the referred dictionaries, in order.
int32_t countInputSymbols(VekState* state, const Jb2Segment* segment, Jb2Segment** referred,
                          uint64_t* numInput) {
  for (int32_t i = 0; i < segment->referredCount; ++i) {
    const Jb2Segment* r = referred[i];
    if (r->type == kJb2SymbolDictionary) {
      *numInput += r->typeData.symDict.exportCount;
    } else if (r->type != kJb2Tables) {
      return vekReport(state, kJb2Corrupt, "bad referenced segment type");
    }
  }
  return kJb2Ok;
}

// Bounds the new and exported symbols before anything is made for them (notes 1 and 4).
int32_t checkSymbolCounts(Jb2File* file, const DataSource* source, uint32_t numExported,
                          uint32_t numNew, uint64_t numInput) {
  VekState* state = jb2FileState(file);
  if (uint64_t{numNew} > uint64_t{dsLeft(source)} * 8)
    return vekReport(state, kJb2Corrupt, "too many symbols");
  if (numExported > numInput + numNew)
    return vekReport(state, kJb2Corrupt, "too many symbols exported");
  // The export walk goes over the input symbols and the records are made (note 4).
  if (numInput > kJb2MaxSymbolRecords) return vekReport(state, kJb2NoMemory, "too many symbols");
  return jb2TakeSymbolRecords(file, numExported);
}

// Cuts a height class's collective bitmap into its symbols' own bitmaps, left to right.
int32_t cutCollective(VekState* state, const uint32_t* collective, int32_t collectiveWords,
                      Jb2Symbol* symbols, uint32_t count) {
  int64_t x = 0;
  for (uint32_t i = 0; i < count; ++i) {
    Jb2Symbol& s = symbols[i];
    const uint64_t words =
        uint64_t{static_cast<uint32_t>(s.wordsPerRow)} * uint64_t{static_cast<uint32_t>(s.height)};
    s.bitmap = jb2NewSymbolBitmap(state, words, false);
    if (s.bitmap == nullptr) return vekReport(state, kJb2NoMemory);
    if (s.width > 0) {
      jb2ExtractSymbolBitmap(collective, x, collectiveWords, s.height, s.bitmap, s.width);
    } else {
      s.bitmap[0] = 0;
    }
    x += s.width;
  }
  return kJb2Ok;
}

}  // namespace

// Decodes the height classes: each class's height, its symbols' widths and its collective
// bitmap, cut into the symbols (fresh[0 .. numNew)).
int32_t jb2DecodeHeightClasses(Jb2File* file, DataSource* source, JBitFile* bits, IntDecoder* dh,
                               IntDecoder* dw, IntDecoder* bmsizes, uint32_t numNew,
                               Jb2Symbol* fresh) {
  VekState* state = jb2FileState(file);
  int32_t rc = kJb2Ok;
  int64_t classHeight = 0;
  uint32_t decoded = 0;
  while (decoded < numNew) {
    uint8_t oob = 0;
    int32_t v = 0;
    if ((rc = jb2DecodeInt(dh, &oob, &v)) != kJb2Ok) return rc;
    classHeight += v;
    if (classHeight <= 0 || classHeight > INT32_MAX) {
      return vekReport(state, kJb2Corrupt, "bad height class height");
    }
    int64_t symWidth = 0;
    uint64_t totalWidth = 0;
    const uint32_t firstInClass = decoded;
    for (;;) {
      if ((rc = jb2DecodeInt(dw, &oob, &v)) != kJb2Ok) return rc;
      if (oob != 0) break;
      if (decoded == numNew) return vekReport(state, kJb2Corrupt, "too many symbols");
      symWidth += v;
      if (symWidth < 0 || symWidth > INT32_MAX - 64) {
        return vekReport(state, kJb2Corrupt, "bad symbol width");
      }
      totalWidth += static_cast<uint64_t>(symWidth);
      if (totalWidth > INT32_MAX - 64) return vekReport(state, kJb2Corrupt, "bad symbol width");
      Jb2Symbol& s = fresh[decoded++];
      s.width = static_cast<int32_t>(symWidth);
      s.height = static_cast<int32_t>(classHeight);
      s.wordsPerRow = (s.width + 31) / 32;
    }
    int32_t bmsize = 0;
    if ((rc = jb2DecodeInt(bmsizes, &oob, &bmsize)) != kJb2Ok) return rc;
    if (bmsize < 0) return vekReport(state, kJb2Corrupt, "bad BMSIZE");
    jbfSyncSource(bits);
    uint32_t* collective = nullptr;
    rc = readCollective(file, source, bmsize, totalWidth, static_cast<uint64_t>(classHeight),
                        &collective);
    jbfReset(bits);
    if (rc != kJb2Ok) return rc;
    const uint32_t inClass = decoded - firstInClass;
    const auto collectiveWords = static_cast<int32_t>((totalWidth + 31) / 32);
    if (inClass == 1) {
      // One symbol: it keeps the collective bitmap, whose rows are its own.
      fresh[firstInClass].bitmap = collective;
      fresh[firstInClass].wordsPerRow = collectiveWords;
      continue;
    }
    rc = cutCollective(state, collective, collectiveWords, fresh + firstInClass, inClass);
    jb2ReleaseSymbolBitmap(state, collective);
    if (rc != kJb2Ok) return rc;
  }
  return kJb2Ok;
}

namespace {

// The export flags: runs alternately skipping and exporting over the input symbols, then the
// new ones; an exported input symbol shares its bitmap, a new one is moved (note 3).
int32_t decodeExportFlags(VekState* state, IntDecoder* exrun, Jb2Segment** referred,
                          uint64_t numInput, Jb2Symbol* fresh, uint32_t numNew, Jb2Symbol* exported,
                          uint32_t numExported) {
  int32_t rc = kJb2Ok;
  uint64_t position = 0;  // over input then new symbols
  uint32_t count = 0;
  uint8_t flag = 0;
  int32_t refIndex = 0;   // the referred segment the walk is in
  uint64_t refStart = 0;  // position of its first exported symbol
  while (count < numExported) {
    uint8_t oob = 0;
    int32_t run = 0;
    if ((rc = jb2DecodeInt(exrun, &oob, &run)) != kJb2Ok) return rc;
    if (run < 0) return vekReport(state, kJb2Corrupt, "bad export run length");
    if (position + static_cast<uint64_t>(run) > numInput + numNew ||
        (flag != 0 && uint64_t{count} + static_cast<uint64_t>(run) > numExported)) {
      return vekReport(state, kJb2Corrupt, "too many symbols exported");
    }
    if (flag == 0) {
      position += static_cast<uint64_t>(run);
      flag = 1;
      continue;
    }
    for (uint64_t k = 0; k < static_cast<uint64_t>(run); ++k, ++position) {
      Jb2Symbol& out = exported[count++];
      if (position < numInput) {
        while (referred[refIndex]->type != kJb2SymbolDictionary ||
               position >= refStart + referred[refIndex]->typeData.symDict.exportCount) {
          if (referred[refIndex]->type == kJb2SymbolDictionary) {
            refStart += referred[refIndex]->typeData.symDict.exportCount;
          }
          ++refIndex;
        }
        const Jb2Symbol& in = referred[refIndex]->typeData.symDict.exported[position - refStart];
        if ((rc = jb2CopySymbols(&out, &in, 1, state)) != kJb2Ok) return rc;
      } else {
        Jb2Symbol& s = fresh[position - numInput];
        jb2CopySymbolRecords(&out, &s, 1);
        s.bitmap = nullptr;  // the bitmap is the exported record's now
      }
    }
    flag ^= 1;
  }
  return kJb2Ok;
}

}  // namespace

void jb2ExtractSymbolBitmap(const uint32_t* collective, int64_t x, int32_t collectiveWords,
                            int32_t height, uint32_t* out, int32_t width) {
  const int32_t words = (width + 31) / 32;
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* row = collective + static_cast<size_t>(y) * collectiveWords;
    uint32_t* o = out + static_cast<size_t>(y) * words;
    for (int32_t w = 0; w < words; ++w) {
      const int64_t at = x + int64_t{w} * 32;
      const int64_t sw = at >> 5;
      const uint32_t sh = static_cast<uint32_t>(at & 31);
      uint32_t v = row[sw] << sh;
      if (sh != 0 && sw + 1 < collectiveWords) v |= row[sw + 1] >> (32 - sh);
      o[w] = v;
    }
    if (width % 32 != 0) o[words - 1] &= ~0u << (32 - width % 32);
  }
}

int32_t jb2CopySymbols(Jb2Symbol* dst, const Jb2Symbol* src, int32_t n, VekState*) {
  for (int32_t i = 0; i < n; ++i) {
    dst[i] = src[i];
    jb2RetainSymbolBitmap(dst[i].bitmap);
  }
  return kJb2Ok;
}

void jb2CopySymbolRecords(Jb2Symbol* dst, const Jb2Symbol* src, int32_t n) {
  for (int32_t i = 0; i < n; ++i) dst[i] = src[i];
}

uint32_t* jb2NewSymbolBitmap(VekState* state, uint64_t words, bool zeroed) {
  const uint64_t bytes = (words ? words : 1) * 4 + kBitmapHeader;
  auto* block =
      static_cast<uint8_t*>(zeroed ? vekAllocZeroed(state, bytes) : vekAlloc(state, bytes));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<uint64_t*>(block) = 1;
  return reinterpret_cast<uint32_t*>(block + kBitmapHeader);
}

void jb2RetainSymbolBitmap(uint32_t* bitmap) {
  if (bitmap != nullptr)
    ++*reinterpret_cast<uint64_t*>(reinterpret_cast<uint8_t*>(bitmap) - kBitmapHeader);
}

void jb2ReleaseSymbolBitmap(VekState* state, uint32_t* bitmap) {
  if (bitmap == nullptr) return;
  uint8_t* block = reinterpret_cast<uint8_t*>(bitmap) - kBitmapHeader;
  if (--*reinterpret_cast<uint64_t*>(block) == 0) state->free(block);
}

int32_t jb2DecodeSymDict(Jb2File* file, DataSource* source, Jb2Segment* segment,
                         Jb2Segment** referred) {
  VekState* state = jb2FileState(file);
  Jb2SymDict& dict = segment->typeData.symDict;
  dict = Jb2SymDict{};
  uint16_t flags = 0;
  int32_t rc = dsGetU16(source, &flags);
  if (rc != kJb2Ok) return rc;
  if ((flags & kSdHuff) == 0) return kJb2NotProvided;  // arithmetic coding
  const int32_t dhSel = (flags >> 2) & 3;
  const int32_t dwSel = (flags >> 4) & 3;
  if (dhSel == 2) return vekReport(state, kJb2Corrupt, "bad SDHUFFDH selection");
  if (dwSel == 2) return vekReport(state, kJb2Corrupt, "bad SDHUFFDW selection");
  if ((flags & (kSdContextUsed | kSdContextRetained)) != 0) {
    return vekReport(state, kJb2Corrupt, "context used or retained in Huffman symbol dictionary");
  }
  if ((flags & kSdRefAgg) != 0) {
    uint8_t refinementAT[5] = {};  // refinement is not provided: answers kJb2NotProvided
    uint32_t consumed = 0;
    return jb2DecodeRABParams(file, source, refinementAT, &consumed);
  }
  uint32_t numExported = 0, numNew = 0;
  if ((rc = dsGetU32(source, &numExported)) != kJb2Ok) return rc;
  if ((rc = dsGetU32(source, &numNew)) != kJb2Ok) return rc;
  SymDictTables tables;
  if ((rc = selectTables(state, flags, segment, referred, &tables)) != kJb2Ok) return rc;
  uint64_t numInput = 0;
  if ((rc = countInputSymbols(state, segment, referred, &numInput)) != kJb2Ok) return rc;
  if ((rc = checkSymbolCounts(file, source, numExported, numNew, numInput)) != kJb2Ok) return rc;
  auto* fresh = static_cast<Jb2Symbol*>(
      vekAllocZeroed(state, uint64_t{numNew ? numNew : 1} * sizeof(Jb2Symbol)));
  if (fresh == nullptr) return vekReport(state, kJb2NoMemory);
  JBitFile* bits = nullptr;
  Decoders dec;
  Jb2Symbol* exported = nullptr;
  auto fail = [&](int32_t code) {
    if (bits != nullptr) jbfCloseSource(bits);
    dec.release();
    freeSymbols(state, fresh, numNew);
    freeSymbols(state, exported, numExported);
    dict = Jb2SymDict{};
    return code;
  };
  if ((rc = jbfNewFromSource(source, &bits)) != kJb2Ok) {
    bits = nullptr;
    return fail(rc);
  }
  if ((rc = jb2NewIntDecoder(1, tables.dh, bits, nullptr, nullptr, state, &dec.dh)) != kJb2Ok ||
      (rc = jb2NewIntDecoder(1, tables.dw, bits, nullptr, nullptr, state, &dec.dw)) != kJb2Ok ||
      (rc = jb2NewIntDecoder(1, tables.bm, bits, nullptr, nullptr, state, &dec.bmsize)) != kJb2Ok) {
    return fail(rc);
  }
  rc = jb2DecodeHeightClasses(file, source, bits, dec.dh, dec.dw, dec.bmsize, numNew, fresh);
  if (rc != kJb2Ok) return fail(rc);
  // Export flags over the input symbols, then the new ones.
  exported = static_cast<Jb2Symbol*>(
      vekAllocZeroed(state, uint64_t{numExported ? numExported : 1} * sizeof(Jb2Symbol)));
  if (exported == nullptr) return fail(vekReport(state, kJb2NoMemory));
  if ((rc = jb2NewIntDecoder(1, jb2StandardTable(1), bits, nullptr, nullptr, state, &dec.exrun)) !=
      kJb2Ok) {
    return fail(rc);
  }
  rc =
      decodeExportFlags(state, dec.exrun, referred, numInput, fresh, numNew, exported, numExported);
  if (rc != kJb2Ok) return fail(rc);
  jbfCloseSource(bits);
  bits = nullptr;
  dec.release();
  dec = Decoders{};
  freeSymbols(state, fresh, numNew);
  dict.exportCount = numExported;
  dict.exported = exported;
  return kJb2Ok;
}

void jb2FreeSymDictSegment(Jb2Segment* segment, VekState* state) {
  Jb2SymDict& dict = segment->typeData.symDict;
  freeSymbols(state, dict.exported, dict.exportCount);
  if (dict.genericContexts != nullptr) state->free(dict.genericContexts);
  if (dict.refinementContexts != nullptr) state->free(dict.refinementContexts);
  dict = Jb2SymDict{};
}
