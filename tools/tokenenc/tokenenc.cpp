// tokenenc.cpp: the test token encoder: field writers, symbol order and code derivation,
// dictionaries, strips, rendering, and cutting a page into symbols.

#include "tokenenc.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <unordered_map>

namespace tokenenc {
namespace {

using faxenc::BitWriter;

// The code tables, this encoder's own transcription of the printed ones.  A line is its code,
// the extra bits after it and its lowest value; a line of kEscape extra bits is an escape, its
// code followed by a prefix-coded N: as a table's last line it gives its value + N, as its first
// line its value - N.
constexpr int kEscape = -1;
// Encodes symbol dictionaries and strips of placed symbols as bit streams, draws the same
// placements into a bitmap, and cuts a page into symbols. Numbers go through putValue, which picks
// a line of a code table, or through putInt for plain integers and escapes. emissionOrder fixes
// the symbol order for both encodeDictionary and deriveCodes, and encodeStrip writes each symbol
// with the code deriveCodes gave it. The strip must therefore be encoded with the same
// dictionaries, use counts included, as were written before it. Placements name symbols by their
// index in the caller's list, not by emission order.
struct Line {
  const char* code;
  int extra;
  int64_t low;
};
constexpr Line kDeltas[] = {
    {"0", 0, 0}, {"10", 0, 1}, {"110", 0, 2}, {"1110", 3, 3}, {"1111", kEscape, 10},
};
constexpr Line kSinglePageUses[] = {
    {"100", 0, 0}, {"0", 0, 1}, {"101", 0, 2}, {"110", 5, 3}, {"111", kEscape, 35},
};
constexpr Line kMultiPageUses[] = {
    {"0", 0, 2},      {"100", 0, 3},   {"1010", 0, 4},  {"1011", 1, 5},         {"1100", 2, 7},
    {"11110", 2, 11}, {"1101", 4, 15}, {"1110", 6, 31}, {"11111", kEscape, 95},
};
constexpr Line kFirstS0[] = {
    {"1110111110", kEscape, -2048},
    {"1010", 10, -2047},
    {"1011", 9, -1023},
    {"1100", 8, -511},
    {"1101", 7, -255},
    {"11110", 6, -127},
    {"11111", 5, -63},
    {"1110", 5, -31},
    {"00", 7, 0},
    {"010", 7, 128},
    {"011", 8, 256},
    {"1000", 9, 512},
    {"1001", 10, 1024},
    {"1110111111", kEscape, 2048},
};
constexpr Line kFirstS1[] = {
    {"1011111110", kEscape, -1024},
    {"000", 9, -1023},
    {"001", 8, -511},
    {"1010", 7, -255},
    {"11100", 6, -127},
    {"11101", 5, -63},
    {"1011", 5, -31},
    {"1100", 5, 0},
    {"11110", 5, 32},
    {"11111", 6, 64},
    {"1101", 7, 128},
    {"010", 8, 256},
    {"011", 9, 512},
    {"100", 10, 1024},
    {"1011111111", kEscape, 2048},
};
constexpr Line kDeltaS0[] = {
    {"11111001110", kEscape, -15},
    {"1111100", 3, -14},
    {"111111110", 1, -7},
    {"11111110", 1, -5},
    {"111111111", 0, -3},
    {"1111101", 0, -2},
    {"1010", 0, -1},
    {"01", 1, 0},
    {"11010", 0, 2},
    {"111010", 0, 3},
    {"100", 4, 4},
    {"111011", 1, 20},
    {"1011", 4, 22},
    {"1100", 5, 38},
    {"11011", 6, 70},
    {"11100", 7, 134},
    {"111100", 7, 262},
    {"1111110", 8, 390},
    {"111101", 10, 646},
    {"11111001111", kEscape, 1670},
};
constexpr Line kDeltaS1[] = {
    {"11111001110", kEscape, -30},
    {"1111100", 4, -29},
    {"111111110", 2, -15},
    {"11111110", 2, -11},
    {"111111111", 1, -7},
    {"1111101", 1, -5},
    {"1010", 1, -3},
    {"010", 1, -1},
    {"011", 1, 1},
    {"11010", 1, 3},
    {"111010", 1, 5},
    {"100", 5, 7},
    {"111011", 2, 39},
    {"1011", 5, 43},
    {"1100", 6, 75},
    {"11011", 7, 139},
    {"11100", 8, 267},
    {"111100", 8, 523},
    {"1111110", 9, 779},
    {"111101", 11, 1291},
    {"11111001111", kEscape, 3339},
};
constexpr Line kDeltaS2[] = {
    {"1101101110", kEscape, -20},
    {"110110", 4, -19},
    {"11111110", 0, -5},
    {"1111100", 0, -4},
    {"11000", 0, -3},
    {"01", 2, -2},
    {"11001", 0, 2},
    {"110111", 0, 3},
    {"1111101", 0, 4},
    {"11111111", 0, 5},
    {"10", 6, 6},
    {"11010", 5, 70},
    {"111000", 5, 102},
    {"111001", 6, 134},
    {"111010", 7, 198},
    {"111011", 8, 326},
    {"111100", 9, 582},
    {"111101", 10, 1094},
    {"1111110", 11, 2118},
    {"1101101111", kEscape, 4166},
};
constexpr Line kDeltaT0[] = {
    {"0", 0, 1},
    {"10", 1, 2},
    {"1100", 0, 4},
    {"1101", 1, 5},
    {"11100", 1, 7},
    {"11101", 2, 9},
    {"111100", 2, 13},
    {"1111010", 2, 17},
    {"1111011", 3, 21},
    {"1111100", 4, 29},
    {"1111101", 5, 45},
    {"1111110", 6, 77},
    {"1111111", kEscape, 141},
};
constexpr Line kDeltaT1[] = {
    {"0", 0, 1},
    {"10", 0, 2},
    {"110", 1, 3},
    {"11100", 0, 5},
    {"11101", 1, 6},
    {"111100", 1, 8},
    {"1111010", 0, 10},
    {"1111011", 1, 11},
    {"1111100", 2, 13},
    {"1111101", 3, 17},
    {"1111110", 4, 25},
    {"11111110", 5, 41},
    {"11111111", kEscape, 73},
};
constexpr Line kDeltaT2[] = {
    {"0", 0, 1},
    {"100", 0, 2},
    {"1100", 0, 3},
    {"11100", 0, 4},
    {"1101", 1, 5},
    {"101", 3, 7},
    {"111010", 1, 14},
    {"111011", 2, 16},
    {"111100", 3, 20},
    {"111101", 4, 28},
    {"111110", 5, 44},
    {"111111", 6, 76},
    {"101111", kEscape, 140},
};

struct Table {
  const Line* lines;
  size_t count;
};
template <size_t N>
constexpr Table tableOf(const Line (&lines)[N]) {
  return Table{lines, N};
}
// By kind: deltas, single-page and multi-page use counts, first-S 0 and 1, delta-S 0 to 2,
// delta-T 0 to 2.
constexpr Table kTables[] = {tableOf(kDeltas),  tableOf(kSinglePageUses), tableOf(kMultiPageUses),
                             tableOf(kFirstS0), tableOf(kFirstS1),        tableOf(kDeltaS0),
                             tableOf(kDeltaS1), tableOf(kDeltaS2),        tableOf(kDeltaT0),
                             tableOf(kDeltaT1), tableOf(kDeltaT2)};

// The 7 bits that end a height class's symbol list and the dictionary.
constexpr uint32_t kEndMark = 0x77;  // 1110111
constexpr uint32_t kEndMarkBits = 7;

// A code as a number and its length.
std::pair<uint32_t, uint32_t> bitsOf(const char* code) {
  // "1110" gives 14 and 4. The length is needed because leading zeros vanish from the number: "0"
  // and "00" both give 0.
  uint32_t v = 0, n = 0;
  for (; code[n] != '\0'; ++n) v = v << 1 | static_cast<uint32_t>(code[n] - '0');
  return {v, n};
}

bool isEscape(const Table& t, size_t i) {
  return t.lines[i].extra == kEscape;
}

// The bits the decoder's escape check compares: (pattern, length).  With escapes at both ends
// it is the escape code without its last bit, which tells the two apart.
std::pair<uint32_t, uint32_t> escapeCheck(const Table& t) {
  // Length 0 means there is no pattern, and couldSpell then answers false.
  if (!isEscape(t, t.count - 1)) return {0, 0};
  const auto [code, length] = bitsOf(t.lines[t.count - 1].code);
  // In kFirstS0 the escapes 1110111110 and 1110111111 share the nine bits 111011111, which become
  // the pattern.
  if (isEscape(t, 0)) return {code >> 1, length - 1u};
  return {code, length};
}

// Whether the bits (value, length) followed by anything could read as the pattern.
bool couldSpell(uint64_t bits, uint32_t length, uint32_t pattern, uint32_t patternLength) {
  if (patternLength == 0) return false;
  // Longer bits are compared by their head. Shorter bits are compared with the head of the
  // pattern, because whatever is written next could complete it.
  if (length >= patternLength) return (bits >> (length - patternLength)) == pattern;
  return (pattern >> (patternLength - length)) == bits;
}

// Participants of a record in symbol order with their code lengths and codes.
struct Entry {
  uint32_t dict, symbol;  // indexes into the encoder's lists
  uint32_t id;
  int32_t width, height;
  uint32_t added;  // order of addition
  uint32_t uses;
  // Both stay 0 for an entry that does not take part.
  uint32_t length = 0, code = 0;
  bool participant = false;
};

// Emission order of a dictionary: by height, then width, stable.
std::vector<uint32_t> emissionOrder(const Dictionary& d) {
  std::vector<uint32_t> order(d.symbols.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  // encodeDictionary relies on this order: equal heights must be adjacent and widths must not fall
  // within a height, because kDeltas has no code below 0. Symbols of equal size keep the caller's
  // order.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const Symbol& x = d.symbols[a];
    const Symbol& y = d.symbols[b];
    return x.height != y.height ? x.height < y.height : x.width < y.width;
  });
  return order;
}

// Lists the symbols of all dictionaries in one order, finds each code length by Huffman's
// construction, then numbers the codes of each length in that order.
std::vector<Entry> deriveCodes(const std::vector<Dictionary>& dicts) {
  std::vector<Entry> entries;
  bool allMulti = true;
  uint32_t added = 0;
  for (uint32_t d = 0; d < dicts.size(); ++d) {
    allMulti = allMulti && dicts[d].multiPage;
    for (uint32_t i : emissionOrder(dicts[d])) {
      const Symbol& s = dicts[d].symbols[i];
      // A use count of 0 weighs as 1 here.
      entries.push_back(
          {d, i, dicts[d].id, s.width, s.height, added++, s.useCount == 0 ? 1 : s.useCount});
    }
  }
  // This must come before the construction: an entry's position is its tie-breaking key there, and
  // it also decides which code it gets among those of its length.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.id != b.id) return a.id < b.id;
    if (a.height != b.height) return a.height < b.height;
    return a.width < b.width;
  });
  // Huffman's construction, the two lowest nodes by (weight, key) each time, a merged node
  // before a leaf of the same weight and key, merged nodes among themselves by age.
  struct Node {
    uint64_t weight;
    int64_t key;
    int64_t made;  // -1 for a leaf
    std::vector<uint32_t> leaves;
  };
  std::vector<Node> live;
  for (uint32_t i = 0; i < entries.size(); ++i) {
    // When every dictionary is multi-page, symbols used only once get no code. One single-page
    // dictionary in the list is enough for all symbols to take part.
    entries[i].participant = !allMulti || entries[i].uses > 1;
    if (entries[i].participant) live.push_back({entries[i].uses, i, -1, {i}});
  }
  // A lone symbol never enters the merging loop, so it is given a length of one bit here.
  if (live.size() == 1) entries[live[0].leaves[0]].length = 1;
  // A merged node keeps the smallest key of its leaves, and live nodes share no leaf, so no two
  // have the same key. That makes the order total, and std::sort, which is not stable, still gives
  // one result.
  auto lower = [](const Node& a, const Node& b) {
    if (a.weight != b.weight) return a.weight < b.weight;
    if (a.key != b.key) return a.key < b.key;
    if ((a.made >= 0) != (b.made >= 0)) return a.made >= 0;
    return a.made < b.made;
  };
  int64_t made = 0;
  while (live.size() > 1) {
    std::sort(live.begin(), live.end(), lower);
    Node merged{live[0].weight + live[1].weight, std::min(live[0].key, live[1].key), made++, {}};
    for (int k = 0; k < 2; ++k) {
      for (uint32_t leaf : live[k].leaves) {
        // Each merge puts the leaves below it one level deeper. Weights 1, 1, 2 end with lengths
        // 2, 2, 1.
        ++entries[leaf].length;
        merged.leaves.push_back(leaf);
      }
    }
    live.erase(live.begin(), live.begin() + 2);
    live.push_back(std::move(merged));
  }
  uint32_t count[33] = {}, first[33] = {};
  for (const Entry& e : entries) {
    if (e.participant) {
      // The count arrays and the loop below handle lengths up to 31.
      if (e.length > 31) abort();
      ++count[e.length];
    }
  }
  // Works from the longest length down, so the longest codes get the lowest numbers. Lengths 2, 2,
  // 1 give first[2] = 0 and first[1] = (0 + 2) / 2 = 1, hence the codes 00, 01 and 1.
  for (int len = 30; len >= 1; --len) first[len] = (first[len + 1] + count[len + 1]) / 2;
  for (Entry& e : entries) {
    if (e.participant) e.code = first[e.length]++;
  }
  return entries;
}

}  // namespace

