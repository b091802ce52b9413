// rescale_core.cpp: point sampling of one framed channel through two index tables.
//
// Output column k samples source column floor(k x xDen / xNum) and output row k source row
// floor(k x yDen / yNum): the pixel under the left (top) edge of the output pixel's footprint,
// no rounding and no floating point.  The tables are built once by quotient-and-remainder
// stepping; the row loop only looks entries up, builds whole 32-bit words and copies an output
// row instead of sampling it again whenever the source row repeats.
//
//   i_rescaleFramed, i_rescale, i_getRescaleTableSize, i_getRescaleTableParts,
//   i_makeRescaleTables, i_getRescaleTableDims, i_rescaleRowsByTable, i_rescaleGrayFramed,
//   i_rescaleGray, i_rescaleAreaMap8bpp
//
// Notes:
//  1. The x entry is a bit index at depth 1, a byte index at depth 8 and, at depth 4, the byte
//     holding the pixel with a shift entry of 4 (high nibble) or 0 (low nibble).  The y entry
//     is the byte offset of the source row from the first image row, so a block suits only
//     sources of the depth and bytes per line it was built for; the row loop still refuses a
//     window whose last entries reach past the source it is given.
//  2. Sizes and offsets are computed in 64 bits; a y offset that does not fit 32 bits is
//     stored as the largest 32-bit value, which the row loop refuses.
//  3. Every output row is written in whole words up to the word of its last pixel, the bits
//     past the last pixel 0.
//  4. Interpolating and area-map rescaling are not provided: their first step, the 8-bit
//     table builder, answers kIpNotImplemented, so their line functions are never reached.
//  5. The row loop looks at the window's x entries once: consecutive entries from a word
//     boundary (the identity map) make every row a copy of whole words, and 8-bit rows are
//     sampled twelve pixels at a time by one byte shuffle wherever a block's sources lie within
//     sixteen bytes (every block of an enlargement); the frames of 32 pixels keep the sixteen
//     bytes read from a block's base inside the source's rows.

#include <algorithm>
#include <climits>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "imagelib/not_provided/not_provided.h"
#include "imagelib/pixr.h"
#include "imagelib/wordio.h"

