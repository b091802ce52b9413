// ldenc.cpp: the test LD encoder: change lists, run choice, code writing, rendering.

#include "ldenc.h"

#include <bit>

#include "codecs/ld/ld_tables.h"

namespace ldenc {
namespace {

using faxenc::BitWriter;

const char* codeFor(const ld::LDCode* codes, size_t n, ld::LDRunKind kind, uint32_t value) {
  for (size_t i = 0; i < n; ++i) {
    if (codes[i].kind == kind && (kind != ld::kLength || codes[i].value == value)) {
      return codes[i].bits;
    }
  }
  return nullptr;
}

template <size_t N>
void putLength(BitWriter& w, const ld::LDCode (&codes)[N], uint32_t n, uint32_t directLow) {
  // directLow: the smallest direct length (0 for copies, 1 for literals); direct lengths run
  // to directLow + 63, then + 6 bits, + 7 bits and groups follow.
  const uint32_t base6 = directLow + 64, base7 = directLow + 128, baseGroups = directLow + 256;
  if (n < base6) {
    w.bits(codeFor(codes, N, ld::kLength, n));
  } else if (n < base7) {
    w.bits(codeFor(codes, N, ld::kExtra6, 0));
    w.put(n - base6, 6);
  } else if (n < baseGroups) {
    w.bits(codeFor(codes, N, ld::kExtra7, 0));
    w.put(n - base7, 7);
  } else {
    w.bits(codeFor(codes, N, ld::kGroups, 0));
    uint32_t rest = n - baseGroups;
    do {
      const uint32_t group = rest & 0x7f;
      rest >>= 7;
      w.put((rest != 0 ? 0x80u : 0u) | group, 8);
    } while (rest != 0);
  }
}

// The change list of the row before the previous one (older) against the previous row.
std::vector<int64_t> changeList(const std::vector<uint8_t>& older, const std::vector<uint8_t>& prev,
                                uint32_t cells) {
  std::vector<int64_t> list;
  bool differ = false;
  for (uint32_t i = 0; i <= cells; ++i) {
    const bool d = i == cells || older[i] != prev[i];
    if (d && !differ) list.push_back(int64_t{i} - 1);
    differ = d;
  }
  list.push_back(cells);
  list.push_back(cells);
  return list;
}

void putCopy(BitWriter& w, const std::vector<int64_t>& list, uint32_t pos, uint32_t n,
             uint32_t cells, const Options& o) {
  const uint64_t to = uint64_t{pos} + n;
  if (o.toEnd && to == cells && n > 0) {
    w.bits(codeFor(ld::kLDCopyCodes, std::size(ld::kLDCopyCodes), ld::kToEnd, 0));
    return;
  }
  if (o.relative && n > 0) {
    size_t i = 0;
    while (list[i] <= int64_t{pos}) ++i;
    const int64_t b1 = list[i], b2 = list[i + 1];
    const struct {
      int64_t at;
      ld::LDRunKind kind;
    } targets[] = {{b1 + 1, ld::kToB1Plus1},
                   {b1, ld::kToB1},
                   {b1 + 2, ld::kToB1Plus2},
                   {b2 + 1, ld::kToB2Plus1}};
    for (const auto& t : targets) {
      if (t.at == static_cast<int64_t>(to)) {
        w.bits(codeFor(ld::kLDCopyCodes, std::size(ld::kLDCopyCodes), t.kind, 0));
        return;
      }
    }
  }
  putLength(w, ld::kLDCopyCodes, n, 0);
}

}  // namespace

std::vector<uint8_t> encodeStrip(const CellImage& image, uint32_t top, uint32_t rows,
                                 const Options& o) {
  const uint32_t cells = image.cellsPerRow();
  std::vector<uint8_t> older(cells, ld::kLDWhiteCell), prev(cells, ld::kLDWhiteCell);
  BitWriter w;
  for (uint32_t y = top; y < top + rows && y < image.height; ++y) {
    const uint8_t* cur = &image.cells[size_t{y} * cells];
    const std::vector<int64_t> list = changeList(older, prev, cells);
    uint32_t pos = 0;
    while (true) {
      uint32_t n = 0;
      while (pos + n < cells && cur[pos + n] == prev[pos + n]) ++n;
      if (n < o.minCopy && pos + n < cells) n = 0;
      putCopy(w, list, pos, n, cells, o);
      pos += n;
      if (pos >= cells) break;
      // Literal cells up to the next stretch of minCopy cells (at least one) that match.
      uint32_t end = pos + 1;
      for (; end < cells; ++end) {
        uint32_t same = 0;
        while (end + same < cells && same < o.minCopy && cur[end + same] == prev[end + same]) {
          ++same;
        }
        if (same >= o.minCopy || end + same == cells) break;
      }
      if (o.toEnd && end == cells) {
        w.bits(codeFor(ld::kLDLiteralCodes, std::size(ld::kLDLiteralCodes), ld::kToEnd, 0));
      } else {
        putLength(w, ld::kLDLiteralCodes, end - pos, 1);
      }
      for (; pos < end; ++pos) w.bits(ld::kLDCellCodes[cur[pos]]);
      if (pos >= cells) break;
    }
    older = prev;
    prev.assign(cur, cur + cells);
  }
  return w.bytes();
}

std::vector<std::vector<uint8_t>> encodeStrips(const CellImage& image, uint32_t rowsPerStrip,
                                               const Options& options) {
  std::vector<std::vector<uint8_t>> strips;
  for (uint32_t top = 0; top < image.height; top += rowsPerStrip) {
    strips.push_back(encodeStrip(image, top, rowsPerStrip, options));
  }
  return strips;
}

faxenc::Bitmap render(const CellImage& image, uint32_t rowsPerStrip) {
  faxenc::Bitmap b(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height));
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint32_t phase = (y % rowsPerStrip) % 8;
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t byte = ld::kLDPatterns[image.at(x / 8, y)][phase];
      b.at(static_cast<int32_t>(x), static_cast<int32_t>(y)) = (byte >> (7 - x % 8)) & 1;
    }
  }
  return b;
}

CellImage cellsFromPixels(const faxenc::Bitmap& picture) {
  CellImage c(static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height));
  for (uint32_t by = 0; by < c.height; by += 8) {
    for (uint32_t k = 0; k < c.cellsPerRow(); ++k) {
      uint8_t block[8] = {};
      for (uint32_t j = 0; j < 8 && by + j < c.height; ++j) {
        for (uint32_t i = 0; i < 8 && 8 * k + i < c.width; ++i) {
          if (picture.at(static_cast<int32_t>(8 * k + i), static_cast<int32_t>(by + j))) {
            block[j] |= static_cast<uint8_t>(0x80 >> i);
          }
        }
      }
      uint32_t best = ld::kLDWhiteCell, bestDistance = 65;
      for (uint32_t v = 0; v < ld::kLDCellValues; ++v) {
        uint32_t d = 0;
        for (int j = 0; j < 8; ++j)
          d += std::popcount(static_cast<uint32_t>(block[j] ^ ld::kLDPatterns[v][j]));
        if (d < bestDistance) {
          bestDistance = d;
          best = v;
        }
      }
      for (uint32_t j = 0; j < 8 && by + j < c.height; ++j)
        c.at(k, by + j) = static_cast<uint8_t>(best);
    }
  }
  return c;
}

}  // namespace ldenc