// Four forms by size: 200 is written as the bits 10 and then 72 in ten bits. The 15-bit form is
// used only from 1152 up, so its top five bits are never all zero; that keeps it apart from
// 1100000, which announces 32 bits. v must be below 2^32, as only its low 32 bits are written.
void putInt(BitWriter& w, uint64_t v) {
  if (v < 128) {
    w.put(0, 1);
    w.put(static_cast<uint32_t>(v), 7);
  } else if (v < 1152) {
    w.put(2, 2);
    w.put(static_cast<uint32_t>(v - 128), 10);
  } else if (v < 32768) {
    w.put(3, 2);
    w.put(static_cast<uint32_t>(v), 15);
  } else {
    w.put(0x60, 7);
    w.put(static_cast<uint32_t>(v), 32);
  }
}

// kind is an index into kTables. The first plain line that covers v and cannot be misread is used,
// and an escape only when there is none.
void putValue(BitWriter& w, int kind, int64_t v) {
  const Table& t = kTables[kind];
  const auto [pattern, patternLength] = escapeCheck(t);
  for (size_t i = 0; i < t.count; ++i) {
    const Line& l = t.lines[i];
    // A line covers low to low + 2^extra - 1. The escape test must come first, because extra is -1
    // there and no valid shift.
    if (isEscape(t, i) || v < l.low || v - l.low >= (int64_t{1} << l.extra)) continue;
    const auto [code, codeLength] = bitsOf(l.code);
    const uint64_t bits = uint64_t{code} << l.extra | static_cast<uint64_t>(v - l.low);
    const uint32_t length = codeLength + static_cast<uint32_t>(l.extra);
    // Ranges overlap where this matters: in kFirstS0 the value 0 fits the line from -31, but would
    // read 111011111, the escape pattern, so the later line "00" takes it.
    if (couldSpell(bits, length, pattern, patternLength)) continue;
    // Deltas of a dictionary must not read as its end mark.
    if (kind == 0 && couldSpell(bits, length, kEndMark, kEndMarkBits)) continue;
    w.bits(l.code);
    w.put(static_cast<uint32_t>(v - l.low), l.extra);
    return;
  }
  // Values beyond the plain lines come here, and so do those whose plain code was turned down: 10
  // in kind 0 would read 1110111, the end mark, so it is written as 1111 followed by putInt of 0.
  const Line& last = t.lines[t.count - 1];
  const Line& firstLine = t.lines[0];
  if (isEscape(t, t.count - 1) && v >= last.low) {
    w.bits(last.code);
    putInt(w, static_cast<uint64_t>(v - last.low));
  } else if (isEscape(t, 0) && v <= firstLine.low) {
    // Counts downwards: with kFirstS0, -2050 is this code followed by 2.
    w.bits(firstLine.code);
    putInt(w, static_cast<uint64_t>(firstLine.low - v));
  } else {
    abort();  // no table in the codec leaves a value without a code
  }
}