namespace {

constexpr int32_t kFrame = 32;

// Offset of the first image pixel from the top-left corner of the frame.
inline int64_t firstPixel(int32_t bytesPerLine, int32_t depth) {
  return int64_t{kFrame} * bytesPerLine + kFrame * depth / 8;
}
constexpr int64_t kHeaderBytes = sizeof(RescaleTables);

inline int32_t* xTable(RescaleTables* t) {
  return reinterpret_cast<int32_t*>(t + 1);
}
inline const int32_t* xTable(const RescaleTables* t) {
  return reinterpret_cast<const int32_t*>(t + 1);
}
inline const int32_t* yTable(const RescaleTables* t) {
  return xTable(t) + t->xEntries;
}
inline const uint8_t* shiftTable(const RescaleTables* t) {
  return reinterpret_cast<const uint8_t*>(yTable(t) + t->yEntries);
}

inline bool knownDepth(int32_t depth) {
  return depth == 1 || depth == 4 || depth == 8;
}

inline int32_t rowWords(int32_t width, int32_t depth) {
  return static_cast<int32_t>((int64_t{width} * depth + 31) / 32);
}

// Samples words [first, end) of an output row of w pixels from the source row at s.
void sampleWords(const uint8_t* s, uint8_t* d, int32_t first, int32_t end, int32_t w, int32_t depth,
                 const int32_t* x, const uint8_t* shifts) {
  const int32_t per = 32 / depth;
  for (int32_t k = first; k < end; ++k) {
    const int32_t n = std::min(per, w - k * per);
    const int32_t* xe = x + int64_t{k} * per;
    uint32_t word = 0;
    if (depth == 1) {
      int32_t cached = -1;
      uint32_t src = 0;
      for (int32_t i = 0; i < n; ++i) {
        const int32_t at = xe[i] >> 5;
        if (at != cached) {
          src = load32(s + 4 * int64_t{at});
          cached = at;
        }
        word = (word << 1) | ((src >> (31 - (xe[i] & 31))) & 1u);
      }
      word <<= (32 - n);
    } else if (depth == 8) {
      if (n == 4) {
        word = uint32_t{s[xe[0] ^ 3]} << 24 | uint32_t{s[xe[1] ^ 3]} << 16 |
               uint32_t{s[xe[2] ^ 3]} << 8 | uint32_t{s[xe[3] ^ 3]};
      } else {
        for (int32_t i = 0; i < n; ++i) word |= uint32_t{s[xe[i] ^ 3]} << (24 - 8 * i);
      }
    } else {
      const uint8_t* se = shifts + int64_t{k} * per;
      for (int32_t i = 0; i < n; ++i) {
        word |= ((uint32_t{s[xe[i] ^ 3]} >> se[i]) & 15u) << (28 - 4 * i);
      }
    }
    store32(d + 4 * int64_t{k}, word);
  }
}

// How the rows of one call are sampled, decided once from the x entries of the window.
//  - kCopy: the entries are consecutive from a word boundary (the identity map): each row is a
//    copy of whole source words, the last one cut after the last pixel.
//  - kShuffle (8-bit rows on processors with a byte shuffle): blocks of twelve output pixels
//    (three words) whose sources lie within the sixteen bytes from a word boundary, as every
//    block of an enlargement does, are one shuffle each; the other blocks and the row's tail
//    go through the word loop.
//  - kWords: the word loop alone.
enum class RowMode { kWords, kCopy, kShuffle };

constexpr int32_t kBlockPixels = 12;
constexpr int32_t kPlanBlocksOnStack = 512;  // rows of up to 6,144 pixels plan on the stack

struct RowPlan {
  RowMode mode = RowMode::kWords;
  int32_t blocks = 0;        // kShuffle: blocks whose 16-byte store stays within the row
  int32_t* base = nullptr;   // per block: the source byte of its sixteen, or -1 (word loop)
  uint8_t* masks = nullptr;  // per block: sixteen shuffle indices
};

#if defined(__x86_64__) || defined(__i386__)
bool hasByteShuffle() {
  static const bool ok = __builtin_cpu_supports("ssse3");
  return ok;
}

__attribute__((target("ssse3"))) void shuffleBlocks(const uint8_t* s, uint8_t* d,
                                                    const RowPlan& plan) {
  for (int32_t b = 0; b < plan.blocks; ++b) {
    if (plan.base[b] < 0) continue;
    const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + plan.base[b]));
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.masks + 16 * b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + kBlockPixels * int64_t{b}),
                     _mm_shuffle_epi8(src, m));
  }
}

// The shuffle of each block: output byte q (pixel q ^ 3 of the block) takes source byte
// base + ((x - base) ^ 3), base the word boundary at or below the block's least entry; a block
// whose entries leave those sixteen bytes, or the source row, keeps -1.
void planShuffles(const int32_t* x, int64_t lastColumn, RowPlan* plan) {
  for (int32_t b = 0; b < plan->blocks; ++b) {
    const int32_t* xe = x + kBlockPixels * int64_t{b};
    const auto [lo, hi] = std::minmax_element(xe, xe + kBlockPixels);
    const int32_t base = *lo & ~3;
    plan->base[b] = -1;
    if (*lo < 0 || *hi > lastColumn || *hi - base > 15) continue;
    uint8_t* m = plan->masks + 16 * b;
    for (int32_t q = 0; q < kBlockPixels; ++q) m[q] = static_cast<uint8_t>((xe[q ^ 3] - base) ^ 3);
    for (int32_t q = kBlockPixels; q < 16; ++q) m[q] = 0x80;  // the next block's first word
    plan->base[b] = base;
  }
}
#endif

bool consecutive(const int32_t* x, int32_t w) {
  for (int32_t k = 1; k < w; ++k) {
    if (x[k] != x[0] + k) return false;
  }
  return true;
}

