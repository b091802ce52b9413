// ldenc.cpp: the test LD encoder: its own code tables and patterns, change lists, run choice,
// code writing, rendering.

#include "ldenc.h"

#include <bit>

namespace ldenc {
namespace {

using faxenc::BitWriter;

// The LD code sets and fill patterns, as this encoder's own transcription of the printed
// tables.  Copy-run codes: lengths 0 to 63, then 64 + 6 bits, 128 + 7 bits, 256 + groups, to
// the end of the row, to b1, b1 + 1, b1 + 2 and b2 + 1.  Literal-run codes: counts 1 to 64, then
// 65 + 6 bits, 129 + 7 bits, 257 + groups and to the end of the row.  Cell codes: values 0 to
// 46.  Patterns: the bytes of phases 0 to 7 of each value, phase 0 in the top byte.
const char* const kCopyCodes[] = {
    "000111",       "10",           "0011",          "00101",
    "001000",       "001001",       "0001000",       "0001001",
    "0001010",      "0001011",      "0001100",       "00001011",
    "00001100",     "00001101",     "00001110",      "000001011",
    "000001100",    "000001101",    "000001110",     "000001111",
    "000010000",    "000010001",    "000010010",     "000010011",
    "000010100",    "0000001011",   "0000001100",    "0000001101",
    "0000001110",   "0000001111",   "0000010000",    "0000010001",
    "0000010010",   "0000010011",   "0000010100",    "0000010101",
    "00000000110",  "00000000111",  "00000001000",   "00000001001",
    "00000001010",  "00000001011",  "00000001100",   "00000001101",
    "00000001110",  "00000001111",  "00000010000",   "00000010001",
    "00000010010",  "00000010011",  "00000010100",   "00000010101",
    "000000000001", "000000000010", "000000000011",  "000000000100",
    "000000000101", "000000000110", "000000000111",  "000000001000",
    "000000001001", "000000001010", "000000001011",  "0000000000000",
    "0001101",      "000010101",    "0000000000001", "00001111",
    "011",          "11",           "0100",          "0101",
};
const char* const kLiteralCodes[] = {
    "1",
    "010",
    "011",
    "0010",
    "0011",
    "00011",
    "000100",
    "000101",
    "0000100",
    "0000101",
    "0000110",
    "00000101",
    "00000110",
    "00000111",
    "000000110",
    "000000111",
    "000001000",
    "0000000111",
    "0000001000",
    "0000001001",
    "0000001010",
    "00000001001",
    "00000001010",
    "00000001011",
    "00000001100",
    "00000001101",
    "000000001001",
    "000000001010",
    "000000001011",
    "000000001100",
    "000000001101",
    "000000001110",
    "000000001111",
    "000000010000",
    "000000010001",
    "0000000001001",
    "0000000001010",
    "0000000001011",
    "0000000001100",
    "0000000001101",
    "0000000001110",
    "0000000001111",
    "0000000010000",
    "0000000010001",
    "00000000000011",
    "00000000000100",
    "00000000000101",
    "00000000000110",
    "00000000000111",
    "00000000001000",
    "00000000001001",
    "00000000001010",
    "00000000001011",
    "00000000001100",
    "00000000001101",
    "00000000001110",
    "00000000001111",
    "00000000010000",
    "000000000000000",
    "000000000000001",
    "000000000000010",
    "000000000000011",
    "000000000000100",
    "000000000000101",
    "0000001011",
    "000001001",
    "00000000010001",
    "0000111",
};
const char* const kCellCodes[] = {
    "01001",     "0110",     "100",      "101",      "110",      "0111",      "111",
    "01010",     "0000110",  "0000111",  "00000001", "0001000",  "0001001",   "00000010",
    "00000011",  "0001010",  "0001011",  "001101",   "001110",   "00000100",  "00000101",
    "000000000", "0001100",  "00000110", "00000111", "00001000", "00001001",  "0001101",
    "001111",    "0001110",  "0001111",  "01011",    "0010000",  "000000001", "0010001",
    "0010010",   "00001010", "00001011", "0010011",  "0010100",  "010000",    "0010101",
    "0010110",   "0010111",  "010001",   "0011000",  "0011001",
};
const uint64_t kPatterns[47] = {
    0x57EAADD66BD5AED5, 0x5FEBBED77EF5BBEE, 0xEFF7BFFD7FFBFEDF, 0xFFFFFFFFFFFFFFFF,
    0x0000000000000000, 0x1008400280040120, 0xA0144128810A4411, 0xA8155229942A512A,
    0xC0C0C0C0C0C0C0C0, 0x6060181860601818, 0x06060C0C06060C0C, 0x0303030303030303,
    0xE0E0E0E0E0E0E0E0, 0x7070383870703838, 0x1C1C0E0E1C1C0E0E, 0x0707070707070707,
    0xC4D0C2C8C1C4D0C1, 0x6862981934B01A31, 0x8C0D46162C8C2616, 0x830B4313830B4313,
    0xF0F0F0F0F0F0F0F0, 0x78783C3C78783C3C, 0x1E1E0F0F1E1E0F0F, 0xE8E2E4E1E8E2E4E1,
    0x7471B83A72743AB8, 0x9C1D8E2E5C9C4E8E, 0x8717472787174727, 0xD4C9D1CAD2C5D1CA,
    0x6A655A9935B2599A, 0xAC2DA6564DAC5696, 0xA3538B2BA353934B, 0xCCCC3333CCCC3333,
    0x6C6C3636666C3636, 0xC3C3C3C3C3C3C3C3, 0xAA55AA55AA55AA55, 0x1F1F1F1F1F1F1F1F,
    0x8FC78FC78FC78FC7, 0xE3F1E3F1E3F1E3F1, 0xF8F8F8F8F8F8F8F8, 0x3B2F3D373E3B2F3E,
    0x979D67E6CB4FE5CE, 0x73F2D9E9D373D9E9, 0x7CF4BCEC7CF4BCEC, 0x3F3F3F3F3F3F3F3F,
    0x6060181860601818, 0xF3F3F9F9F3F3F9F9, 0xFCFCFCFCFCFCFCFC,
};

constexpr size_t kExtra6 = 64, kExtra7 = 65, kGroups = 66, kToEnd = 67;
constexpr size_t kToB1 = 68, kToB1Plus1 = 69, kToB1Plus2 = 70, kToB2Plus1 = 71;
constexpr uint8_t kWhite = 4;
constexpr uint32_t kValues = 47;

uint8_t patternByte(uint32_t value, uint32_t phase) {
  return static_cast<uint8_t>(kPatterns[value] >> (56 - 8 * phase));
}

// directLow: the smallest direct length (0 for copies, 1 for literals); direct lengths run to
// directLow + 63, then + 6 bits, + 7 bits and groups follow.
void putLength(BitWriter& w, const char* const* codes, uint32_t n, uint32_t directLow) {
  const uint32_t base6 = directLow + 64, base7 = directLow + 128, baseGroups = directLow + 256;
  if (n < base6) {
    w.bits(codes[n - directLow]);
  } else if (n < base7) {
    w.bits(codes[kExtra6]);
    w.put(n - base6, 6);
  } else if (n < baseGroups) {
    w.bits(codes[kExtra7]);
    w.put(n - base7, 7);
  } else {
    w.bits(codes[kGroups]);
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
    w.bits(kCopyCodes[kToEnd]);
    return;
  }
  if (o.relative && n > 0) {
    size_t i = 0;
    while (list[i] <= int64_t{pos}) ++i;
    const int64_t b1 = list[i], b2 = list[i + 1];
    const struct {
      int64_t at;
      size_t code;
    } targets[] = {{b1 + 1, kToB1Plus1}, {b1, kToB1}, {b1 + 2, kToB1Plus2}, {b2 + 1, kToB2Plus1}};
    for (const auto& t : targets) {
      if (t.at == static_cast<int64_t>(to)) {
        w.bits(kCopyCodes[t.code]);
        return;
      }
    }
  }
  putLength(w, kCopyCodes, n, 0);
}

}  // namespace

std::vector<uint8_t> encodeStrip(const CellImage& image, uint32_t top, uint32_t rows,
                                 const Options& o) {
  const uint32_t cells = image.cellsPerRow();
  std::vector<uint8_t> older(cells, kWhite), prev(cells, kWhite);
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
        w.bits(kLiteralCodes[kToEnd]);
      } else {
        putLength(w, kLiteralCodes, end - pos, 1);
      }
      for (; pos < end; ++pos) w.bits(kCellCodes[cur[pos]]);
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
      const uint8_t byte = patternByte(image.at(x / 8, y), phase);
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
      uint32_t best = kWhite, bestDistance = 65;
      for (uint32_t v = 0; v < kValues; ++v) {
        uint32_t d = 0;
        for (uint32_t j = 0; j < 8; ++j)
          d += std::popcount(static_cast<uint32_t>(block[j] ^ patternByte(v, j)));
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
