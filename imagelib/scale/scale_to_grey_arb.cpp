// scale_to_grey_arb.cpp: the validating layer of the scale-to-grey reduction by any factor.
//
// The caller builds the area-map table (window size and weights) and the column table (where
// each output column's window starts) once for a source and target size, then reduces band
// after band of output rows into a 4-bit destination.
//
//   w_makeAreaMapTable, w_makeScaleToGrayArbTable, w_freeAreaMapTable,
//   w_freeScaleToGrayArbTable, w_scaleToGrayArbBand, w_scaleToGrayArb
//
// Notes:
//  1. The band scaler checks what a wrong table or band would turn into reads or writes
//     outside the images, before it writes anything: the column table must hold as many
//     columns as the destination is wide and have been built for this source's width and the
//     area-map table's window width; every window of those columns must lie inside the framed
//     source row and every window of the band's rows inside the framed source; the rows must
//     fit the destination.  Any of these failing gives kIpBadParam.
//  2. An area-map table built for 8 output bits cannot be packed into 4-bit pixels: the scaler
//     refuses it with kIpBadParam.
//  3. A failure after a table was allocated frees it and leaves the caller's pointer null.

#include <cstddef>

#include "imagelib/pixr.h"

// Cores of scale_to_grey_arb_core.cpp used only here.
uint32_t i_makeAreaMapTable(IPWState* state, int32_t xNum, int32_t xDen, int32_t yNum, int32_t yDen,
                            int32_t bits, int32_t maxW, int32_t maxH, AreaMapTable* table);
uint32_t i_fillScaleToGrayArbTab(IPWState* state, const AreaMapTable* areaMap, int32_t firstColumn,
                                 int32_t count, double step, ScaleToGrayArbTable* table);

namespace {

const char kUnitFile[] = IP_UNIT_FILE("reduce4");

constexpr int32_t kFrame = 32;

inline uint32_t checkSource(IPWState* state, pixr* source) {
  return wp_checkPixr(state, source, kPixrByteOrder0, kPixrDepth1, kPixrOneChannel, kPixrFramed);
}

// The first source row of output row j's window, counted from the top of the frame, by the
// same repeated addition the scaler uses.
struct RowWalk {
  double y, step;
  int32_t half;
  int32_t row() const { return static_cast<int32_t>(y - half + 0.00001); }
};

}  // namespace

uint32_t w_makeAreaMapTable(IPWState* state, int32_t xNum, int32_t xDen, int32_t yNum, int32_t yDen,
                            int32_t bits, int32_t maxW, int32_t maxH, AreaMapTable** out) {
  if (out == nullptr) IP_FAIL(state, kIpNullPointer);
  if (*out != nullptr) IP_FAIL(state, kIpBadParam);
  uint32_t size = 0;
  IP_CALL(state, i_makeAreaMapTableV(state, xNum, xDen, yNum, yDen, maxW, maxH, &size));
  auto* table = static_cast<AreaMapTable*>(ip_allocHeader(state, size));
  if (table == nullptr) IP_FAIL(state, kIpNoMemory);
  uint32_t rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = i_makeAreaMapTable(state, xNum, xDen, yNum, yDen, bits, maxW, maxH, table);
  if (rc != kIpOk) {
    ip_freeHeader(state, table);
    IP_FAIL(state, rc);
  }
  *out = table;
  return kIpOk;
}

uint32_t w_makeScaleToGrayArbTable(IPWState* state, AreaMapTable* areaMap, int32_t firstColumn,
                                   int32_t count, int32_t targetWidth, pixr* source,
                                   ScaleToGrayArbTable** out) {
  IP_YIELD(state);
  IP_CALL(state, checkSource(state, source));
  if (areaMap == nullptr) IP_FAIL(state, kIpBadParam);
  if (out == nullptr) IP_FAIL(state, kIpNullPointer);
  if (*out != nullptr) IP_FAIL(state, kIpBadParam);
  if (firstColumn < 0 || targetWidth < 1) IP_FAIL(state, kIpBadParam);
  int32_t width = 0, bpl = 0;
  IP_CALL(state, w_getPixrWidth(state, source, &width));
  IP_CALL(state, w_getPixrBytesPerLine(state, source, &bpl));
  uint32_t size = 0;
  IP_CALL(state, i_getScaleToGrayArbTabSize(state, count, &size));
  auto* table = static_cast<ScaleToGrayArbTable*>(ip_allocHeader(state, size));
  if (table == nullptr) IP_FAIL(state, kIpNoMemory);
  table->count = count;
  table->sourceWidth = width;
  table->windowWidth = areaMap->windowWidth;
  table->reserved = 0;
  i_fillScaleToGrayArbTab(state, areaMap, firstColumn, count, double(width) / targetWidth, table);
  *out = table;
  return kIpOk;
}