// Samples one output row of w pixels from the source row at s (rowBytes: its whole words).
void sampleRow(const uint8_t* s, uint8_t* d, int32_t w, int32_t depth, const int32_t* x,
               const uint8_t* shifts, const RowPlan& plan, size_t rowBytes) {
  const int32_t words = static_cast<int32_t>(rowBytes / 4);
  if (plan.mode == RowMode::kCopy) {
    std::memcpy(d, s + int64_t{x[0]} * depth / 8, rowBytes);
    const int32_t tail = w - (words - 1) * (32 / depth);  // pixels in the last word
    uint8_t* last = d + 4 * int64_t{words - 1};
    store32(last, load32(last) & (~0u << (32 - tail * depth)));
    return;
  }
#if defined(__x86_64__) || defined(__i386__)
  if (plan.mode == RowMode::kShuffle) {
    shuffleBlocks(s, d, plan);
    for (int32_t b = 0; b < plan.blocks; ++b) {
      if (plan.base[b] < 0) sampleWords(s, d, 3 * b, 3 * b + 3, w, depth, x, shifts);
    }
    sampleWords(s, d, 3 * plan.blocks, words, w, depth, x, shifts);
    return;
  }
#endif
  sampleWords(s, d, 0, words, w, depth, x, shifts);
}

}  // namespace

uint32_t i_getRescaleTableParts(IPWState*, int32_t depth, int32_t width, int32_t height,
                                uint32_t* xBytes, uint32_t* yBytes, uint32_t* shiftBytes) {
  *xBytes = 4u * static_cast<uint32_t>(width);
  *yBytes = 4u * static_cast<uint32_t>(height);
  *shiftBytes = depth == 4 ? static_cast<uint32_t>(width) : 0u;
  return kIpOk;
}

uint32_t i_getRescaleTableSize(IPWState*, int32_t depth, int32_t width, int32_t height,
                               uint32_t* size) {
  if (width < 1 || height < 1 || size == nullptr) return kIpBadParam;
  if (!knownDepth(depth)) return kIpBadDepth;
  const int64_t bytes =
      kHeaderBytes + 4 * int64_t{width} + 4 * int64_t{height} + (depth == 4 ? width : 0);
  if (bytes > INT32_MAX) return kIpNoMemory;
  *size = static_cast<uint32_t>(bytes);
  return kIpOk;
}

uint32_t i_makeRescaleTables(IPWState* state, int32_t xNum, int32_t xDen, int32_t yNum,
                             int32_t yDen, int32_t srcBytesPerLine, int32_t depth, int32_t width,
                             int32_t height, uint32_t blockSize, RescaleTables* tables) {
  if (tables == nullptr) return kIpBadParam;
  if (width < 1 || height < 1) return kIpBadParam;
  uint32_t xb = 0, yb = 0, sb = 0;
  i_getRescaleTableParts(state, depth, width, height, &xb, &yb, &sb);
  const int64_t need = kHeaderBytes + 5 * int64_t{width} + 4 * int64_t{height};
  if (need - (depth == 4 ? 0 : width) > int64_t{blockSize}) return kIpBadParam;
  tables->xEntries = width;
  tables->xBytes = static_cast<int32_t>(xb);
  tables->yEntries = height;
  tables->yBytes = static_cast<int32_t>(yb);
  tables->shiftBytes = static_cast<int32_t>(sb);
  tables->shiftBytesAgain = static_cast<int32_t>(sb);
  if (!knownDepth(depth)) return kIpBadParam;
  if (xNum < 1 || yNum < 1 || xDen < 0 || yDen < 0) return kIpBadParam;

  int32_t* x = xTable(tables);
  auto* shifts = reinterpret_cast<uint8_t*>(x + width + height);
  const int64_t xq = xDen / xNum, xr = xDen - xq * xNum;
  int64_t pos = 0, acc = 0;
  for (int32_t k = 0; k < width; ++k) {
    if (depth == 4) {
      shifts[k] = (pos & 1) == 0 ? 4 : 0;
      x[k] = static_cast<int32_t>(pos >> 1);
    } else {
      x[k] = static_cast<int32_t>(pos);
    }
    pos += xq;
    acc += xr;
    if (acc >= xNum) acc -= xNum, ++pos;
  }
  int32_t* y = x + width;
  const int64_t yq = yDen / yNum, yr = yDen - yq * yNum;
  int64_t row = 0;
  acc = 0;
  for (int32_t k = 0; k < height; ++k) {
    const int64_t off = row * srcBytesPerLine;
    y[k] = off > INT32_MAX ? INT32_MAX : static_cast<int32_t>(off);
    row += yq;
    acc += yr;
    if (acc >= yNum) acc -= yNum, ++row;
  }
  return kIpOk;
}

