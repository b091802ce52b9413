// text_region.cpp: Huffman-coded text region segments, decoded into positioned symbols.
//
// A text region places the exported symbols of the dictionaries it refers to, strip by strip
// (T.88 6.4): the decode handler reads the region's parameters, the symbol ID table and every
// instance into a list that the segment keeps; text_region_draw.cpp draws the list.
// Arithmetic coding and refinement are not provided.
//
//   jb2DecodeSymReg, jb2FreeSymRegSegment, jb2FreeSymbolInstances, jb2DecodeSymbolIDTable,
//   jb2DecodeSymbolInstances
//
// Notes
//   1. SBNUMINSTANCES is bounded by the bits left (every instance takes at least one bit of
//      the S codes) before its list is allocated; every position is computed in 64 bits.
//   2. Each strip places at least its first instance, so the strip loop ends after at most
//      SBNUMINSTANCES strips; a strip ends at its DS OOB.
//   3. The symbol list costs a record per symbol of the referred dictionaries, counted toward
//      the stream's budget (jb2TakeSymbolRecords) before it is made.

#include "jbig2/jb2.h"
#include "jbig2/not_provided/not_provided.h"

namespace {

constexpr uint16_t kSbHuff = 1;
constexpr uint16_t kSbRefine = 2;
constexpr uint16_t kSbRTemplate = 0x8000;
constexpr int32_t kTableCustom = 3;
constexpr int32_t kRunCodes = 35;
constexpr int32_t kRefTopLeft = 1, kRefBottomRight = 2, kRefTopRight = 3, kRefBottomLeft = 0;

struct TableChoice {
  int32_t shift;
  int32_t standard[3];  // tables for selections 0 to 2; 0: refused
  const char* refusal;
};
// FS, DS, DT, RDW, RDH, RDX, RDY of the Huffman flags; RSIZE is bit 14.
constexpr TableChoice kChoices[7] = {{0, {6, 7, 0}, "bad SBHUFFFS selection"},
                                     {2, {8, 9, 10}, nullptr},
                                     {4, {11, 12, 13}, nullptr},
                                     {6, {14, 15, 0}, "bad SBHUFFRDW selection"},
                                     {8, {14, 15, 0}, "bad SBHUFFRDH selection"},
                                     {10, {14, 15, 0}, "bad SBHUFFRDX selection"},
                                     {12, {14, 15, 0}, "bad SBHUFFRDY selection"}};

struct Decoders {
  IntDecoder* fs = nullptr;
  IntDecoder* ds = nullptr;
  IntDecoder* dt = nullptr;
  SymbolIDDecoder* id = nullptr;
  void release() {
    jb2FreeIntDecoder(fs);
    jb2FreeIntDecoder(ds);
    jb2FreeIntDecoder(dt);
    jb2FreeSymbolIDDecoder(id);
  }
};

}  // namespace

// The symbol ID table (T.88 7.4.3.1.7): run-code lengths, then one code length per symbol.
int32_t jb2DecodeSymbolIDTable(VekState* state, JBitFile* bits, const Jb2Symbol* const* symbols,
                               uint32_t count, SymbolIDDecoder** out) {
  HuffLine runLines[kRunCodes];
  for (int32_t i = 0; i < kRunCodes; ++i) {
    uint32_t len = 0;
    const int32_t rc = jbfReadBits(bits, 4, &len);
    if (rc != kJb2Ok) return rc;
    runLines[i] = HuffLine{0, i, static_cast<uint8_t>(len), 0};
  }
  HuffTable runTable{};
  int32_t rc = jb2AssignHuffCodes(&runTable, runLines, kRunCodes, state);
  if (rc == kJb2Ok) rc = jb2BuildHuffLookup(&runTable, state);
  if (rc != kJb2Ok) return rc;
  auto* lengths = static_cast<uint8_t*>(vekAlloc(state, count ? count : 1));
  if (lengths == nullptr) {
    jb2FreeHuffLookup(&runTable, state);
    return vekReport(state, kJb2NoMemory);
  }
  uint32_t have = 0;
  uint8_t prev = 0;
  while (have < count) {
    uint32_t code = 0;
    if ((rc = jb2HuffDecode(&runTable, bits, &code)) != kJb2Ok) break;
    uint32_t repeat = 1;
    uint8_t len = 0;
    uint32_t v = 0;
    if (code < 32) {
      len = prev = static_cast<uint8_t>(code);
    } else if (code == 32) {
      if ((rc = jbfReadBits(bits, 2, &v)) != kJb2Ok) break;
      repeat = v + 3;
      len = prev;
    } else if (code == 33) {
      if ((rc = jbfReadBits(bits, 3, &v)) != kJb2Ok) break;
      repeat = v + 3;
      prev = 0;
    } else {
      if ((rc = jbfReadBits(bits, 7, &v)) != kJb2Ok) break;
      repeat = v + 11;
      prev = 0;
    }
    if (have + repeat > count) {
      rc = vekReport(state, kJb2Corrupt, "too many runcodes");
      break;
    }
    for (uint32_t k = 0; k < repeat; ++k) lengths[have++] = len;
  }
  jb2FreeHuffLookup(&runTable, state);
  if (rc == kJb2Ok) rc = jb2NewHuffSymbolIDDecoder(symbols, count, bits, lengths, state, out);
  state->free(lengths);
  if (rc == kJb2Ok) jbfAlignByte(bits);
  return rc;
}