// Writes one group per height: the height step, the width step and use count of each symbol, the
// end mark, then one bitmap with all symbols of that height side by side. Heights must be at least
// 1, and a multi-page dictionary needs use counts of at least 2, the lowest value its table can
// code.
std::vector<uint8_t> encodeDictionary(const Dictionary& d) {
  BitWriter w;
  putInt(w, 0);
  w.put(d.multiPage ? 1 : 0, 1);
  const std::vector<uint32_t> order = emissionOrder(d);
  int32_t prevHeight = 0;
  for (size_t i = 0; i < order.size();) {
    const int32_t h = d.symbols[order[i]].height;
    // Heights rise strictly from group to group, so the step is stored less one: heights 5 and
    // then 11 give 4 and 5.
    putValue(w, 0, h - prevHeight - 1);
    prevHeight = h;
    size_t j = i;
    int32_t prevWidth = 0, total = 0;
    // j runs ahead to write the sizes and sum the widths before any pixels; i then catches up in
    // the copying loop, which is what moves the outer loop on.
    for (; j < order.size() && d.symbols[order[j]].height == h; ++j) {
      const Symbol& s = d.symbols[order[j]];
      putValue(w, 0, s.width - prevWidth);
      putValue(w, d.multiPage ? 2 : 1, s.useCount);
      prevWidth = s.width;
      total += s.width;
    }
    w.put(kEndMark, kEndMarkBits);
    faxenc::Bitmap bitmap(total, h);
    for (int32_t x0 = 0; i < j; ++i) {
      const Symbol& s = d.symbols[order[i]];
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < s.width; ++x) bitmap.at(x0 + x, y) = s.at(x, y);
      }
      x0 += s.width;
    }
    std::vector<uint8_t> data;
    if (d.mmr) {
      data = faxenc::encodeT6(bitmap, false);
      putInt(w, data.size());
    } else {
      // An uncompressed bitmap has 0 where MMR data has its byte count. Its size follows from the
      // widths and height: 18 pixels by 5 rows take 3 bytes a row, 15 in all.
      putInt(w, 0);
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < total; x += 8) {
          uint8_t byte = 0;
          for (int32_t k = 0; k < 8 && x + k < total; ++k) {
            // The leftmost pixel goes to the high bit, and the unused low bits of a row's last
            // byte stay 0.
            if (bitmap.at(x + k, y)) byte |= static_cast<uint8_t>(0x80 >> k);
          }
          data.push_back(byte);
        }
      }
    }
    // The pixel data starts on a byte boundary, so this comes after the count and before the data.
    w.alignToByte();
    for (uint8_t b : data) w.put(b, 8);
  }
  // Stands where the next height step would be, which is why putValue keeps such steps from
  // reading as the mark.
  w.put(kEndMark, kEndMarkBits);
  return w.bytes();
}