uint32_t i_getRescaleTableDims(IPWState*, const RescaleTables* tables, int32_t* width,
                               int32_t* height) {
  if (tables == nullptr || width == nullptr || height == nullptr) return kIpBadParam;
  *width = tables->xEntries;
  *height = tables->yEntries;
  return kIpOk;
}

uint32_t i_rescaleRowsByTable(IPWState* state, const uint8_t* srcData, int32_t srcFramedWidth,
                              int32_t srcFramedHeight, int32_t srcBytesPerLine, int32_t srcDepth,
                              const RescaleTables* tables, uint8_t* dstData, int32_t x0, int32_t y0,
                              int32_t dstFramedWidth, int32_t dstFramedHeight,
                              int32_t dstBytesPerLine, int32_t dstDepth) {
  if (!knownDepth(srcDepth) || srcDepth != dstDepth) return kIpBadDepth;
  const int32_t depth = srcDepth;
  const int32_t srcWidth = srcFramedWidth - 2 * kFrame, srcHeight = srcFramedHeight - 2 * kFrame;
  const int32_t w = dstFramedWidth - 2 * kFrame, h = dstFramedHeight - 2 * kFrame;
  if (tables == nullptr) return kIpBadParam;
  if (w < 1 || h < 1) return kIpOk;
  if (x0 < 0 || int64_t{x0} + w > tables->xEntries) return kIpBadParam;
  if (y0 < 0 || int64_t{y0} + h > tables->yEntries) return kIpBadParam;
  if (depth == 4 && int64_t{x0} + w > tables->shiftBytes) return kIpBadParam;
  const int32_t* x = xTable(tables) + x0;
  const int32_t* y = yTable(tables) + y0;
  const int64_t lastColumn = depth == 4 ? (int64_t{srcWidth} - 1) >> 1 : int64_t{srcWidth} - 1;
  if (x[0] < 0 || x[w - 1] > lastColumn) return kIpBadParam;
  if (y[0] < 0 || int64_t{y[h - 1]} > (int64_t{srcHeight} - 1) * srcBytesPerLine) {
    return kIpBadParam;
  }
  const uint8_t* shifts = depth == 4 ? shiftTable(tables) + x0 : nullptr;
  const uint8_t* srcFirst = srcData + int64_t{kFrame} * srcBytesPerLine + kFrame * depth / 8;
  uint8_t* dstFirst = dstData + int64_t{kFrame} * dstBytesPerLine + kFrame * depth / 8;
  const size_t rowBytes = 4 * static_cast<size_t>(rowWords(w, depth));
  RowPlan plan;
  int32_t stackBase[kPlanBlocksOnStack];
  uint8_t stackMasks[16 * kPlanBlocksOnStack];
  void* heapPlan = nullptr;
  if (depth != 4 && x[0] % (32 / depth) == 0 && consecutive(x, w)) {
    plan.mode = RowMode::kCopy;
  }
#if defined(__x86_64__) || defined(__i386__)
  if (plan.mode == RowMode::kWords && depth == 8 && rowBytes >= 16 && hasByteShuffle()) {
    plan.blocks = static_cast<int32_t>((rowBytes - 16) / kBlockPixels + 1);
    plan.base = stackBase;
    plan.masks = stackMasks;
    if (plan.blocks > kPlanBlocksOnStack) {
      // Wider rows plan on the heap; without memory they take the word loop.
      heapPlan =
          state != nullptr ? ip_allocHeader(state, 20 * static_cast<size_t>(plan.blocks)) : nullptr;
      plan.masks = static_cast<uint8_t*>(heapPlan);
      plan.base = reinterpret_cast<int32_t*>(plan.masks + 16 * int64_t{plan.blocks});
    }
    if (plan.masks != nullptr) {
      plan.mode = RowMode::kShuffle;
      planShuffles(x, lastColumn, &plan);
    }
  }
#endif
  uint32_t rc = kIpOk;
  for (int32_t j = 0; j < h; ++j) {
    uint8_t* d = dstFirst + int64_t{j} * dstBytesPerLine;
    if (j > 0 && y[j] == y[j - 1]) {
      std::memcpy(d, d - dstBytesPerLine, rowBytes);
    } else {
      sampleRow(srcFirst + y[j], d, w, depth, x, shifts, plan, rowBytes);
    }
    // The 4- and 8-bit rows ask the yield callback directly after every row.
    if (depth != 1 && state != nullptr && state->yieldFn != nullptr &&
        state->yieldFn(state->yieldArg) != 0) {
      rc = kIpAborted;
      break;
    }
  }
  if (heapPlan != nullptr) ip_freeHeader(state, heapPlan);
  return rc;
}

