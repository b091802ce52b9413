// replication_tables.cpp: byte-indexed tables that widen packed rows by a whole factor.
//
// One entry per value of a source byte holds the byte's pixels (1, 2, 4 or 8 bits each), each
// written 2, 4, 8 or 16 times, the leftmost pixel in the most significant bits.  Rows are
// widened with one lookup per source byte: the 4-to-8-bit conversion uses factor 2 at depth 4
// (a nibble doubled is its 8-bit grey level), the composition factor 8 at depth 1 (a mask bit
// becomes a whole 8-bit pixel).
//
//   i_getReplTableSize, i_makeReplTable2, i_makeReplTable4, i_makeReplTable8, i_makeReplTable16
//
// Notes:
//  1. Entries wider than a word are split into 32-bit words stored in blocks of 256, the
//     leftmost word in the highest block, so that a user writes block 3, 2, 1, 0 of byte b as
//     words 0, 1, 2, 3 of the widened byte.
//  2. A builder given a table rebuilds it in place (cleared first); given a depth it does not
//     know it frees the table, also one the caller passed in.

#include <cstring>

#include "imagelib/pixr.h"

namespace {

// The widened entry of byte b: factor x 8 bits as up to four words, leftmost word first.
void widen(uint32_t b, int32_t factor, int32_t depth, uint32_t words[4]) {
  words[0] = words[1] = words[2] = words[3] = 0;
  const int32_t group = factor * depth;  // bits of one replicated pixel
  const uint32_t pixelMask = (1u << depth) - 1u;
  const int32_t pixels = 8 / depth;
  for (int32_t i = 0; i < pixels; ++i) {
    const uint32_t v = (b >> (8 - depth * (i + 1))) & pixelMask;
    if (group >= 32) {
      // v times the word of repeated ones patterns, over group / 32 whole words.
      const uint32_t word = v * (0xFFFFFFFFu / pixelMask);
      for (int32_t k = 0; k < group / 32; ++k) words[i * group / 32 + k] = word;
    } else {
      const uint32_t ones = (1u << group) - 1u;
      const int32_t bit = i * group;
      words[bit / 32] |= (v * (ones / pixelMask)) << (32 - bit % 32 - group);
    }
  }
}

uint32_t makeTable(IPWState* state, int32_t factor, int32_t depth, void** table) {
  uint32_t size = 0;
  i_getReplTableSize(state, factor, depth, &size);
  if (*table == nullptr) {
    *table = state == nullptr ? nullptr : ip_callocHeader(state, size, 1);
    if (*table == nullptr) return kIpNoMemory;
  } else {
    std::memset(*table, 0, size);
  }
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8) {
    if (state != nullptr) ip_freeHeader(state, *table);
    *table = nullptr;
    return kIpBadDepth;
  }
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t w[4];
    widen(b, factor, depth, w);
    switch (factor) {
      case 2:
        static_cast<uint16_t*>(*table)[b] = static_cast<uint16_t>(w[0] >> 16);
        break;
      case 4:
        static_cast<uint32_t*>(*table)[b] = w[0];
        break;
      default: {
        const int32_t blocks = factor / 4;
        auto* t = static_cast<uint32_t*>(*table);
        for (int32_t k = 0; k < blocks; ++k) t[256 * (blocks - 1 - k) + b] = w[k];
      }
    }
  }
  return kIpOk;
}

}  // namespace

uint32_t i_getReplTableSize(IPWState*, int32_t factor, int32_t, uint32_t* size) {
  switch (factor) {
    case 2:
    case 4:
    case 8:
    case 16:
      *size = 256u * static_cast<uint32_t>(factor);
      return kIpOk;
    default:
      return kIpBadParam;
  }
}

uint32_t i_makeReplTable2(IPWState* state, int32_t depth, void** table) {
  return makeTable(state, 2, depth, table);
}

uint32_t i_makeReplTable4(IPWState* state, int32_t depth, void** table) {
  return makeTable(state, 4, depth, table);
}

uint32_t i_makeReplTable8(IPWState* state, int32_t depth, void** table) {
  return makeTable(state, 8, depth, table);
}

uint32_t i_makeReplTable16(IPWState* state, int32_t depth, void** table) {
  return makeTable(state, 16, depth, table);
}