// Sorts the placements into strips and writes, for each strip, its distance from the strip before,
// the position of its first symbol, and then the symbols with the gaps between them.
std::vector<uint8_t> encodeStrip(const std::vector<Dictionary>& dicts,
                                 const std::vector<Placement>& placements, uint32_t width,
                                 uint32_t height, const StripOptions& o) {
  const std::vector<Entry> entries = deriveCodes(dicts);
  // The pointers go into entries, which must not change while the map and the instances are in
  // use.
  std::map<std::pair<uint32_t, uint32_t>, const Entry*> byRef;
  for (const Entry& e : entries) byRef[{e.dict, e.symbol}] = &e;
  struct Instance {
    int64_t t, s;
    const Entry* e;
  };
  const int64_t size = o.stripSize;
  std::vector<Instance> all;
  for (const Placement& p : placements) {
    const Entry* e = byRef.at({p.dictionary, p.symbol});
    // A symbol without a code cannot be written, so placing one ends the program.
    if (!e->participant) abort();
    // t decides the strip and s the position along it. Normally t is the symbol's bottom row, so
    // height 5 at y = 10 gives t = 14; transposed, t is x and s is y.
    all.push_back(o.transposed ? Instance{p.x, p.y, e} : Instance{p.y + e->height - 1, p.x, e});
  }
  // Within a strip only s counts, not t; placements with equal s keep the caller's order.
  std::stable_sort(all.begin(), all.end(), [&](const Instance& a, const Instance& b) {
    const int64_t sa = a.t / size, sb = b.t / size;
    return sa != sb ? sa < sb : a.s < b.s;
  });
  BitWriter w;
  putInt(w, all.size());
  // The strip size must be 1, 2 or 4: anything but 1 and 2 gets code 3 and two offset bits, enough
  // for offsets 0 to 3.
  const uint32_t sizeCode = size == 1 ? 0 : size == 2 ? 1 : 3;
  w.put(o.sOffset, 4);
  w.put(sizeCode, 2);
  w.put(o.firstSTable, 2);
  w.put(o.deltaSTable, 2);
  w.put(o.deltaTTable, 2);
  w.put(o.transposed ? 1 : 0, 1);
  const uint32_t curtBits = size == 1 ? 0 : size == 2 ? 1 : 2;
  // Starts one strip before 0, so that a first strip at 0 gives a step of 1, the lowest value in
  // the delta-T tables.
  int64_t stripT = -size, firstS = 0;
  for (size_t i = 0; i < all.size();) {
    // With size 4, t = 14 lies in the strip at 12; as the first strip it is written as a step of
    // (12 + 4) / 4 = 4.
    const int64_t top = all[i].t / size * size;
    putValue(w, 8 + static_cast<int>(o.deltaTTable), (top - stripT) / size);
    stripT = top;
    // Measured from the first symbol of the previous strip, not from its last, so it can be
    // negative.
    putValue(w, 3 + static_cast<int>(o.firstSTable), all[i].s - firstS);
    firstS = all[i].s;
    for (; i < all.size() && all[i].t / size * size == top; ++i) {
      const Instance& in = all[i];
      w.put(static_cast<uint32_t>(in.t - top), curtBits);
      w.put(in.e->code, in.e->length);
      const bool last = i + 1 == all.size() || all[i + 1].t / size * size != top;
      if (last) {
        // Two zero bits end the strip. No delta-S code starts with 00, so they cannot be taken for
        // a gap.
        w.put(0, 2);
      } else {
        const int64_t advance = o.transposed ? in.e->height : in.e->width;
        // The gap runs from the end of this symbol, less sOffset: s = 10, width 7, next s = 20 and
        // sOffset 2 give 1. It is negative where symbols overlap.
        putValue(w, 5 + static_cast<int>(o.deltaSTable), all[i + 1].s - in.s - advance - o.sOffset);
      }
    }
  }
  // A last step leads to or past the end of the image, rounded up to whole strips: height 90 with
  // the last strip at 84 and size 4 gives 2. It is at least 1 because the tables have no 0.
  const int64_t end = o.transposed ? width : height;
  putValue(w, 8 + static_cast<int>(o.deltaTTable),
           std::max<int64_t>(1, (end - stripT + size - 1) / size));
  return w.bytes();
}

