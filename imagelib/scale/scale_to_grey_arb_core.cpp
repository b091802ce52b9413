// scale_to_grey_arb_core.cpp: the cores of the scale-to-grey reduction by any factor.
//
// A bilevel image becomes 4-bit grey: each output pixel is the share of white source pixels
// in a box window, scaled to 0 .. 15.  All arithmetic lives in two tables: the area-map table
// holds, for every bit pattern of one window row, that row's white weight times 15 x 2^24;
// the column table holds where each output column's window starts in a source row.  A row of
// output then costs one shift-and-mask and one lookup per window row and pixel.
//
//   i_makeAreaMapTableV, i_makeAreaMapTable, i_fillAreaMapWeights, i_boxWindowSize,
//   i_boxWeightFunc, i_getScaleToGrayArbTabSize, ip_getScaleToGrayArbTabSize,
//   i_fillScaleToGrayArbTab, ip_fillScaleToGrayArbTab, i_scaleToGrayArb, ip_scaleToGrayArbRow
//
// Notes:
//  1. The window of output column x starts at source column floor(x x step - width / 2 +
//     0.00001) of the image, step = source width / target width: for a reduction by 2 it
//     covers columns 2x - 1 and 2x, by 3 columns 3x - 1 .. 3x + 1, so windows at the edges
//     read frame pixels.  Rows are placed the same way.
//  2. Values are stored as trunc(weight x 15 x 2^24 + 0.9): with box weights a window of n
//     pixels holding c white ones gives floor(15 c / n), exact multiples not falling one short.
//  3. The window width is at most 16 (2^16 values per window row).

#include <cmath>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "imagelib/pixr.h"
#include "imagelib/wordio.h"

namespace {

constexpr int32_t kMaxWindowWidth = 16;

inline int64_t valuesOffset() {
  return static_cast<int64_t>(offsetof(AreaMapTable, values));
}

}  // namespace

uint32_t i_boxWindowSize(IPWState*, double xRatio, double yRatio, double parameter, int32_t* width,
                         int32_t* height) {
  *width = static_cast<int32_t>(std::ceil(1.0 / xRatio) * parameter);
  *height = static_cast<int32_t>(std::ceil(1.0 / yRatio) * parameter);
  return kIpOk;
}

uint32_t i_boxWeightFunc(IPWState*, double, int32_t windowWidth, int32_t windowHeight, int32_t,
                         int32_t, double, double, double, double* weights) {
  const double w = 1.0 / (double(windowWidth) * windowHeight);
  for (int64_t i = 0; i < int64_t{windowWidth} * windowHeight; ++i) weights[i] = w;
  return kIpOk;
}

uint32_t i_makeAreaMapTableV(IPWState* state, int32_t xNum, int32_t xDen, int32_t yNum,
                             int32_t yDen, int32_t maxW, int32_t maxH, uint32_t* size) {
  if (size == nullptr || xNum < 1 || xDen < 1 || yNum < 1 || yDen < 1) return kIpBadParam;
  if (xNum > xDen || maxW < 1 || maxH < 1) return kIpBadParam;
  int32_t w = 0, h = 0;
  i_boxWindowSize(state, double(xNum) / xDen, double(yNum) / yDen, 1.0, &w, &h);
  w = w < maxW ? w : maxW;
  h = h < maxH ? h : maxH;
  if (w > kMaxWindowWidth) return kIpBadParam;
  const int64_t bytes = valuesOffset() + 4 * (int64_t{1} << w) * h + 4;
  if (bytes > INT32_MAX) return kIpNoMemory;
  *size = static_cast<uint32_t>(bytes);
  return kIpOk;
}

