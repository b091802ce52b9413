// rescale_under_mask.cpp: rescaling an 8-bit image through a 1-bit mask, and the average table.
//
// Only source pixels under set mask bits contribute; each mask row and column maps to an output
// row and column by a float scale, truncated and held to the output's last row or column.
// Mode 1 stores the rounded average of the pixels that reach an output pixel, modes 0 and 2
// the smallest and the largest.  The working functions validate, build their maps and buffers
// and then ask the run finder for the set runs of the first mask row; this system does not
// provide the run finder (6), so each of them ends there, after releasing what it made.
// Nothing in the system calls the family.
//
//   w_rescaleUnderMask, w_createMaskRescaleBand, w_rescaleUnderMaskBand,
//   w_destroyMaskRescaleBand, w_paintLabelsUnderMask, i_makeAverageTable, i_freeAverageTable
//
// Notes:
//  1. The average table belongs to the library state, so readers on different threads never
//     share it.  Row k - 2 (k = 2 .. n) holds for every sum s of k pixels (0 .. 255 k) the
//     rounded mean (2 s + k) / (2 k); a count of 1 uses the sum itself.  A table for at least n
//     is kept; a smaller one is rebuilt.  The call that creates it releases it at its end.
//  2. n is bounded (kMaxAverageCount): the table grows with n squared, and a scale that asks
//     for more pixels per output pixel is refused (2) rather than allocated.
//  3. The source (and the selection image) must cover the mask's rows from its first row on and
//     be at least as wide as the mask, since every mask pixel reads the pixel beside it.

#include <cmath>
#include <cstring>

#include "imagelib/not_provided/not_provided.h"
#include "imagelib/pixr.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("rescale1");

constexpr int32_t kMaxAverageCount = 64;
constexpr int32_t kModeSmallest = 0;
constexpr int32_t kModeAverage = 1;
constexpr int32_t kModeLargest = 2;
constexpr int32_t kSpareRuns = 3;  // the run buffer and the line buffers hold width + 3

uint32_t checkMask(IPWState* state, pixr* mask) {
  return wp_checkPixr(state, mask, kPixrByteOrder0, kPixrDepth1, kPixrOneChannel, kPixrFramed);
}

uint32_t checkGrey(IPWState* state, pixr* p, uint32_t channels) {
  return wp_checkPixr(state, p, kPixrByteOrder0, kPixrDepth8, channels, kPixrFramed);
}

// Mask pixel k of a mask of n pixels to output pixel trunc(k x scale), held below limit.
int32_t mapped(int64_t k, float scale, int32_t limit) {
  const auto v = static_cast<int64_t>(static_cast<double>(k) * scale);
  return static_cast<int32_t>(v < limit - 1 ? v : limit - 1);
}

// The most mask pixels that reach one output pixel on an axis.
int64_t perOutputPixel(float scale) {
  return scale >= 1.0f ? 1 : static_cast<int64_t>(std::ceil(1.0 / scale));
}

// The record that holds the geometry: a record of several channels keeps it in its channels.
const pixr* geometryOf(const pixr* p) {
  return p->channelCount > 1 ? p->channels[0] : p;
}

// Whether an image covers rows first .. first + rows - 1 and columns 0 .. width - 1.
bool covers(const pixr* p, int32_t first, int32_t width, int32_t rows) {
  const pixr* g = geometryOf(p);
  return first >= 0 && g->width >= width && int64_t{first} + rows <= g->height;
}

void releaseBand(IPWState* state, MaskRescaleBand* b) {
  ip_freeHeader(state, b->runs);
  ip_freeHeader(state, b->lineA);
  ip_freeHeader(state, b->lineB);
  ip_freeHeader(state, b->columnMap);
  ip_freeHeader(state, b->rowMap);
  ip_freeHeader(state, b->bytes);
  ip_freeHeader(state, b->counts);
  for (uint32_t*& s : b->sums) ip_freeHeader(state, s);
  ip_freeHeader(state, b);
}