uint32_t i_rescale(IPWState* state, int32_t xNum, int32_t xDen, int32_t yNum, int32_t yDen,
                   const uint8_t* srcData, int32_t srcFramedWidth, int32_t srcFramedHeight,
                   int32_t srcBytesPerLine, int32_t srcDepth, uint8_t* dstData,
                   int32_t dstFramedWidth, int32_t dstFramedHeight, int32_t dstBytesPerLine,
                   int32_t dstDepth) {
  if (!knownDepth(srcDepth) || srcDepth != dstDepth) return kIpBadDepth;
  if (xNum < 1 || xDen < 1 || yNum < 1 || yDen < 1) return kIpBadParam;
  const int64_t srcWidth = srcFramedWidth - 2 * kFrame, srcHeight = srcFramedHeight - 2 * kFrame;
  const int32_t width = dstFramedWidth - 2 * kFrame, height = dstFramedHeight - 2 * kFrame;
  const int64_t maxWidth = (srcWidth * xNum + xDen - 1) / xDen;
  const int64_t maxHeight = (srcHeight * yNum + yDen - 1) / yDen;
  uint32_t size = 0;
  uint32_t rc = i_getRescaleTableSize(state, srcDepth, width, height, &size);
  if (rc != kIpOk) return rc;
  auto* tables =
      state == nullptr ? nullptr : static_cast<RescaleTables*>(ip_allocHeader(state, size));
  if (tables == nullptr) return kIpNoMemory;
  rc = i_makeRescaleTables(state, xNum, xDen, yNum, yDen, srcBytesPerLine, srcDepth, width, height,
                           size, tables);
  const int64_t w = std::min<int64_t>(width, maxWidth), h = std::min<int64_t>(height, maxHeight);
  if (rc == kIpOk && w > 0 && h > 0) {
    rc = i_rescaleRowsByTable(state, srcData, srcFramedWidth, srcFramedHeight, srcBytesPerLine,
                              srcDepth, tables, dstData, 0, 0, static_cast<int32_t>(w) + 2 * kFrame,
                              static_cast<int32_t>(h) + 2 * kFrame, dstBytesPerLine, dstDepth);
  }
  ip_freeHeader(state, tables);
  return rc;
}