uint32_t i_fillAreaMapWeights(IPWState* state, AreaMapTable* table) {
  const int32_t ww = table->windowWidth, wh = table->windowHeight;
  auto* weights = static_cast<double*>(ip_allocHeader(state, sizeof(double) * size_t(ww) * wh));
  if (weights == nullptr) return kIpNoMemory;
  i_boxWeightFunc(state, table->xRatio, ww, wh, table->unclampedWidth, table->unclampedHeight, 0.0,
                  0.0, 1.0, weights);
  const double scale = double((1u << table->bits) - 1u) * 16777216.0;
  const uint32_t patterns = 1u << ww;
  for (int32_t r = 0; r < wh; ++r) {
    for (uint32_t p = 0; p < patterns; ++p) {
      double s = 0.0;
      for (int32_t i = 0; i < ww; ++i) {
        if (((p >> (ww - 1 - i)) & 1u) != 0) s += weights[r * ww + i];
      }
      table->values[size_t(r) * patterns + (~p & (patterns - 1))] =
          static_cast<uint32_t>(s * scale + 0.9);
    }
  }
  ip_freeHeader(state, weights);
  return kIpOk;
}

uint32_t i_makeAreaMapTable(IPWState* state, int32_t xNum, int32_t xDen, int32_t yNum, int32_t yDen,
                            int32_t bits, int32_t maxW, int32_t maxH, AreaMapTable* table) {
  if (xNum > xDen || (bits != 4 && bits != 8)) return kIpBadParam;
  table->phases = 1;
  table->xRatio = double(xNum) / xDen;
  table->yRatio = double(yNum) / yDen;
  i_boxWindowSize(state, table->xRatio, table->yRatio, 1.0, &table->unclampedWidth,
                  &table->unclampedHeight);
  table->windowWidth = table->unclampedWidth < maxW ? table->unclampedWidth : maxW;
  table->windowHeight = table->unclampedHeight < maxH ? table->unclampedHeight : maxH;
  table->entries = (1 << table->windowWidth) * table->windowHeight;
  table->bits = bits;
  return i_fillAreaMapWeights(state, table);
}

uint32_t ip_getScaleToGrayArbTabSize(IPWState*, int32_t count, uint32_t* size) {
  if (count < 1) return kIpInternal;
  const int64_t bytes = int64_t{count} * sizeof(ScaleToGrayArbEntry);
  if (bytes > INT32_MAX) return kIpNoMemory;
  *size = static_cast<uint32_t>(bytes);
  return kIpOk;
}

// The entries behind the table's header of what it was built for.
uint32_t i_getScaleToGrayArbTabSize(IPWState* state, int32_t count, uint32_t* size) {
  uint32_t entries = 0;
  const uint32_t rc = ip_getScaleToGrayArbTabSize(state, count, &entries);
  if (rc != kIpOk) return rc;
  const int64_t bytes = static_cast<int64_t>(offsetof(ScaleToGrayArbTable, entries)) + entries;
  if (bytes > INT32_MAX) return kIpNoMemory;
  *size = static_cast<uint32_t>(bytes);
  return kIpOk;
}

uint32_t ip_fillScaleToGrayArbTab(IPWState*, int32_t windowWidth, int32_t firstColumn,
                                  int32_t count, double step, ScaleToGrayArbEntry* entries) {
  const int32_t ww = windowWidth;
  const int32_t half = ww / 2;
  double pos = firstColumn * step + 32.0;
  for (int32_t k = 0; k < count; ++k) {
    const auto start = static_cast<int32_t>(pos - half + 0.00001);
    const int32_t rem = 32 - (start & 31);
    ScaleToGrayArbEntry& e = entries[k];
    e.word = static_cast<uint32_t>(start >> 5);
    if (rem >= ww) {
      e.shiftA = static_cast<uint16_t>(rem - ww);
      e.shiftB = -1;
    } else {
      e.shiftA = static_cast<uint16_t>(ww - rem);
      e.shiftB = static_cast<int16_t>(rem - ww + 32);
    }
    pos += step;
  }
  return kIpOk;
}

uint32_t i_fillScaleToGrayArbTab(IPWState* state, const AreaMapTable* areaMap, int32_t firstColumn,
                                 int32_t count, double step, ScaleToGrayArbTable* table) {
  return ip_fillScaleToGrayArbTab(state, areaMap->windowWidth, firstColumn, count, step,
                                  table->entries);
}

