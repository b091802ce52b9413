// int_decoder.cpp: integer and symbol ID decoders, Huffman and arithmetic.
//
// Symbol dictionaries and text regions read their numeric fields through an IntDecoder and the
// symbol of each text-region instance through a SymbolIDDecoder.  Each comes in a Huffman kind
// (over a table and the bit reader) and an arithmetic kind (over the MQ decoder, T.88 A.2 and
// A.3).  Only the Huffman kind decodes real data: the MQ decoder is not provided and answers 6
// to every decision, so arithmetic-coded segments are refused before any decoder is made.
//
//   jb2NewIntDecoder, jb2NewHuffIntDecoder, jb2NewArithIntDecoder, jb2DecodeInt,
//   jb2FreeIntDecoder, jb2CeilLog2, jb2NewHuffSymbolIDDecoder, jb2NewArithSymbolIDDecoder,
//   jb2DecodeSymbolID, jb2FreeSymbolIDDecoder
//
// Notes
//   1. The lower, upper and OOB lines are found by position after the ordinary lines; a table
//      without an OOB line never yields OOB.
//   2. Values are RANGELOW plus or minus the range bits in 32-bit arithmetic (T.88 B.4); the
//      callers widen them to 64 bits before they use them as sizes or positions.
//   3. The arithmetic kinds take the MQ decoder's answer as the decision and OR it into their
//      context index and value, as T.88's 0 and 1 would be; over the decoder of this library
//      (6 each time) an integer decodes as -4434 without OOB and a symbol ID of more than one
//      symbol names none.  Context indices stay inside their arrays for any answer: the
//      integer index is cut to 9 bits, and the symbol ID index before its last decision is
//      below 2^(SBSYMCODELEN + 1).

#include <cstring>

#include "jbig2/jb2.h"
#include "jbig2/not_provided/not_provided.h"

int32_t jb2NewIntDecoder(uint8_t huffman, const HuffTable* table, JBitFile* bits, MqDecoder* mq,
                         uint8_t* contexts, VekState* state, IntDecoder** out) {
  if (huffman != 0) return jb2NewHuffIntDecoder(table, bits, state, out);
  if (contexts == nullptr) {
    *out = nullptr;
    return vekReport(state, kJb2BadParam);
  }
  std::memset(contexts, 0, kJb2IntContexts);
  return jb2NewArithIntDecoder(mq, contexts, state, out);
}

int32_t jb2NewHuffIntDecoder(const HuffTable* table, JBitFile* bits, VekState* state,
                             IntDecoder** out) {
  *out = nullptr;
  auto* d = static_cast<IntDecoder*>(state->malloc(sizeof(IntDecoder)));
  if (d == nullptr) return vekReport(state, kJb2NoMemory);
  const uint32_t specials = table->hasLow + table->hasHigh + table->hasOOB;
  const uint32_t ordinary = table->lineCount >= specials ? table->lineCount - specials : 0;
  const HuffLine* next = table->lines + ordinary;
  *d = IntDecoder{kJb2HuffmanKind, table, nullptr, nullptr, nullptr,
                  ordinary,        bits,  nullptr, nullptr, state};
  if (table->hasLow != 0) d->lowLine = next++;
  if (table->hasHigh != 0) d->highLine = next++;
  if (table->hasOOB != 0) d->oobLine = next;
  *out = d;
  return kJb2Ok;
}

int32_t jb2NewArithIntDecoder(MqDecoder* mq, uint8_t* contexts, VekState* state, IntDecoder** out) {
  *out = nullptr;
  auto* d = static_cast<IntDecoder*>(state->malloc(sizeof(IntDecoder)));
  if (d == nullptr) return vekReport(state, kJb2NoMemory);
  *d = IntDecoder{kJb2ArithKind, nullptr, nullptr,  nullptr, nullptr, 0,
                  nullptr,       mq,      contexts, state};
  *out = d;
  return kJb2Ok;
}

namespace {

// One decision in context prev, traced; prev moves on (T.88 A.2: 9 bits once past 256).
uint32_t arithBit(IntDecoder* d, uint32_t* prev) {
  const auto bit = static_cast<uint32_t>(VekEncode_mqdDecode(d->mq, d->contexts + *prev));
  vekTrace(d->state, "%d", static_cast<int>(bit));
  *prev = *prev < 256 ? (*prev << 1) | bit : (((*prev << 1) | bit) & 511) | 256;
  return bit;
}

// T.88 A.2 (IAx): sign, prefix, value bits.
void arithInt(IntDecoder* d, uint8_t* oob, int32_t* value) {
  struct Range {
    int32_t bits;
    uint32_t offset;
  };
  constexpr Range kRanges[6] = {{2, 0}, {4, 4}, {6, 20}, {8, 84}, {12, 340}, {32, 4436}};
  uint32_t prev = 1;
  const uint32_t sign = arithBit(d, &prev);
  int32_t r = 0;
  while (r < 5 && arithBit(d, &prev) != 0) ++r;
  uint32_t v = 0;
  for (int32_t i = 0; i < kRanges[r].bits; ++i) v = (v << 1) | arithBit(d, &prev);
  v += kRanges[r].offset;
  if (sign != 0 && v == 0) {
    *oob = 1;
    return;
  }
  *value = static_cast<int32_t>(sign != 0 ? 0u - v : v);
}

}  // namespace