namespace {

// Picks the eight tables the Huffman flags select (FS, DS, DT, RDW, RDH, RDX, RDY, RSIZE),
// custom ones from the referred table segments; only DS has an OOB.
int32_t selectTables(VekState* state, uint16_t huff, const Jb2Segment* segment,
                     Jb2Segment** referred, const HuffTable** tables) {
  int32_t customCount = (huff >> 14) & 1;
  for (const TableChoice& c : kChoices) {
    const int32_t sel = (huff >> c.shift) & 3;
    if (sel == kTableCustom) {
      ++customCount;
    } else if (c.standard[sel] == 0) {
      return vekReport(state, kJb2Corrupt, c.refusal);
    }
  }
  const HuffTable* custom[8] = {};
  const int32_t rc =
      jb2GetReferredTables(custom, customCount, referred, segment->referredCount, state);
  if (rc != kJb2Ok) return rc;
  int32_t next = 0;
  for (int32_t i = 0; i < 7; ++i) {
    const int32_t sel = (huff >> kChoices[i].shift) & 3;
    tables[i] = sel == kTableCustom ? custom[next++] : jb2StandardTable(kChoices[i].standard[sel]);
  }
  tables[7] = ((huff >> 14) & 1) != 0 ? custom[next++] : jb2StandardTable(1);
  for (int32_t i = 0; i < 8; ++i) {
    if ((tables[i]->hasOOB != 0) != (i == 1)) {
      return vekReport(state, kJb2Corrupt, "wrong OOB capabilities");
    }
  }
  return kJb2Ok;
}

// The symbols of the referred dictionaries, in order (note 3).
int32_t listSymbols(Jb2File* file, const Jb2Segment* segment, Jb2Segment** referred,
                    const Jb2Symbol*** out, uint64_t* numSymbols) {
  VekState* state = jb2FileState(file);
  for (int32_t i = 0; i < segment->referredCount; ++i) {
    const uint8_t t = referred[i]->type;
    if (t == kJb2SymbolDictionary) {
      *numSymbols += referred[i]->typeData.symDict.exportCount;
    } else if (t != kJb2Tables) {
      return vekReport(state, kJb2Corrupt, "bad referenced segment type");
    }
  }
  const int32_t rc = jb2TakeSymbolRecords(file, *numSymbols);
  if (rc != kJb2Ok) return rc;
  auto** symbols = static_cast<const Jb2Symbol**>(
      vekAlloc(state, (*numSymbols ? *numSymbols : 1) * sizeof(Jb2Symbol*)));
  if (symbols == nullptr) return vekReport(state, kJb2NoMemory);
  uint64_t k = 0;
  for (int32_t i = 0; i < segment->referredCount; ++i) {
    if (referred[i]->type != kJb2SymbolDictionary) continue;
    const Jb2SymDict& d = referred[i]->typeData.symDict;
    for (uint32_t e = 0; e < d.exportCount; ++e) symbols[k++] = &d.exported[e];
  }
  *out = symbols;
  return kJb2Ok;
}

// Opens the bit reader over the coded data, reads the symbol ID table and makes the FS, DS and
// DT decoders; *bits stays null when the reader cannot be opened.
int32_t openDecoders(VekState* state, DataSource* source, const Jb2Symbol* const* symbols,
                     uint32_t numSymbols, const HuffTable* const* tables, JBitFile** bits,
                     Decoders* dec) {
  int32_t rc = jbfNewFromSource(source, bits);
  if (rc != kJb2Ok) {
    *bits = nullptr;
    return rc;
  }
  if ((rc = jb2DecodeSymbolIDTable(state, *bits, symbols, numSymbols, &dec->id)) != kJb2Ok ||
      (rc = jb2NewIntDecoder(1, tables[0], *bits, nullptr, nullptr, state, &dec->fs)) != kJb2Ok ||
      (rc = jb2NewIntDecoder(1, tables[1], *bits, nullptr, nullptr, state, &dec->ds)) != kJb2Ok ||
      (rc = jb2NewIntDecoder(1, tables[2], *bits, nullptr, nullptr, state, &dec->dt)) != kJb2Ok) {
    return rc;
  }
  return kJb2Ok;
}

}  // namespace