// A band record with its maps and buffers (note 3 of the header holds the checks before).
uint32_t buildBand(IPWState* state, const pixr* mask, int32_t channels, float xScale, float yScale,
                   int32_t outFirstRow, const pixr* out, MaskRescaleBand** band) {
  auto* b = static_cast<MaskRescaleBand*>(ip_allocHeader(state, sizeof(MaskRescaleBand)));
  if (b == nullptr) return kIpNoMemory;
  std::memset(b, 0, sizeof(MaskRescaleBand));
  b->maskWidth = mask->width;
  b->maskHeight = mask->height;
  b->outWidth = geometryOf(out)->width;
  b->outHeight = geometryOf(out)->height;
  b->outFirstRow = outFirstRow;
  b->channels = channels;
  b->xScale = xScale;
  b->yScale = yScale;
  const size_t spare = size_t(mask->width) + kSpareRuns;
  const size_t outWords = (size_t(b->outWidth) + 3) / 4 * 4;
  b->runs = static_cast<int32_t*>(ip_allocHeader(state, 2 * sizeof(int32_t) * spare));
  b->columnMap =
      static_cast<int32_t*>(ip_allocHeader(state, sizeof(int32_t) * size_t(mask->width)));
  b->rowMap = static_cast<int32_t*>(ip_allocHeader(state, sizeof(int32_t) * size_t(mask->height)));
  b->lineA = static_cast<uint32_t*>(ip_allocHeader(state, sizeof(uint32_t) * spare));
  b->lineB = static_cast<uint32_t*>(ip_allocHeader(state, sizeof(uint32_t) * spare));
  b->bytes = static_cast<uint8_t*>(ip_allocHeader(state, outWords));
  b->counts = static_cast<uint16_t*>(ip_allocHeader(state, sizeof(uint16_t) * outWords));
  bool ok = b->runs != nullptr && b->columnMap != nullptr && b->rowMap != nullptr &&
            b->lineA != nullptr && b->lineB != nullptr && b->bytes != nullptr &&
            b->counts != nullptr;
  for (int32_t c = 0; c < channels && ok; ++c) {
    b->sums[c] = static_cast<uint32_t*>(ip_allocHeader(state, sizeof(uint32_t) * outWords));
    ok = b->sums[c] != nullptr;
  }
  if (!ok) {
    releaseBand(state, b);
    return kIpNoMemory;
  }
  for (int32_t x = 0; x < mask->width; ++x) b->columnMap[x] = mapped(x, xScale, b->outWidth);
  for (int32_t y = 0; y < mask->height; ++y) {
    b->rowMap[y] = mapped(int64_t{outFirstRow} + y, yScale, b->outHeight) - outFirstRow;
  }
  *band = b;
  return kIpOk;
}

// The set runs of the mask's first row (the run finder, not provided: 6).
uint32_t firstRowRuns(IPWState* state, MaskRescaleBand* b, const pixr* mask) {
  if (mask->height < 1) return kIpOk;
  const uint8_t* row = mask->data + int64_t{kPixrFrame} * mask->bytesPerLine + kPixrFrame / 8;
  int32_t runCount = 0;
  return i_findAllRunsInLineArray(state, row, mask->width, b->runs, mask->width + kSpareRuns,
                                  &runCount);
}

// The work of one band: the average table for mode 1, then the runs of the first mask row.
uint32_t runBand(IPWState* state, MaskRescaleBand* b, const pixr* mask, int32_t mode) {
  int32_t created = 0;
  const int64_t n = perOutputPixel(b->xScale) * perOutputPixel(b->yScale);
  if (mode == kModeAverage && n > 1) {
    if (n > kMaxAverageCount) return kIpBadParam;
    const uint32_t rc = i_makeAverageTable(state, static_cast<int32_t>(n), &created);
    if (rc != kIpOk) return rc;
  }
  const uint32_t rc = firstRowRuns(state, b, mask);
  if (created != 0) i_freeAverageTable(state);
  return rc;
}

bool validMode(int32_t mode) {
  return mode == kModeSmallest || mode == kModeAverage || mode == kModeLargest;
}

}  // namespace

uint32_t i_makeAverageTable(IPWState* state, int32_t n, int32_t* created) {
  if (state == nullptr || created == nullptr) return kIpNullPointer;
  *created = 0;
  if (n < 2 || n > kMaxAverageCount) return kIpBadParam;
  if (state->averageTable != nullptr && state->averageCount >= n) return kIpOk;
  const bool existed = state->averageTable != nullptr;
  i_freeAverageTable(state);
  const size_t row = size_t(n) * 256;
  auto* table = static_cast<uint8_t*>(ip_allocHeader(state, size_t(n - 1) * row));
  if (table == nullptr) return kIpNoMemory;
  for (int32_t k = 2; k <= n; ++k) {
    uint8_t* r = table + size_t(k - 2) * row;
    for (int32_t s = 0; s <= 255 * k; ++s) r[s] = static_cast<uint8_t>((2 * s + k) / (2 * k));
  }
  state->averageTable = table;
  state->averageCount = n;
  *created = existed ? 0 : 1;
  return kIpOk;
}

uint32_t i_freeAverageTable(IPWState* state) {
  if (state == nullptr) return kIpNullPointer;
  ip_freeHeader(state, state->averageTable);
  state->averageTable = nullptr;
  state->averageCount = 0;
  return kIpOk;
}