void ip_scaleToGrayArbRow(IPWState*, const uint8_t* srcRow, int32_t srcBytesPerLine,
                          const AreaMapTable* areaMap, const ScaleToGrayArbEntry* columns,
                          uint8_t* dstRow, int32_t width) {
  const int32_t wh = areaMap->windowHeight;
  const uint32_t patterns = 1u << areaMap->windowWidth;
  const uint32_t mask = patterns - 1u;
  const uint32_t* values = areaMap->values;
  uint32_t word = 0;
  for (int32_t k = 0; k < width; ++k) {
    const ScaleToGrayArbEntry& e = columns[k];
    const uint8_t* at = srcRow + 4 * int64_t{e.word};
    uint32_t sum = 0;
    if (e.shiftB < 0) {
      for (int32_t r = 0; r < wh; ++r, at += srcBytesPerLine) {
        sum += values[r * patterns + ((load32(at) >> e.shiftA) & mask)];
      }
    } else {
      for (int32_t r = 0; r < wh; ++r, at += srcBytesPerLine) {
        const uint32_t pattern = (load32(at) << e.shiftA) | (load32(at + 4) >> e.shiftB);
        sum += values[r * patterns + (pattern & mask)];
      }
    }
    word = (word << 4) | ((sum >> 24) & 15u);
    if ((k & 7) == 7) {
      store32(dstRow + 4 * int64_t{k / 8}, word);
      word = 0;
    }
  }
  if ((width & 7) != 0) {
    store32(dstRow + 4 * int64_t{width / 8}, word << (4 * (8 - (width & 7))));
  }
}