void jb2FreeSymbolInstances(Jb2SymbolInstance* list, uint32_t count, VekState* state) {
  if (list == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    if (list[i].refined != nullptr) {
      jb2ReleaseSymbolBitmap(state, list[i].refined->bitmap);
      state->free(list[i].refined);
    }
  }
  state->free(list);
}

int32_t jb2DecodeSymbolInstances(Jb2File* file, JBitFile* bits, bool transposed, int32_t refCorner,
                                 int32_t logStrips, int32_t dsOffset, SymbolIDDecoder* ids,
                                 IntDecoder* fs, IntDecoder* ds, IntDecoder* dt,
                                 uint32_t numInstances, Jb2SymbolInstance* list) {
  VekState* state = jb2FileState(file);
  int32_t rc = kJb2Ok;
  const int64_t strips = int64_t{1} << logStrips;
  uint8_t oob = 0;
  int32_t v = 0;
  if ((rc = jb2DecodeInt(dt, &oob, &v)) != kJb2Ok) return rc;
  if (oob != 0) return vekReport(state, kJb2Corrupt, "bad OOB");
  int64_t stripT = -int64_t{v} * strips;
  int64_t firstS = 0;
  uint32_t n = 0;
  while (n < numInstances) {
    if ((rc = jb2DecodeInt(dt, &oob, &v)) != kJb2Ok) return rc;
    if (oob != 0) return vekReport(state, kJb2Corrupt, "bad OOB");
    stripT += int64_t{v} * strips;
    int64_t curS = 0;
    for (bool first = true;; first = false) {
      if (first) {
        if ((rc = jb2DecodeInt(fs, &oob, &v)) != kJb2Ok) return rc;
        if (oob != 0) return vekReport(state, kJb2Corrupt, "bad OOB");
        firstS += v;
        curS = firstS;
      } else {
        if ((rc = jb2DecodeInt(ds, &oob, &v)) != kJb2Ok) return rc;
        if (oob != 0) break;
        if (n == numInstances) return vekReport(state, kJb2Corrupt, "too many symbol instances");
        curS += int64_t{v} + dsOffset;
      }
      uint32_t curT = 0;
      if (logStrips != 0 && (rc = jbfReadBits(bits, logStrips, &curT)) != kJb2Ok) return rc;
      const int64_t ti = stripT + curT;
      const Jb2Symbol* symbol = nullptr;
      if ((rc = jb2DecodeSymbolID(ids, &symbol)) != kJb2Ok) return rc;
      if (symbol == nullptr || symbol->bitmap == nullptr) {
        return vekReport(state, kJb2Corrupt, "bad symbol ID");
      }
      const int64_t wi = symbol->width, hi = symbol->height;
      if (!transposed && (refCorner == kRefTopRight || refCorner == kRefBottomRight))
        curS += wi - 1;
      if (transposed && (refCorner == kRefBottomLeft || refCorner == kRefBottomRight))
        curS += hi - 1;
      const int64_t si = curS;
      const bool right = refCorner == kRefTopRight || refCorner == kRefBottomRight;
      const bool bottom = refCorner == kRefBottomLeft || refCorner == kRefBottomRight;
      Jb2SymbolInstance& inst = list[n++];
      if (!transposed) {
        inst.x = right ? si - wi + 1 : si;
        inst.y = bottom ? ti - hi + 1 : ti;
      } else {
        inst.x = right ? ti - wi + 1 : ti;
        inst.y = bottom ? si - hi + 1 : si;
      }
      inst.symbol = symbol;
      inst.refined = nullptr;
      if (!transposed && (refCorner == kRefTopLeft || refCorner == kRefBottomLeft))
        curS = si + wi - 1;
      if (transposed && (refCorner == kRefTopLeft || refCorner == kRefTopRight)) curS = si + hi - 1;
    }
  }
  return kJb2Ok;
}

