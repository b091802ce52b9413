// tokenenc.cpp: the test token encoder: field writers, symbol order and code derivation,
// dictionaries, strips, rendering, and cutting a page into symbols.

#include "tokenenc.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <unordered_map>

#include "codecs/token/token_codes.h"

namespace tokenenc {
namespace {

using faxenc::BitWriter;

const tc::TCTable& tableOf(int kind) {
  if (kind == 0) return tc::kTCDeltaTable;
  if (kind == 1) return tc::kTCSinglePageUseTable;
  if (kind == 2) return tc::kTCMultiPageUseTable;
  if (kind < 5) return tc::kTCFirstSTables[kind - 3];
  if (kind < 8) return tc::kTCDeltaSTables[kind - 5];
  return tc::kTCDeltaTTables[kind - 8];
}

// The bits the decoder's escape check compares: (pattern, length).
std::pair<uint32_t, uint32_t> escapeCheck(const tc::TCTable& t) {
  const tc::TCLine& last = t.lines[t.count - 1];
  if (last.kind != tc::kTCUpperEscape) return {0, 0};
  if (t.lines[0].kind == tc::kTCLowerEscape) return {last.code >> 1, last.length - 1u};
  return {last.code, last.length};
}

// Whether the bits (value, length) followed by anything could read as the pattern.
bool couldSpell(uint64_t bits, uint32_t length, uint32_t pattern, uint32_t patternLength) {
  if (patternLength == 0) return false;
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
  uint32_t length = 0, code = 0;
  bool participant = false;
};

// Emission order of a dictionary: by height, then width, stable.
std::vector<uint32_t> emissionOrder(const Dictionary& d) {
  std::vector<uint32_t> order(d.symbols.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const Symbol& x = d.symbols[a];
    const Symbol& y = d.symbols[b];
    return x.height != y.height ? x.height < y.height : x.width < y.width;
  });
  return order;
}

std::vector<Entry> deriveCodes(const std::vector<Dictionary>& dicts) {
  std::vector<Entry> entries;
  bool allMulti = true;
  uint32_t added = 0;
  for (uint32_t d = 0; d < dicts.size(); ++d) {
    allMulti = allMulti && dicts[d].multiPage;
    for (uint32_t i : emissionOrder(dicts[d])) {
      const Symbol& s = dicts[d].symbols[i];
      entries.push_back(
          {d, i, dicts[d].id, s.width, s.height, added++, s.useCount == 0 ? 1 : s.useCount});
    }
  }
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
    entries[i].participant = !allMulti || entries[i].uses > 1;
    if (entries[i].participant) live.push_back({entries[i].uses, i, -1, {i}});
  }
  if (live.size() == 1) entries[live[0].leaves[0]].length = 1;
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
      if (e.length > 31) abort();
      ++count[e.length];
    }
  }
  for (int len = 30; len >= 1; --len) first[len] = (first[len + 1] + count[len + 1]) / 2;
  for (Entry& e : entries) {
    if (e.participant) e.code = first[e.length]++;
  }
  return entries;
}

}  // namespace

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

void putValue(BitWriter& w, int kind, int64_t v) {
  const tc::TCTable& t = tableOf(kind);
  const auto [pattern, patternLength] = escapeCheck(t);
  for (size_t i = 0; i < t.count; ++i) {
    const tc::TCLine& l = t.lines[i];
    if (l.kind != tc::kTCPlain || v < l.base || v - l.base >= (int64_t{1} << l.extra)) continue;
    const uint64_t bits = uint64_t{l.code} << l.extra | static_cast<uint64_t>(v - l.base);
    const uint32_t length = l.length + l.extra;
    if (couldSpell(bits, length, pattern, patternLength)) continue;
    // Deltas of a dictionary must not read as its end mark.
    if (kind == 0 && couldSpell(bits, length, tc::kTCEndMark, tc::kTCEndMarkBits)) continue;
    w.put(l.code, l.length);
    w.put(static_cast<uint32_t>(v - l.base), l.extra);
    return;
  }
  const tc::TCLine& last = t.lines[t.count - 1];
  const tc::TCLine& firstLine = t.lines[0];
  if (last.kind == tc::kTCUpperEscape && v >= last.base) {
    w.put(last.code, last.length);
    putInt(w, static_cast<uint64_t>(v - last.base));
  } else if (firstLine.kind == tc::kTCLowerEscape && v <= firstLine.base) {
    w.put(firstLine.code, firstLine.length);
    putInt(w, static_cast<uint64_t>(firstLine.base - v));
  } else {
    abort();  // no table in the codec leaves a value without a code
  }
}

