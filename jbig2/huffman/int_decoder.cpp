// int_decoder.cpp: integer and symbol ID decoders over Huffman tables.
//
// Symbol dictionaries and text regions read their numeric fields through an IntDecoder and the
// symbol of each text-region instance through a SymbolIDDecoder.  Only the Huffman kind is
// provided: arithmetic-coded segments are refused before any decoder is made.
//
//   jb2NewIntDecoder, jb2DecodeInt, jb2FreeIntDecoder, jb2CeilLog2, jb2NewHuffSymbolIDDecoder,
//   jb2DecodeSymbolID, jb2FreeSymbolIDDecoder
//
// Notes
//   1. The lower, upper and OOB lines are found by position after the ordinary lines; a table
//      without an OOB line never yields OOB.
//   2. Values are RANGELOW plus or minus the range bits in 32-bit arithmetic (T.88 B.4); the
//      callers widen them to 64 bits before they use them as sizes or positions.

#include "jbig2/jb2.h"

int32_t jb2NewIntDecoder(uint8_t huffman, const HuffTable* table, JBitFile* bits, VekState* state,
                         IntDecoder** out) {
  *out = nullptr;
  if (huffman == 0) return kJb2NotProvided;
  auto* d = static_cast<IntDecoder*>(state->malloc(sizeof(IntDecoder)));
  if (d == nullptr) return vekReport(state, kJb2NoMemory);
  const uint32_t specials = table->hasLow + table->hasHigh + table->hasOOB;
  const uint32_t ordinary = table->lineCount >= specials ? table->lineCount - specials : 0;
  const HuffLine* next = table->lines + ordinary;
  *d = IntDecoder{0, table, nullptr, nullptr, nullptr, ordinary, bits, state};
  if (table->hasLow != 0) d->lowLine = next++;
  if (table->hasHigh != 0) d->highLine = next++;
  if (table->hasOOB != 0) d->oobLine = next;
  *out = d;
  return kJb2Ok;
}

int32_t jb2DecodeInt(IntDecoder* d, uint8_t* oob, int32_t* value) {
  *oob = 0;
  *value = 0;
  uint32_t index = 0;
  int32_t rc = jb2HuffDecode(d->table, d->bits, &index);
  if (rc != kJb2Ok) return rc;
  const HuffLine* line = d->table->lines + index;
  if (line == d->oobLine) {
    *oob = 1;
    return kJb2Ok;
  }
  uint32_t v = 0;
  const int32_t n = line == d->lowLine || line == d->highLine ? 32 : line->RANGELEN;
  if (n > 0 && (rc = jbfReadBits(d->bits, n, &v)) != kJb2Ok) return rc;
  const auto low = static_cast<uint32_t>(line->RANGELOW);
  *value = static_cast<int32_t>(line == d->lowLine ? low - v : low + v);
  return kJb2Ok;
}

void jb2FreeIntDecoder(IntDecoder* d) {
  if (d != nullptr) d->state->free(d);
}

int32_t jb2CeilLog2(int32_t n) {
  if (n <= 1) return 0;
  int32_t k = 0;
  while ((int64_t{1} << k) < n) ++k;
  return k;
}

int32_t jb2NewHuffSymbolIDDecoder(const Jb2Symbol* const* symbols, uint32_t count, JBitFile* bits,
                                  const uint8_t* lengths, VekState* state,
                                  SymbolIDDecoder** out) {
  *out = nullptr;
  auto* d = static_cast<SymbolIDDecoder*>(state->calloc(1, sizeof(SymbolIDDecoder)));
  if (d == nullptr) return vekReport(state, kJb2NoMemory);
  const uint64_t n = count ? count : 1;
  d->lines = static_cast<HuffLine*>(vekAlloc(state, n * sizeof(HuffLine)));
  d->order = static_cast<uint32_t*>(vekAlloc(state, n * sizeof(uint32_t)));
  d->symbols = symbols;
  d->count = count;
  d->bits = bits;
  d->state = state;
  if (d->lines == nullptr || d->order == nullptr) {
    jb2FreeSymbolIDDecoder(d);
    return vekReport(state, kJb2NoMemory);
  }
  for (uint32_t i = 0; i < count; ++i) d->lines[i] = HuffLine{0, 0, lengths[i], 0};
  const int32_t rc = jb2BuildHuffTable(&d->table, d->lines, count, d->order, state);
  if (rc != kJb2Ok) {
    jb2FreeSymbolIDDecoder(d);
    return rc;
  }
  *out = d;
  return kJb2Ok;
}

int32_t jb2DecodeSymbolID(SymbolIDDecoder* d, const Jb2Symbol** out) {
  uint32_t index = 0;
  const int32_t rc = jb2HuffDecode(&d->table, d->bits, &index);
  *out = rc == kJb2Ok ? d->symbols[index] : nullptr;
  return rc;
}

void jb2FreeSymbolIDDecoder(SymbolIDDecoder* d) {
  if (d == nullptr) return;
  if (d->lines != nullptr) d->state->free(d->lines);
  if (d->order != nullptr) d->state->free(d->order);
  d->state->free(d);
}