uint32_t w_createMaskRescaleBand(IPWState* state, pixr* mask, pixr* source, float xScale,
                                 float yScale, int32_t outFirstRow, pixr* out,
                                 MaskRescaleBand** band) {
  if (out == nullptr || band == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, checkMask(state, mask));
  IP_CALL(state, checkGrey(state, source, kPixrOneChannel | kPixrThreeChannels));
  IP_CALL(state, checkGrey(state, out, kPixrOneChannel | kPixrThreeChannels));
  if (!(xScale > 0.0f) || !(yScale > 0.0f) || outFirstRow < 0) IP_FAIL(state, kIpBadParam);
  int32_t channels = 0;
  IP_CALL(state, w_getPixrChannelCount(state, source, &channels));
  IP_YIELD(state);
  IP_CALL(state, buildBand(state, mask, channels, xScale, yScale, outFirstRow, out, band));
  return kIpOk;
}

uint32_t w_destroyMaskRescaleBand(IPWState* state, MaskRescaleBand** band) {
  if (band == nullptr) IP_FAIL(state, kIpNullPointer);
  if (*band != nullptr) releaseBand(state, *band);
  *band = nullptr;
  return kIpOk;
}

uint32_t w_rescaleUnderMaskBand(IPWState* state, MaskRescaleBand* band, pixr* mask, pixr* source,
                                int32_t sourceFirstRow, pixr* selection, int32_t selectionFirstRow,
                                int32_t mode, pixr* out) {
  if (band == nullptr || out == nullptr) IP_FAIL(state, kIpNullPointer);
  if (!validMode(mode)) IP_FAIL(state, kIpBadParam);
  if (mode != kModeAverage && selection == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, checkMask(state, mask));
  IP_CALL(state, checkGrey(state, source, kPixrOneChannel | kPixrThreeChannels));
  IP_CALL(state, checkGrey(state, out, kPixrOneChannel | kPixrThreeChannels));
  if (selection != nullptr) IP_CALL(state, checkGrey(state, selection, kPixrOneChannel));
  if (mask->width != band->maskWidth || mask->height > band->maskHeight ||
      !covers(source, sourceFirstRow, mask->width, mask->height) ||
      (selection != nullptr && !covers(selection, selectionFirstRow, mask->width, mask->height))) {
    IP_FAIL(state, kIpBadParam);
  }
  IP_YIELD(state);
  IP_CALL(state, runBand(state, band, mask, mode));
  return kIpOk;
}

uint32_t w_rescaleUnderMask(IPWState* state, pixr* mask, int32_t maskFirstRow, pixr* source,
                            int32_t sourceFirstRow, pixr* selection, int32_t selectionFirstRow,
                            float xScale, float yScale, int32_t mode, pixr* out) {
  if (out == nullptr) IP_FAIL(state, kIpNullPointer);
  if (!validMode(mode)) IP_FAIL(state, kIpBadParam);
  IP_CALL(state, checkMask(state, mask));
  IP_CALL(state, checkGrey(state, source, kPixrOneChannel | kPixrThreeChannels));
  IP_CALL(state, checkGrey(state, out, kPixrOneChannel | kPixrThreeChannels));
  if (selection != nullptr) IP_CALL(state, checkGrey(state, selection, kPixrOneChannel));
  if (mode != kModeAverage &&
      (mask->xRes != geometryOf(source)->xRes || mask->yRes != geometryOf(source)->yRes)) {
    IP_FAIL(state, kIpBadParam);
  }
  if (!(xScale > 0.0f) || !(yScale > 0.0f) || maskFirstRow < 0 ||
      !covers(source, sourceFirstRow, mask->width, mask->height) ||
      (selection != nullptr && !covers(selection, selectionFirstRow, mask->width, mask->height))) {
    IP_FAIL(state, kIpBadParam);
  }
  int32_t channels = 0;
  IP_CALL(state, w_getPixrChannelCount(state, source, &channels));
  MaskRescaleBand* band = nullptr;
  IP_YIELD(state);
  IP_CALL(state, buildBand(state, mask, channels, xScale, yScale, maskFirstRow, out, &band));
  uint32_t rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = runBand(state, band, mask, mode);
  releaseBand(state, band);
  if (rc != kIpOk) IP_FAIL(state, rc);
  return kIpOk;
}

uint32_t w_paintLabelsUnderMask(IPWState* state, pixr* mask, int32_t maskFirstRow,
                                const uint16_t* labels, const uint8_t* colours, float xScale,
                                float yScale, pixr* out) {
  if (labels == nullptr || colours == nullptr || out == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, checkMask(state, mask));
  IP_CALL(state, checkGrey(state, out, kPixrThreeChannels));
  if (!(xScale > 0.0f) || !(yScale > 0.0f) || maskFirstRow < 0) IP_FAIL(state, kIpBadParam);
  MaskRescaleBand* band = nullptr;
  IP_YIELD(state);
  IP_CALL(state, buildBand(state, mask, 0, xScale, yScale, maskFirstRow, out, &band));
  uint32_t rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = firstRowRuns(state, band, mask);
  releaseBand(state, band);
  if (rc != kIpOk) IP_FAIL(state, rc);
  return kIpOk;
}