namespace {

// ---- the counting path: windows of at most 4 columns and 3 rows with box weights ----
//
// The rows of a window are first added column by column into a count row of 2 bits a column
// (the number of black pixels of that column in the window's rows, 0 .. 3), as a stream of
// 64-bit words, most significant bits first, column c at bit 2c.  A window of w columns is
// then one field of 2w bits, and one lookup turns it into the pixel.  With box weights a row's
// value depends only on how many of its pixels are black, and the sum of at most three rows'
// values, shifted by 24, depends only on the window's total: the lookup table is computed from
// the area-map values themselves with the rows filled top first, so it gives what the
// row-by-row sum gives.

constexpr int32_t kMaxCountWidth = 4;
constexpr int32_t kMaxCountHeight = 3;

// Spreads the 32 bits of x to the even bits of a 64-bit value, the top bit to bit 62.
inline uint64_t spread(uint32_t x) {
  uint64_t v = x;
  v = (v | v << 16) & 0x0000FFFF0000FFFFull;
  v = (v | v << 8) & 0x00FF00FF00FF00FFull;
  v = (v | v << 4) & 0x0F0F0F0F0F0F0F0Full;
  v = (v | v << 2) & 0x3333333333333333ull;
  v = (v | v << 1) & 0x5555555555555555ull;
  return v;
}

// The count row of h source rows (h 1 .. 3) of words 32-bit words, at row, into counts[words
// + 1] (the last word 0, so that a field may reach into it).  The spreading is the processor's
// bit deposit where it has one (chosen once).
// Word i of the h rows added column by column: the low and high bit of each column's count.
inline void columnCounts(const uint8_t* row, int32_t bpl, int32_t h, int32_t i, uint32_t* lo,
                         uint32_t* hi) {
  const uint32_t a = load32(row + 4 * int64_t{i});
  *lo = a;
  *hi = 0;
  if (h >= 2) {
    const uint32_t b = load32(row + bpl + 4 * int64_t{i});
    *lo = a ^ b;
    *hi = a & b;
    if (h == 3) {
      const uint32_t c = load32(row + 2 * int64_t{bpl} + 4 * int64_t{i});
      *hi |= c & *lo;
      *lo ^= c;
    }
  }
}

#if defined(__x86_64__)
__attribute__((target("bmi2"))) void countRowDeposit(const uint8_t* row, int32_t bpl, int32_t h,
                                                     int32_t words, uint64_t* counts) {
  constexpr uint64_t kEven = 0x5555555555555555ull;
  for (int32_t i = 0; i < words; ++i) {
    uint32_t lo = 0, hi = 0;
    columnCounts(row, bpl, h, i, &lo, &hi);
    counts[i] = _pdep_u64(hi, kEven << 1) | _pdep_u64(lo, kEven);
  }
  counts[words] = 0;
}
#endif

void countRowSpread(const uint8_t* row, int32_t bpl, int32_t h, int32_t words, uint64_t* counts) {
  for (int32_t i = 0; i < words; ++i) {
    uint32_t lo = 0, hi = 0;
    columnCounts(row, bpl, h, i, &lo, &hi);
    counts[i] = (spread(hi) << 1) | spread(lo);
  }
  counts[words] = 0;
}

using CountRowFn = void (*)(const uint8_t*, int32_t, int32_t, int32_t, uint64_t*);
CountRowFn countRowFn() {
#if defined(__x86_64__)
  static const CountRowFn chosen =
      __builtin_cpu_supports("bmi2") ? countRowDeposit : countRowSpread;
  return chosen;
#else
  return countRowSpread;
#endif
}

// The bits of the count stream from bit at, bits of them (1 .. 64), in the low bits.
inline uint64_t field(const uint64_t* counts, int64_t at, int32_t bits) {
  const int64_t word = at >> 6;
  const auto off = static_cast<uint32_t>(at & 63);
  // (next >> 1) >> (63 - off) is next >> (64 - off), and 0 for off 0, without a branch.
  const uint64_t top = (counts[word] << off) | ((counts[word + 1] >> 1) >> (63 - off));
  return top >> (64 - bits);
}

// Whether the table suits the counting path.
bool countable(const AreaMapTable* t) {
  return t->windowWidth >= 1 && t->windowWidth <= kMaxCountWidth && t->windowHeight >= 1 &&
         t->windowHeight <= kMaxCountHeight;
}

// pixel[index] for every field of ww 2-bit column counts (counts above wh never occur).
void greyOfCounts(const AreaMapTable* t, uint8_t* grey) {
  const int32_t ww = t->windowWidth, wh = t->windowHeight;
  const uint32_t patterns = 1u << ww;
  for (uint32_t index = 0; index < (1u << (2 * ww)); ++index) {
    uint32_t sum = 0;
    for (int32_t r = 0; r < wh; ++r) {
      uint32_t pattern = 0;  // black where the column has more than r black pixels
      for (int32_t i = 0; i < ww; ++i) {
        const uint32_t c = (index >> (2 * (ww - 1 - i))) & 3u;
        pattern = (pattern << 1) | (c > uint32_t(r) ? 1u : 0u);
      }
      sum += t->values[r * patterns + pattern];
    }
    grey[index] = static_cast<uint8_t>((sum >> 24) & 15u);
  }
}

// The window start columns of the output columns (framed source columns).
inline int64_t windowStart(const ScaleToGrayArbEntry& e, int32_t ww) {
  const int32_t rem = e.shiftB < 0 ? e.shiftA + ww : ww - e.shiftA;
  return int64_t{e.word} * 32 + (32 - rem);
}

void countingRows(const uint8_t* srcData, int32_t srcBpl, int32_t firstRow, int32_t rowCount,
                  const AreaMapTable* areaMap, const ScaleToGrayArbTable* columns, uint8_t* dst,
                  int32_t dstWidth, int32_t dstBpl, uint64_t* counts, int64_t* starts) {
  const int32_t ww = areaMap->windowWidth, wh = areaMap->windowHeight;
  const int32_t words = srcBpl / 4;
  uint8_t grey[1 << (2 * kMaxCountWidth)];
  greyOfCounts(areaMap, grey);
  bool regular = ww == 2;
  for (int32_t k = 0; k < dstWidth; ++k) {
    starts[k] = 2 * windowStart(columns->entries[k], ww);
    regular = regular && starts[k] == starts[0] + 2 * int64_t{k} * ww;
  }
  // Windows of 2 columns side by side: 8 output pixels from one field of 32 bits.
  uint8_t pairs[256];
  if (regular && ww == 2) {
    for (uint32_t b = 0; b < 256; ++b) pairs[b] = uint8_t(grey[b >> 4] << 4 | grey[b & 15]);
  }
  const double yStep = 1.0 / areaMap->yRatio;
  const int32_t half = wh / 2;
  double y = firstRow * yStep + 32.0;
  const int32_t fullWords = dstWidth / 8;
  const CountRowFn countRow = countRowFn();
  for (int32_t j = 0; j < rowCount; ++j, y += yStep) {
    const auto row = static_cast<int32_t>(y - half + 0.00001);
    countRow(srcData + int64_t{row} * srcBpl, srcBpl, wh, words, counts);
    uint8_t* out = dst + int64_t{j} * dstBpl;
    int32_t k = 0;
    const uint32_t mask = (1u << (2 * ww)) - 1u;
    for (int32_t m = 0; m < fullWords; ++m, k += 8) {
      uint32_t word = 0;
      if (regular) {  // windows of 2 columns side by side: two pixels a byte of the field
        const auto f = static_cast<uint32_t>(field(counts, starts[k], 32));
        word = uint32_t{pairs[f >> 24]} << 24 | uint32_t{pairs[(f >> 16) & 0xFF]} << 16 |
               uint32_t{pairs[(f >> 8) & 0xFF]} << 8 | pairs[f & 0xFF];
      } else if (starts[k + 7] - starts[k] + 2 * ww <= 64) {  // the 8 windows in one field
        const uint64_t f = field(counts, starts[k], 64);
        for (int32_t i = 0; i < 8; ++i) {
          const auto shift = static_cast<int32_t>(64 - (starts[k + i] - starts[k]) - 2 * ww);
          word = word << 4 | grey[(f >> shift) & mask];
        }
      } else {
        for (int32_t i = 0; i < 8; ++i)
          word = word << 4 | grey[field(counts, starts[k + i], 2 * ww)];
      }
      store32(out + 4 * int64_t{m}, word);
    }
    uint32_t word = 0;
    for (; k < dstWidth; ++k) {
      word = word << 4 | grey[field(counts, starts[k], 2 * ww)];
      if ((k & 7) == 7) {
        store32(out + 4 * int64_t{k / 8}, word);
        word = 0;
      }
    }
    if ((dstWidth & 7) != 0) {
      store32(out + 4 * int64_t{dstWidth / 8}, word << (4 * (8 - (dstWidth & 7))));
    }
  }
}

}  // namespace