int32_t jb2DecodeSymReg(Jb2File* file, DataSource* source, Jb2Segment* segment,
                        Jb2Segment** referred) {
  VekState* state = jb2FileState(file);
  Jb2TextRegion& region = segment->typeData.textRegion;
  region = Jb2TextRegion{};
  int32_t rc = jb2ReadRegionInfo(file, source, &segment->regionInfo);
  if (rc != kJb2Ok) return rc;
  uint16_t flags = 0;
  if ((rc = dsGetU16(source, &flags)) != kJb2Ok) return rc;
  const bool refine = (flags & kSbRefine) != 0;
  if (!refine && (flags & kSbRTemplate) != 0) {
    return vekReport(state, kJb2Corrupt, "bad template flag for non-refining symbol region");
  }
  if ((flags & kSbHuff) == 0) return kJb2NotProvided;  // arithmetic coding
  const int32_t logStrips = (flags >> 2) & 3;
  const int32_t refCorner = (flags >> 4) & 3;
  const bool transposed = ((flags >> 6) & 1) != 0;
  const auto combOp = static_cast<uint8_t>((flags >> 7) & 3);
  const auto defPixel = static_cast<uint8_t>((flags >> 9) & 1);
  int32_t dsOffset = (flags >> 10) & 0x1F;
  if (dsOffset >= 16) dsOffset -= 32;
  uint16_t huff = 0;
  if ((rc = dsGetU16(source, &huff)) != kJb2Ok) return rc;
  const HuffTable* tables[8] = {};
  if ((rc = selectTables(state, huff, segment, referred, tables)) != kJb2Ok) return rc;
  if (refine) {
    uint8_t refinementAT[5] = {};  // refinement is not provided: answers kJb2NotProvided
    uint32_t consumed = 0;
    return jb2DecodeRABParams(file, source, refinementAT, &consumed);
  }
  uint32_t numInstances = 0;
  if ((rc = dsGetU32(source, &numInstances)) != kJb2Ok) return rc;
  if (uint64_t{numInstances} > uint64_t{dsLeft(source)} * 8) {
    return vekReport(state, kJb2Corrupt, "too many symbol instances");
  }
  uint64_t numSymbols = 0;
  const Jb2Symbol** symbols = nullptr;
  if ((rc = listSymbols(file, segment, referred, &symbols, &numSymbols)) != kJb2Ok) return rc;
  auto* list = static_cast<Jb2SymbolInstance*>(
      vekAllocZeroed(state, uint64_t{numInstances ? numInstances : 1} * sizeof(Jb2SymbolInstance)));
  JBitFile* bits = nullptr;
  Decoders dec;
  auto finish = [&](int32_t code) {
    if (bits != nullptr) jbfCloseSource(bits);
    dec.release();
    state->free(symbols);
    if (code != kJb2Ok) jb2FreeSymbolInstances(list, numInstances, state);
    return code;
  };
  if (list == nullptr) return finish(vekReport(state, kJb2NoMemory));
  rc = openDecoders(state, source, symbols, static_cast<uint32_t>(numSymbols), tables, &bits, &dec);
  if (rc != kJb2Ok) return finish(rc);
  rc = jb2DecodeSymbolInstances(file, bits, transposed, refCorner, logStrips, dsOffset, dec.id,
                                dec.fs, dec.ds, dec.dt, numInstances, list);
  if (rc != kJb2Ok) return finish(rc);
  region.instanceCount = numInstances;
  region.instances = list;
  region.SBCOMBOP = combOp;
  region.SBDEFPIXEL = defPixel;
  return finish(kJb2Ok);
}

void jb2FreeSymRegSegment(Jb2Segment* segment, VekState* state) {
  Jb2TextRegion& region = segment->typeData.textRegion;
  jb2FreeSymbolInstances(region.instances, region.instanceCount, state);
  region = Jb2TextRegion{};
}