std::vector<uint8_t> encodeDictionary(const Dictionary& d) {
  BitWriter w;
  putInt(w, 0);
  w.put(d.multiPage ? 1 : 0, 1);
  const std::vector<uint32_t> order = emissionOrder(d);
  int32_t prevHeight = 0;
  for (size_t i = 0; i < order.size();) {
    const int32_t h = d.symbols[order[i]].height;
    putValue(w, 0, h - prevHeight - 1);
    prevHeight = h;
    size_t j = i;
    int32_t prevWidth = 0, total = 0;
    for (; j < order.size() && d.symbols[order[j]].height == h; ++j) {
      const Symbol& s = d.symbols[order[j]];
      putValue(w, 0, s.width - prevWidth);
      putValue(w, d.multiPage ? 2 : 1, s.useCount);
      prevWidth = s.width;
      total += s.width;
    }
    w.put(tc::kTCEndMark, tc::kTCEndMarkBits);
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
      putInt(w, 0);
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < total; x += 8) {
          uint8_t byte = 0;
          for (int32_t k = 0; k < 8 && x + k < total; ++k) {
            if (bitmap.at(x + k, y)) byte |= static_cast<uint8_t>(0x80 >> k);
          }
          data.push_back(byte);
        }
      }
    }
    w.alignToByte();
    for (uint8_t b : data) w.put(b, 8);
  }
  w.put(tc::kTCEndMark, tc::kTCEndMarkBits);
  return w.bytes();
}

std::vector<uint8_t> encodeStrip(const std::vector<Dictionary>& dicts,
                                 const std::vector<Placement>& placements, uint32_t width,
                                 uint32_t height, const StripOptions& o) {
  const std::vector<Entry> entries = deriveCodes(dicts);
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
    if (!e->participant) abort();
    all.push_back(o.transposed ? Instance{p.x, p.y, e} : Instance{p.y + e->height - 1, p.x, e});
  }
  std::stable_sort(all.begin(), all.end(), [&](const Instance& a, const Instance& b) {
    const int64_t sa = a.t / size, sb = b.t / size;
    return sa != sb ? sa < sb : a.s < b.s;
  });
  BitWriter w;
  putInt(w, all.size());
  const uint32_t sizeCode = size == 1 ? 0 : size == 2 ? 1 : 3;
  w.put(o.sOffset, 4);
  w.put(sizeCode, 2);
  w.put(o.firstSTable, 2);
  w.put(o.deltaSTable, 2);
  w.put(o.deltaTTable, 2);
  w.put(o.transposed ? 1 : 0, 1);
  const uint32_t curtBits = size == 1 ? 0 : size == 2 ? 1 : 2;
  int64_t stripT = -size, firstS = 0;
  for (size_t i = 0; i < all.size();) {
    const int64_t top = all[i].t / size * size;
    putValue(w, 8 + static_cast<int>(o.deltaTTable), (top - stripT) / size);
    stripT = top;
    putValue(w, 3 + static_cast<int>(o.firstSTable), all[i].s - firstS);
    firstS = all[i].s;
    for (; i < all.size() && all[i].t / size * size == top; ++i) {
      const Instance& in = all[i];
      w.put(static_cast<uint32_t>(in.t - top), curtBits);
      w.put(in.e->code, in.e->length);
      const bool last = i + 1 == all.size() || all[i + 1].t / size * size != top;
      if (last) {
        w.put(0, 2);
      } else {
        const int64_t advance = o.transposed ? in.e->height : in.e->width;
        putValue(w, 5 + static_cast<int>(o.deltaSTable), all[i + 1].s - in.s - advance - o.sOffset);
      }
    }
  }
  const int64_t end = o.transposed ? width : height;
  putValue(w, 8 + static_cast<int>(o.deltaTTable),
           std::max<int64_t>(1, (end - stripT + size - 1) / size));
  return w.bytes();
}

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

Dictionary symbolsFromPage(const faxenc::Bitmap& page, std::vector<Placement>* placements) {
  Dictionary d;
  // Shapes seen so far, by their pixels and width (a hash map: GCC 12 at -O3 raises a false
  // -Wstringop-overread on the ordered map's comparison of byte vectors).
  std::unordered_map<std::string, uint32_t> known;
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
      for (auto [x, y] : pixels) s.px[size_t(y - top) * s.width + (x - left)] = 1;
      std::string key(s.px.begin(), s.px.end());
      key.push_back(static_cast<char>(s.width & 0xFF));
      key.push_back(static_cast<char>((s.width >> 8) & 0xFF));
      auto it = known.find(key);
      uint32_t index;
      if (it == known.end()) {
        index = static_cast<uint32_t>(d.symbols.size());
        s.useCount = 0;
        d.symbols.push_back(std::move(s));
        known.emplace(std::move(key), index);
      } else {
        index = it->second;
      }
      ++d.symbols[index].useCount;
      placements->push_back({0, index, left, top});
    }
  }
  return d;
}

}  // namespace tokenenc