// Only ink is drawn, so overlapping symbols add up and a symbol's blank pixels erase nothing.
// Positions are not clipped here; the caller keeps them inside the page.
faxenc::Bitmap render(const std::vector<Dictionary>& dicts,
                      const std::vector<Placement>& placements, uint32_t width, uint32_t height) {
  faxenc::Bitmap b(static_cast<int32_t>(width), static_cast<int32_t>(height));
  for (const Placement& p : placements) {
    const Symbol& s = dicts[p.dictionary].symbols[p.symbol];
    for (int32_t y = 0; y < s.height; ++y) {
      for (int32_t x = 0; x < s.width; ++x) {
        if (s.at(x, y)) b.at(static_cast<int32_t>(p.x + x), static_cast<int32_t>(p.y + y)) = 1;
      }
    }
  }
  return b;
}

// Scans the page row by row and flood-fills each unvisited ink pixel into a connected shape. Equal
// shapes share one symbol, whose useCount is the number of its placements. The placements are
// appended with dictionary index 0, so the result must be the first dictionary in the list used
// with them.
Dictionary symbolsFromPage(const faxenc::Bitmap& page, std::vector<Placement>* placements) {
  Dictionary d;
  // Shapes seen so far, by their pixels and width (a hash map: GCC 12 at -O3 raises a false
  // -Wstringop-overread on the ordered map's comparison of byte vectors).
  std::unordered_map<std::string, uint32_t> known;
  // -1 is unvisited, 1 visited. Pixels are marked when pushed, not when popped, so none is stacked
  // twice.
  std::vector<int32_t> label(page.px.size(), -1);
  std::vector<std::pair<int32_t, int32_t>> stack, pixels;
  for (int32_t y0 = 0; y0 < page.height; ++y0) {
    for (int32_t x0 = 0; x0 < page.width; ++x0) {
      if (!page.at(x0, y0) || label[size_t(y0) * page.width + x0] >= 0) continue;
      pixels.clear();
      stack.assign(1, {x0, y0});
      label[size_t(y0) * page.width + x0] = 1;
      int32_t left = x0, right = x0, top = y0, bottom = y0;
      while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        pixels.push_back({x, y});
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        for (int32_t dy = -1; dy <= 1; ++dy) {
          // All eight neighbours count, so pixels that touch only at a corner belong to one shape.
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= page.width || ny >= page.height) continue;
            int32_t& l = label[size_t(ny) * page.width + nx];
            if (page.at(nx, ny) && l < 0) {
              l = 1;
              stack.push_back({nx, ny});
            }
          }
        }
      }
      Symbol s;
      s.width = right - left + 1;
      s.height = bottom - top + 1;
      s.px.assign(size_t(s.width) * s.height, 0);
      // Copies only the pixels of this shape; ink of another shape inside the same box stays out.
      for (auto [x, y] : pixels) s.px[size_t(y - top) * s.width + (x - left)] = 1;
      std::string key(s.px.begin(), s.px.end());
      // The width tells apart shapes with the same pixel bytes: solid boxes of 2 by 3 and 3 by 2
      // are both six ones.
      key.push_back(static_cast<char>(s.width & 0xFF));
      key.push_back(static_cast<char>((s.width >> 8) & 0xFF));
      auto it = known.find(key);
      uint32_t index;
      if (it == known.end()) {
        index = static_cast<uint32_t>(d.symbols.size());
        // Starts at 0 because the increment below counts the first placement too, for new and
        // known shapes alike.
        s.useCount = 0;
        d.symbols.push_back(std::move(s));
        known.emplace(std::move(key), index);
      } else {
        index = it->second;
      }
      ++d.symbols[index].useCount;
      // The corner of the box, not the pixel where the scan met the shape: that one lies in the
      // top row, but the shape may reach further left below it.
      placements->push_back({0, index, left, top});
    }
  }
  return d;
}

}  // namespace tokenenc