uint32_t w_freeAreaMapTable(IPWState* state, AreaMapTable** table) {
  if (table == nullptr) return kIpOk;
  if (*table != nullptr && state != nullptr) ip_freeHeader(state, *table);
  *table = nullptr;
  return kIpOk;
}

uint32_t w_freeScaleToGrayArbTable(IPWState* state, ScaleToGrayArbTable** table) {
  if (table == nullptr) return kIpOk;
  if (*table != nullptr && state != nullptr) ip_freeHeader(state, *table);
  *table = nullptr;
  return kIpOk;
}

uint32_t w_scaleToGrayArbBand(IPWState* state, pixr* source, int32_t firstRow, int32_t rowCount,
                              AreaMapTable* areaMap, ScaleToGrayArbTable* columns,
                              pixr* destination) {
  IP_CALL(state, checkSource(state, source));
  IP_CALL(state, wp_checkPixr(state, destination, kPixrByteOrder0, kPixrDepth4, kPixrOneChannel,
                              kPixrFramed));
  int32_t dw = 0, dh = 0, sw = 0, sfh = 0, sbpl = 0, dbpl = 0;
  uint8_t *sdata = nullptr, *dfirst = nullptr;
  IP_CALL(state, w_getPixrWidth(state, destination, &dw));
  IP_CALL(state, w_getPixrHeight(state, destination, &dh));
  IP_CALL(state, w_getPixrWidth(state, source, &sw));
  IP_CALL(state, w_getPixrFramedHeight(state, source, &sfh));
  IP_CALL(state, w_getPixrBytesPerLine(state, source, &sbpl));
  IP_CALL(state, w_getPixrBytesPerLine(state, destination, &dbpl));
  IP_CALL(state, w_getPixrData(state, source, &sdata));
  IP_CALL(state, w_getPixrImageStart(state, destination, &dfirst));
  if (areaMap == nullptr || columns == nullptr) IP_FAIL(state, kIpBadParam);
  if (areaMap->bits != 4) IP_FAIL(state, kIpBadParam);
  if (firstRow < 0 || rowCount < 0 || rowCount > dh) IP_FAIL(state, kIpBadParam);
  if (rowCount == 0 || dw < 1) return kIpOk;
  if (columns->count < dw || columns->sourceWidth != sw ||
      columns->windowWidth != areaMap->windowWidth) {
    IP_FAIL(state, kIpBadParam);
  }
  // Windows grow to the right and down: the last column and the last row bound them all.
  const ScaleToGrayArbEntry& last = columns->entries[dw - 1];
  if (int64_t{last.word} + (last.shiftB >= 0 ? 1 : 0) >= sbpl / 4) IP_FAIL(state, kIpBadParam);
  const double step = 1.0 / areaMap->yRatio;
  RowWalk walk{firstRow * step + kFrame, step, areaMap->windowHeight / 2};
  if (walk.row() < 0) IP_FAIL(state, kIpBadParam);
  for (int32_t j = 1; j < rowCount; ++j) walk.y += walk.step;
  if (int64_t{walk.row()} + areaMap->windowHeight > sfh) IP_FAIL(state, kIpBadParam);
  IP_CALL(state, i_scaleToGrayArb(state, sdata, sbpl, firstRow, rowCount, areaMap, columns, dfirst,
                                  dw, dbpl));
  return kIpOk;
}

uint32_t w_scaleToGrayArb(IPWState* state, pixr* source, int32_t firstRow, AreaMapTable* areaMap,
                          ScaleToGrayArbTable* columns, pixr* destination) {
  int32_t h = 0;
  IP_CALL(state, w_getPixrHeight(state, destination, &h));
  IP_CALL(state, w_scaleToGrayArbBand(state, source, firstRow, h, areaMap, columns, destination));
  return kIpOk;
}
