// scale_to_grey_arb_core.cpp: the cores of the scale-to-grey reduction by any factor.
//
// A bilevel image becomes 4-bit grey: each output pixel is the share of white source pixels
// in a box window, scaled to 0 .. 15.  All arithmetic lives in two tables: the area-map table
// holds, for every bit pattern of one window row, that row's white weight times 15 x 2^24;
// the column table holds where each output column's window starts in a source row.  A row of
// output then costs one shift-and-mask and one lookup per window row and pixel.
//
//   i_makeAreaMapTableV, i_makeAreaMapTable, i_fillAreaMapWeights, i_boxWindowSize,
//   i_boxWeightFunc, i_getScaleToGrayArbTabSize, i_fillScaleToGrayArbTab, i_scaleToGrayArb,
//   ip_scaleToGrayArbRow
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
  auto* weights = static_cast<double*>(ip_alloc0(state, sizeof(double) * size_t(ww) * wh));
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
  ip_free0(state, weights);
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

uint32_t i_getScaleToGrayArbTabSize(IPWState*, int32_t count, uint32_t* size) {
  if (count < 1) return kIpInternal;
  const int64_t bytes = static_cast<int64_t>(offsetof(ScaleToGrayArbTable, entries)) +
                        int64_t{count} * sizeof(ScaleToGrayArbEntry);
  if (bytes > INT32_MAX) return kIpNoMemory;
  *size = static_cast<uint32_t>(bytes);
  return kIpOk;
}

uint32_t i_fillScaleToGrayArbTab(IPWState*, const AreaMapTable* areaMap, int32_t firstColumn,
                                 int32_t count, double step, ScaleToGrayArbTable* table) {
  const int32_t ww = areaMap->windowWidth;
  const int32_t half = ww / 2;
  double pos = firstColumn * step + 32.0;
  for (int32_t k = 0; k < count; ++k) {
    const auto start = static_cast<int32_t>(pos - half + 0.00001);
    const int32_t rem = 32 - (start & 31);
    ScaleToGrayArbEntry& e = table->entries[k];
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

uint32_t i_scaleToGrayArb(IPWState* state, const uint8_t* srcData, int32_t srcBytesPerLine,
                          int32_t firstRow, int32_t rowCount, const AreaMapTable* areaMap,
                          const ScaleToGrayArbTable* columns, uint8_t* dstFirstPixel,
                          int32_t dstWidth, int32_t dstBytesPerLine) {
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