int32_t jb2DecodeInt(IntDecoder* d, uint8_t* oob, int32_t* value) {
  *oob = 0;
  *value = 0;
  if (d->kind == kJb2ArithKind) {
    arithInt(d, oob, value);
    return kJb2Ok;
  }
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
                                  const uint8_t* lengths, VekState* state, SymbolIDDecoder** out) {
  *out = nullptr;
  auto* d = static_cast<SymbolIDDecoder*>(state->calloc(1, sizeof(SymbolIDDecoder)));
  if (d == nullptr) return vekReport(state, kJb2NoMemory);
  const uint64_t n = count ? count : 1;
  d->lines = static_cast<HuffLine*>(vekAlloc(state, n * sizeof(HuffLine)));
  d->kind = kJb2HuffmanKind;
  d->symbols = symbols;
  d->count = count;
  d->bits = bits;
  d->state = state;
  if (d->lines == nullptr) {
    jb2FreeSymbolIDDecoder(d);
    return vekReport(state, kJb2NoMemory);
  }
  for (uint32_t i = 0; i < count; ++i) d->lines[i] = HuffLine{0, 0, lengths[i], 0};
  int32_t rc = jb2AssignHuffCodes(&d->table, d->lines, count, state);
  if (rc == kJb2Ok) rc = jb2BuildHuffLookup(&d->table, state);
  if (rc != kJb2Ok) {
    jb2FreeSymbolIDDecoder(d);
    return rc;
  }
  *out = d;
  return kJb2Ok;
}

int32_t jb2NewArithSymbolIDDecoder(const Jb2Symbol* const* symbols, uint32_t count, MqDecoder* mq,
                                   VekState* state, SymbolIDDecoder** out) {
  *out = nullptr;
  auto* d = static_cast<SymbolIDDecoder*>(state->calloc(1, sizeof(SymbolIDDecoder)));
  if (d == nullptr) return vekReport(state, kJb2NoMemory);
  d->kind = kJb2ArithKind;
  d->state = state;
  d->count = count;
  d->mq = mq;
  d->codeLength = jb2CeilLog2(static_cast<int32_t>(count > 0x7FFFFFFF ? 0x7FFFFFFF : count));
  d->symbolCopy = static_cast<const Jb2Symbol**>(
      vekAlloc(state, uint64_t{count ? count : 1} * sizeof(Jb2Symbol*)));
  d->contexts = static_cast<uint8_t*>(vekAllocZeroed(state, uint64_t{2} << d->codeLength));
  if (d->symbolCopy == nullptr || d->contexts == nullptr) {
    jb2FreeSymbolIDDecoder(d);
    return vekReport(state, kJb2NoMemory);
  }
  for (uint32_t i = 0; i < count; ++i) d->symbolCopy[i] = symbols[i];
  d->symbols = d->symbolCopy;
  *out = d;
  return kJb2Ok;
}

int32_t jb2DecodeSymbolID(SymbolIDDecoder* d, const Jb2Symbol** out) {
  if (d->kind == kJb2ArithKind) {
    // T.88 A.3 (IAID).
    uint64_t prev = 1;
    for (int32_t i = 0; i < d->codeLength; ++i) {
      const auto bit = static_cast<uint32_t>(VekEncode_mqdDecode(d->mq, d->contexts + prev));
      prev = (prev << 1) | bit;
    }
    const uint64_t id = prev - (uint64_t{1} << d->codeLength);
    *out = id < d->count ? d->symbols[id] : nullptr;
    return kJb2Ok;
  }
  uint32_t index = 0;
  const int32_t rc = jb2HuffDecode(&d->table, d->bits, &index);
  *out = rc == kJb2Ok ? d->symbols[index] : nullptr;
  return rc;
}

void jb2FreeSymbolIDDecoder(SymbolIDDecoder* d) {
  if (d == nullptr) return;
  VekState* state = d->state;
  if (d->lines != nullptr) state->free(d->lines);
  jb2FreeHuffLookup(&d->table, state);
  if (d->symbolCopy != nullptr) state->free(d->symbolCopy);
  if (d->contexts != nullptr) state->free(d->contexts);
  state->free(d);
}
