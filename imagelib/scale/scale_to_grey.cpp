// scale_to_grey.cpp: the validating layer of the fixed-factor scale-to-grey: 1-bit images reduced
// to 4-bit grey by 1.5, 2, 4 or 8, each factor with a table of its own.
//
// The factor is given as ten times its value: 15, 20, 40 or 80.  The table builders and the
// reduction cores are not provided (they answer kIpNotImplemented), so every valid request ends
// with kIpNotImplemented after the checks; nothing is left allocated and the caller's pointers keep
// their values.
//
//   w_makeScaleToGray4bppTable, w_scaleToGray4bpp

#include <cstdint>

#include "imagelib/not_provided/not_provided.h"
#include "imagelib/pixr.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("reduce4");

using SizeFn = uint32_t (*)(IPWState*, uint32_t*);
using FillFn = uint32_t (*)(IPWState*, uint8_t*, uint32_t);
using CoreFn = uint32_t (*)(IPWState*, const uint8_t*, int32_t, int32_t, int32_t, uint8_t*, int32_t,
                            int32_t, int32_t, const uint8_t*);

// One row ties a code to the three functions that must agree on the table: size gives its byte
// count, fill writes it and core reads it. A new factor needs only a new row in kFactors, since
// both entry points go through findFactor.
struct Factor {
  int32_t code;
  SizeFn size;
  FillFn fill;
  CoreFn core;
};

constexpr Factor kFactors[] = {
    {15, i_getSizeOfScaleToGray4bpp1_5xTab, i_fillScaleToGray4bpp1_5xTab, i_scaleToGray4bpp1_5x},
    {20, i_getSizeOfScaleToGray4bpp2xTab, i_fillScaleToGray4bpp2xTab, i_scaleToGray4bpp2x},
    {40, i_getSizeOfScaleToGray4bpp4xTab, i_fillScaleToGray4bpp4xTab, i_scaleToGray4bpp4x},
    {80, i_getSizeOfScaleToGray4bpp8xTab, i_fillScaleToGray4bpp8xTab, i_scaleToGray4bpp8x},
};

// Returns null for a code that has no row, such as 30, which both callers turn into kIpBadParam.
// The pointer refers to the static table, so it is never released.
const Factor* findFactor(int32_t code) {
  for (const Factor& f : kFactors) {
    if (f.code == code) return &f;
  }
  return nullptr;
}

// value x 10 / code, in 64 bits (the results never exceed value).
inline uint64_t scaled(uint64_t value, int32_t code) {
  // Multiplying first keeps the fraction of the factor: 1000 at code 15 gives 10000 / 15 = 666,
  // truncated. A value smaller than the factor gives 0, as 7 at code 80 does (70 / 80). The code
  // must be nonzero, which holds for any code findFactor accepts.
  return value * 10u / static_cast<uint64_t>(code);
}

}  // namespace

// On success the caller owns the new table; *table is written only after the fill has succeeded.
uint32_t w_makeScaleToGray4bppTable(IPWState* state, int32_t factorCode, uint8_t** table) {
  const Factor* f = findFactor(factorCode);
  if (f == nullptr) IP_FAIL(state, kIpBadParam);
  uint32_t size = 0;
  IP_CALL(state, f->size(state, &size));
  if (table == nullptr) IP_FAIL(state, kIpNullPointer);
  auto* made = static_cast<uint8_t*>(ip_callocHeader(state, size, 1));
  if (made == nullptr) IP_FAIL(state, kIpNoMemory);
  uint32_t rc = ip_yieldCheck(state);
  // From here made is owned locally, so errors collect in rc and leave through the one block that
  // frees it, instead of returning through IP_CALL.
  if (rc == kIpOk) rc = f->fill(state, made, size);
  if (rc != kIpOk) {
    IP_REPORT(state, rc);
    ip_freeHeader(state, made);
    return rc;
  }
  *table = made;
  return kIpOk;
}

// The table must have been built for the same factorCode, because the core receives it without a
// size or code to compare.
uint32_t w_scaleToGray4bpp(IPWState* state, pixr* src, int32_t factorCode, uint8_t* table,
                           pixr** out) {
  IP_CALL(state,
          wp_checkPixr(state, src, kPixrByteOrder0, kPixrDepth1, kPixrOneChannel, kPixrFramed));
  // A null *out is accepted and leaves the output to w_createPixrOrReuse; an existing image must
  // already be framed 4-bit, one channel.
  if (out != nullptr && *out != nullptr) {
    IP_CALL(state,
            wp_checkPixr(state, *out, kPixrByteOrder0, kPixrDepth4, kPixrOneChannel, kPixrFramed));
  }
  const Factor* f = findFactor(factorCode);
  if (f == nullptr) IP_FAIL(state, kIpBadParam);
  int32_t w = 0, h = 0;
  uint32_t xRes = 0, yRes = 0;
  IP_CALL(state, w_getPixrWidth(state, src, &w));
  IP_CALL(state, w_getPixrHeight(state, src, &h));
  IP_CALL(state, w_getPixrResolution(state, src, &xRes, &yRes));
  if (out == nullptr) IP_FAIL(state, kIpNullPointer);
  // Working on a copy leaves *out untouched until the hand-over at the end.
  pixr* output = *out;
  int32_t dx = 0, dy = 0, created = 0;
  IP_CALL(state, w_createPixrOrReuse(
                     state, static_cast<int32_t>(scaled(static_cast<uint32_t>(w), factorCode)),
                     static_cast<int32_t>(scaled(static_cast<uint32_t>(h), factorCode)), 4,
                     static_cast<uint32_t>(scaled(xRes, factorCode)),
                     static_cast<uint32_t>(scaled(yRes, factorCode)), kPixrFrame, &output, &dx, &dy,
                     &created));

  int32_t sfw = 0, sfh = 0, sbpl = 0, dfw = 0, dfh = 0, dbpl = 0;
  uint8_t *sdata = nullptr, *ddata = nullptr;
  // Once the output exists, each step runs only while rc is kIpOk, so the first error is kept and
  // every path still reaches IP_HAND_OVER with output and created.
  uint32_t rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_getPixrFramedWidth(state, src, &sfw);
  if (rc == kIpOk) rc = w_getPixrFramedHeight(state, src, &sfh);
  if (rc == kIpOk) rc = w_getPixrBytesPerLine(state, src, &sbpl);
  if (rc == kIpOk) rc = w_getPixrData(state, src, &sdata);
  if (rc == kIpOk) rc = w_getPixrFramedWidth(state, output, &dfw);
  if (rc == kIpOk) rc = w_getPixrFramedHeight(state, output, &dfh);
  if (rc == kIpOk) rc = w_getPixrBytesPerLine(state, output, &dbpl);
  if (rc == kIpOk) rc = w_getPixrData(state, output, &ddata);
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  // Both images are passed with their framed sizes, not the plain width and height used to size
  // the output.
  if (rc == kIpOk) rc = f->core(state, sdata, sfw, sfh, sbpl, ddata, dfw, dfh, dbpl, table);
  if (rc == kIpOk && (dx != 0 || dy != 0)) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) rc = w_clearOutputFrame(state, output, dx, dy);
  }
  return IP_HAND_OVER(state, rc, output, created, out);
}
