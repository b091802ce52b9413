// token_codes.cpp: the token codec's bit-level codes: prefix-coded integers, code tables with
// escape lines and the tables of dictionaries and strips.
//
//   tcReadInt, tcReadValue, tcTableValid; private: Index, indexOf
//
// Notes
//   1. A table is looked up through an index over the next maxLength bits (at most 11 here),
//      built once per table on first use: each entry names the plain line whose code begins
//      those bits, or none (12).  Escape lines are not in the index.
//   2. The escape check comes first: with escapes at both ends the two escape codes differ
//      only in their last bit, so all but that bit are compared and the last bit then tells
//      upper (1) from lower (0); a table with an upper escape only compares all its bits.  A
//      line whose code and extra bits spell an escape code therefore cannot give that value.

#include "codecs/token/token_codes.h"

#include <mutex>

namespace tc {
namespace {

// The index of note 1.
struct Index {
  uint32_t bits = 0;
  uint8_t entry[1 << 11] = {};  // line index + 1, or 0
};

constexpr int kTables = 13;
const TCLine* const kAllTables[kTables] = {kTCDeltaTable.lines,
                                           kTCSinglePageUseTable.lines,
                                           kTCMultiPageUseTable.lines,
                                           kTCFirstSTables[0].lines,
                                           kTCFirstSTables[1].lines,
                                           kTCDeltaSTables[0].lines,
                                           kTCDeltaSTables[1].lines,
                                           kTCDeltaSTables[2].lines,
                                           kTCDeltaTTables[0].lines,
                                           kTCDeltaTTables[1].lines,
                                           kTCDeltaTTables[2].lines,
                                           nullptr,
                                           nullptr};

const Index& indexOf(const TCTable& t) {
  static Index indexes[kTables];
  static std::once_flag once;
  std::call_once(once, [] {
    const TCTable all[] = {kTCDeltaTable,      kTCSinglePageUseTable, kTCMultiPageUseTable,
                           kTCFirstSTables[0], kTCFirstSTables[1],    kTCDeltaSTables[0],
                           kTCDeltaSTables[1], kTCDeltaSTables[2],    kTCDeltaTTables[0],
                           kTCDeltaTTables[1], kTCDeltaTTables[2]};
    for (size_t k = 0; k < sizeof all / sizeof all[0]; ++k) {
      Index& ix = indexes[k];
      for (size_t i = 0; i < all[k].count; ++i) {
        if (all[k].lines[i].length > ix.bits) ix.bits = all[k].lines[i].length;
      }
      for (size_t i = 0; i < all[k].count; ++i) {
        const TCLine& l = all[k].lines[i];
        if (l.kind != kTCPlain) continue;
        const uint32_t spread = ix.bits - l.length;
        for (uint32_t s = 0; s < (1u << spread); ++s) {
          ix.entry[(l.code << spread) | s] = static_cast<uint8_t>(i + 1);
        }
      }
    }
  });
  for (int k = 0; k < kTables; ++k) {
    if (kAllTables[k] == t.lines) return indexes[k];
  }
  return indexes[kTables - 1];  // not a table of the codec: an empty index
}

}  // namespace

uint32_t tcReadInt(TCBits& bits, uint64_t* value) {
  uint32_t v = 0;
  if (!bits.has(1)) return kTCShort;
  if (bits.peek(1) == 0) {
    if (!bits.skip(1) || !bits.take(7, &v)) return kTCShort;
    *value = v;
    return kTCOk;
  }
  if (bits.peek(2) == 2) {
    if (!bits.skip(2) || !bits.take(10, &v)) return kTCShort;
    *value = 128 + uint64_t{v};
    return kTCOk;
  }
  if (!bits.has(7)) return kTCShort;
  if (bits.peek(7) == 0x60) {  // 1100000
    if (!bits.skip(7) || !bits.take(32, &v)) return kTCShort;
    *value = v;
    return kTCOk;
  }
  if (!bits.skip(2) || !bits.take(15, &v)) return kTCShort;
  *value = v;
  return kTCOk;
}

uint32_t tcReadValue(TCBits& bits, const TCTable& t, int64_t* value) {
  const TCLine& firstLine = t.lines[0];
  const TCLine& lastLine = t.lines[t.count - 1];
  if (lastLine.kind == kTCUpperEscape) {
    const bool twoSided = firstLine.kind == kTCLowerEscape;
    const uint32_t n = twoSided ? lastLine.length - 1u : lastLine.length;
    const uint32_t want = twoSided ? lastLine.code >> 1 : lastLine.code;
    if (bits.peek(n) == want) {
      if (!bits.has(lastLine.length)) return kTCShort;
      uint32_t last = 1;
      bits.skip(n);
      if (twoSided) bits.take(1, &last);
      uint64_t extra = 0;
      const uint32_t rc = tcReadInt(bits, &extra);
      if (rc != kTCOk) return rc;
      *value = last != 0 ? lastLine.base + static_cast<int64_t>(extra)
                         : firstLine.base - static_cast<int64_t>(extra);
      return kTCOk;
    }
  }
  const Index& ix = indexOf(t);
  const uint32_t e = ix.entry[bits.peek(ix.bits)];
  if (e == 0) return bits.has(ix.bits) ? kTCNoCode : kTCShort;
  const TCLine& l = t.lines[e - 1];
  uint32_t extra = 0;
  if (!bits.skip(l.length) || !bits.take(l.extra, &extra)) return kTCShort;
  *value = l.base + extra;
  return kTCOk;
}

}  // namespace tc