uint32_t i_scaleToGrayArb(IPWState* state, const uint8_t* srcData, int32_t srcBytesPerLine,
                          int32_t firstRow, int32_t rowCount, const AreaMapTable* areaMap,
                          const ScaleToGrayArbTable* columns, uint8_t* dstFirstPixel,
                          int32_t dstWidth, int32_t dstBytesPerLine) {
  if (countable(areaMap) && state != nullptr) {
    const int32_t words = srcBytesPerLine / 4;
    auto* counts = static_cast<uint64_t*>(ip_allocHeader(state, 8 * (size_t(words) + 1)));
    auto* starts = static_cast<int64_t*>(ip_allocHeader(state, 8 * size_t(dstWidth)));
    if (counts != nullptr && starts != nullptr) {
      countingRows(srcData, srcBytesPerLine, firstRow, rowCount, areaMap, columns, dstFirstPixel,
                   dstWidth, dstBytesPerLine, counts, starts);
    }
    ip_freeHeader(state, counts);
    ip_freeHeader(state, starts);
    if (counts != nullptr && starts != nullptr) return kIpOk;
  }
  const double yStep = 1.0 / areaMap->yRatio;
  const int32_t half = areaMap->windowHeight / 2;
  double y = firstRow * yStep + 32.0;
  for (int32_t j = 0; j < rowCount; ++j) {
    const auto row = static_cast<int32_t>(y - half + 0.00001);
    ip_scaleToGrayArbRow(state, srcData + int64_t{row} * srcBytesPerLine, srcBytesPerLine, areaMap,
                         columns->entries, dstFirstPixel + int64_t{j} * dstBytesPerLine, dstWidth);
    y += yStep;
  }
  return kIpOk;
}