uint32_t i_rescaleFramed(IPWState* state, const uint8_t* srcData, int32_t srcFramedWidth,
                         int32_t srcFramedHeight, int32_t srcBytesPerLine, int32_t srcDepth,
                         uint8_t* dstData, int32_t dstFramedWidth, int32_t dstFramedHeight,
                         int32_t dstBytesPerLine, int32_t dstDepth) {
  return i_rescale(state, dstFramedWidth - 2 * kFrame, srcFramedWidth - 2 * kFrame,
                   dstFramedHeight - 2 * kFrame, srcFramedHeight - 2 * kFrame, srcData,
                   srcFramedWidth, srcFramedHeight, srcBytesPerLine, srcDepth, dstData,
                   dstFramedWidth, dstFramedHeight, dstBytesPerLine, dstDepth);
}

uint32_t i_rescaleGray(IPWState* state, int32_t, int32_t, int32_t, int32_t, const uint8_t* srcData,
                       int32_t, int32_t, int32_t srcBytesPerLine, int32_t srcDepth,
                       uint8_t* dstData, int32_t dstFramedWidth, int32_t dstFramedHeight,
                       int32_t dstBytesPerLine, int32_t dstDepth) {
  if (srcDepth != dstDepth || (srcDepth != 4 && srcDepth != 8)) return kIpBadDepth;
  const uint32_t rc = ip_make8bppRescaleTable(state);
  if (rc != kIpOk) return rc;
  // With a table: four output rows at a time, then the rest one by one (note 4).
  const uint8_t* src = srcData + firstPixel(srcBytesPerLine, srcDepth);
  uint8_t* dst = dstData + firstPixel(dstBytesPerLine, dstDepth);
  const int32_t width = dstFramedWidth - 2 * kFrame, height = dstFramedHeight - 2 * kFrame;
  int32_t y = 0;
  for (; y + 4 <= height; y += 4) {
    ip_arbRescale8bppFourLines(state, src, srcBytesPerLine, dst + int64_t{y} * dstBytesPerLine,
                               dstBytesPerLine, width, nullptr);
  }
  for (; y < height; ++y) {
    ip_arbRescale8bppOneLine(state, src, srcBytesPerLine, dst + int64_t{y} * dstBytesPerLine, width,
                             nullptr);
  }
  return kIpOk;
}

uint32_t i_rescaleAreaMap8bpp(IPWState* state, int32_t, int32_t, int32_t, int32_t,
                              const uint8_t* srcData, int32_t, int32_t, int32_t srcBytesPerLine,
                              uint8_t* dstData, int32_t dstFramedWidth, int32_t dstFramedHeight,
                              int32_t dstBytesPerLine) {
  const uint32_t rc = ip_make8bppAreaMapTable(state);
  if (rc != kIpOk) return rc;
  const uint8_t* src = srcData + firstPixel(srcBytesPerLine, 8);
  uint8_t* dst = dstData + firstPixel(dstBytesPerLine, 8);
  const int32_t width = dstFramedWidth - 2 * kFrame, height = dstFramedHeight - 2 * kFrame;
  for (int32_t y = 0; y < height; ++y) {
    ip_areaMap8bppLine(state, src, srcBytesPerLine, dst + int64_t{y} * dstBytesPerLine, width,
                       nullptr);
  }
  return kIpOk;
}

uint32_t i_rescaleGrayFramed(IPWState* state, const uint8_t* srcData, int32_t srcFramedWidth,
                             int32_t srcFramedHeight, int32_t srcBytesPerLine, int32_t srcDepth,
                             uint8_t* dstData, int32_t dstFramedWidth, int32_t dstFramedHeight,
                             int32_t dstBytesPerLine, int32_t dstDepth) {
  return i_rescaleGray(state, dstFramedWidth - 2 * kFrame, srcFramedWidth - 2 * kFrame,
                       dstFramedHeight - 2 * kFrame, srcFramedHeight - 2 * kFrame, srcData,
                       srcFramedWidth, srcFramedHeight, srcBytesPerLine, srcDepth, dstData,
                       dstFramedWidth, dstFramedHeight, dstBytesPerLine, dstDepth);
}
