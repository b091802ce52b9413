// strel_sets_dotted.cpp: dotted-line elements and the second predefined set (ids 46 to 56).
//
//   i_makeDottedVertStrel, i_makeDottedHorizStrel, w_makeStdStrels2, w_freeStdStrels2
//
// Notes
//   1. A dotted element carries two misses on the line through its origin across the dotted
//      direction: one at each end of that line (column 0 and the last column for the vertical
//      form, row 0 and the last row for the horizontal form), so the pattern is symmetric.

#include "imagelib/morph/strel_sets.h"
#include "imagelib/strel.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("strel11");

constexpr int32_t kSecondSet[] = {46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56};

}  // namespace

uint32_t i_makeDottedVertStrel(IPWState* state, int32_t n, int32_t m, Strel** out) {
  if (out == nullptr) return kIpNullPointer;
  if (*out != nullptr || n < 1 || m < 1) return kIpBadParam;
  IP_CALL(state, i_createStrel(state, n + 2, m, out));
  Strel* s = *out;
  s->originX = n / 2 + 1;
  s->originY = m / 2;
  for (int32_t y = 0; y < m; ++y) s->rows[y][s->originX] = static_cast<uint16_t>(y & 1);
  s->rows[s->originY][0] = kStrelMiss;
  s->rows[s->originY][n + 1] = kStrelMiss;
  return kIpOk;
}

uint32_t i_makeDottedHorizStrel(IPWState* state, int32_t n, int32_t m, Strel** out) {
  if (out == nullptr) return kIpNullPointer;
  if (*out != nullptr || n < 1 || m < 1) return kIpBadParam;
  IP_CALL(state, i_createStrel(state, n, m + 2, out));
  Strel* s = *out;
  s->originX = n / 2;
  s->originY = m / 2 + 1;
  for (int32_t x = 0; x < n; ++x) s->rows[s->originY][x] = static_cast<uint16_t>(x & 1);
  s->rows[0][s->originX] = kStrelMiss;
  s->rows[m + 1][s->originX] = kStrelMiss;
  return kIpOk;
}

uint32_t w_makeStdStrels2(IPWState* state) {
  return wp_makeStrelSet(state, kSecondSet, sizeof kSecondSet / sizeof kSecondSet[0],
                         &StrelMgr::secondSetMade, kUnitFile);
}

uint32_t w_freeStdStrels2(IPWState* state) {
  return wp_freeStrelSet(state, kSecondSet, sizeof kSecondSet / sizeof kSecondSet[0],
                         &StrelMgr::secondSetMade, kUnitFile);
}
