// colormap.cpp: colormap records.
//
// A colormap is two class-0 blocks: the record and its entries (red, green, blue, 0 each).  It
// is born held by no image; every record that stores it takes a hold, and the last hold to go
// frees it (i_holdColormap, i_dropColormap in props3).  The record keeps the whole entry count
// asked for, so the entries it claims are the entries it has.
//
//   w_createColormap, w_destroyColormap

#include "imagelib/pixr.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("color");

}  // namespace

uint32_t w_createColormap(IPWState* state, uint32_t count, PixrColormap** colormap) {
  if (colormap == nullptr) IP_FAIL(state, kIpNullPointer);
  if (*colormap != nullptr) IP_FAIL(state, kIpExpectedNull);
  auto* c = static_cast<PixrColormap*>(ip_allocHeader(state, sizeof(PixrColormap)));
  if (c == nullptr) IP_FAIL(state, kIpNoMemory);
  c->count = count;
  c->constant = 1;
  c->holders = 0;
  c->entries = static_cast<uint8_t*>(ip_callocHeader(state, count, 4));
  if (c->entries == nullptr && c->count != 0) {
    ip_freeHeader(state, c);
    IP_FAIL(state, kIpNoMemory);
  }
  *colormap = c;
  return kIpOk;
}

uint32_t w_destroyColormap(IPWState* state, PixrColormap** colormap) {
  if (colormap == nullptr) IP_FAIL(state, kIpNullPointer);
  PixrColormap* c = *colormap;
  if (c == nullptr) return kIpOk;
  *colormap = nullptr;
  // A colormap that images still hold goes with the last of them.
  if (c->holders > 0) return kIpOk;
  ip_freeHeader(state, c->entries);
  ip_freeHeader(state, c);
  return kIpOk;
}
