// strel_records.cpp: structuring-element records and element access.
//
// Records, row arrays and rows come zero-filled from the class-0 hooks of the state given, so a
// new element is all don't-care with its origin at (0, 0).
//
//   i_createStrel, i_destroyStrel, i_allocStrelRows, i_setStrelElement, i_getStrelElement,
//   i_setStrelOrigin, i_getStrelOrigin, i_clearStrelCache

#include "imagelib/strel.h"

namespace {

// No function below passes this name on directly: the IP_CALL and IP_REPORT lines carry no unit
// argument of their own.
const char kUnitFile[] = IP_UNIT_FILE("strelio");

// Both upper bounds are exclusive: a 5 x 21 element accepts x from 0 to 4 and y from 0 to 20. The
// element itself must not be null, so callers test that first.
bool inside(const Strel* s, int32_t x, int32_t y) {
  return x >= 0 && x < s->width && y >= 0 && y < s->height;
}

}  // namespace

// Each row is a block of its own behind an array of height pointers, so cells are addressed as
// rows[y][x]. The caller's pointer is written only on success, and a failure leaves nothing
// allocated.
uint32_t i_allocStrelRows(IPWState* state, int32_t width, int32_t height, uint16_t*** rows) {
  if (state == nullptr || rows == nullptr) return kIpNoMemory;
  if (width < 1 || height < 1) return kIpBadParam;
  auto** array = static_cast<uint16_t**>(
      ip_callocHeader(state, static_cast<size_t>(height), sizeof(uint16_t*)));
  if (array == nullptr) return kIpNoMemory;
  for (int32_t y = 0; y < height; ++y) {
    array[y] = static_cast<uint16_t*>(
        ip_callocHeader(state, static_cast<size_t>(width), sizeof(uint16_t)));
    if (array[y] == nullptr) {
      // Only the rows before y exist at this point: if row 3 fails, rows 0, 1 and 2 are freed, and
      // then the array that names them.
      for (int32_t k = 0; k < y; ++k) ip_freeHeader(state, array[k]);
      ip_freeHeader(state, array);
      return kIpNoMemory;
    }
  }
  *rows = array;
  return kIpOk;
}

// The size is not tested here but in i_allocStrelRows, so a width of 0 gives kIpBadParam after the
// record has been allocated and freed again. A previous value of the output pointer is overwritten
// unseen, which is why the builders insist on null beforehand.
uint32_t i_createStrel(IPWState* state, int32_t width, int32_t height, Strel** out) {
  if (state == nullptr) return kIpNoMemory;
  if (out == nullptr) return kIpNullPointer;
  auto* s = static_cast<Strel*>(ip_callocHeader(state, 1, sizeof(Strel)));
  if (s == nullptr) return kIpNoMemory;
  s->width = width;
  s->height = height;
  s->predefinedId = kStrelNotPredefined;
  // A stop requested by the yield check and a failed row allocation share one cleanup. The row
  // allocator undoes its own work, leaving just the record to free.
  uint32_t rc = ip_yieldCheck(state);
  if (rc == 0) rc = i_allocStrelRows(state, width, height, &s->rows);
  if (rc != 0) {
    IP_REPORT(state, rc);
    ip_freeHeader(state, s);
    *out = nullptr;
    return rc;
  }
  s->tryCode = 1;
  *out = s;
  return kIpOk;
}

// Whatever changes a cell or the origin through the setters ends here, so codes cached for the old
// shape are not used for the new one. Freed fields become null, which makes a repeated call
// harmless.
uint32_t i_clearStrelCache(IPWState* state, Strel* strel) {
  if (strel == nullptr) return kIpNullPointer;
  void** codes[] = {&strel->erodeCode, &strel->longErodeCode, &strel->dilateCode,
                    &strel->longDilateCode};
  for (void** code : codes) {
    if (*code != nullptr) {
      ip_freeHeader(state, *code);
      *code = nullptr;
    }
  }
  return kIpOk;
}

// Everything is freed through the state passed in, so it must have the same hooks as the one that
// created the element; the manager uses i_strelHeapState for both. A null element counts as
// already destroyed.
uint32_t i_destroyStrel(IPWState* state, Strel** strel) {
  if (strel == nullptr || *strel == nullptr) return kIpOk;
  Strel* s = *strel;
  if (s->rows != nullptr) {
    for (int32_t y = 0; y < s->height; ++y) {
      ip_freeHeader(state, s->rows[y]);
      s->rows[y] = nullptr;
    }
    ip_freeHeader(state, s->rows);
    s->rows = nullptr;
  }
  // The cached codes hang off the record, so they have to go before the record does.
  IP_CALL(state, i_clearStrelCache(state, s));
  ip_freeHeader(state, s);
  *strel = nullptr;
  return kIpOk;
}

uint32_t i_setStrelElement(IPWState* state, int32_t x, int32_t y, int32_t value, Strel* strel) {
  if (strel == nullptr) return kIpNullPointer;
  if (!inside(strel, x, y)) return kIpRangeError;
  // Cells take the values 0, 1 and 2, where 0 is the don't-care that a zero-filled row starts
  // with.
  if (value < 0 || value > 2) return kIpBadParam;
  strel->rows[y][x] = static_cast<uint16_t>(value);
  IP_CALL(state, i_clearStrelCache(state, strel));
  return kIpOk;
}

uint32_t i_getStrelElement(IPWState*, int32_t x, int32_t y, Strel* strel, int32_t* out) {
  if (strel == nullptr || out == nullptr) return kIpNullPointer;
  if (!inside(strel, x, y)) return kIpRangeError;
  *out = static_cast<int16_t>(strel->rows[y][x]);
  return kIpOk;
}

// The origin must be a cell of the element: a 3 x 3 block accepts (2, 2) and refuses (3, 0),
// leaving the old origin and the cache as they were.
uint32_t i_setStrelOrigin(IPWState* state, int32_t x, int32_t y, Strel* strel) {
  if (strel == nullptr) return kIpNullPointer;
  if (!inside(strel, x, y)) return kIpRangeError;
  strel->originX = x;
  strel->originY = y;
  IP_CALL(state, i_clearStrelCache(state, strel));
  return kIpOk;
}

// All pointers are tested before either output is written, so a failed call changes neither
// coordinate.
uint32_t i_getStrelOrigin(IPWState*, Strel* strel, int32_t* x, int32_t* y) {
  if (strel == nullptr || x == nullptr || y == nullptr) return kIpNullPointer;
  *x = strel->originX;
  *y = strel->originY;
  return kIpOk;
}
