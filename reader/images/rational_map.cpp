// rational_map.cpp: exact rational mapping of pixels and rectangles (see rational_map.h).
//
//   PixelRangeForRatio, MapRectBetweenResolutions, SnapRectToCoarserGrid, ReduceFraction

#include "reader/images/rational_map.h"

#include <cstdint>

namespace {

constexpr uint32_t kPrimes[] = {19, 17, 13, 11, 7, 5, 3, 2};

uint32_t clamp32(uint64_t v) {
  return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

bool fits32(uint64_t p, uint64_t num) {
  return p * num <= 0xFFFFFFFFull;
}

// The last column (row) of a run starting at first of the given extent; extent 0 is one pixel.
uint32_t lastOf(uint32_t first, uint32_t extent) {
  return extent == 0 ? first : clamp32(uint64_t{first} + extent - 1);
}

}  // namespace

void PixelRangeForRatio(uint32_t p, uint32_t num, uint32_t den, uint32_t* first, uint32_t* last) {
  uint64_t lo = 0, hi = 0;
  if (num != 0 && den != 0 && !fits32(p, num)) {
    if (num % den == 0) {
      num /= den;
      den = 1;
    } else {
      for (uint32_t q : kPrimes) {
        while (num % q == 0 && den % q == 0) {
          num /= q;
          den /= q;
        }
      }
    }
    while (num != 0 && den != 0 && !fits32(p, num)) {
      num >>= 1;
      den >>= 1;
    }
  }
  if (num != 0 && den != 0) {
    const uint64_t n = num, d = den, pp = p;
    if (n % d == 0) {
      const uint64_t k = n / d;
      lo = pp * k;
      hi = (pp + 1) * k - 1;
    } else if (n <= d) {
      lo = hi = pp * n / d;
    } else {
      // The smallest and largest j with floor(j x den / num) = p.
      lo = (pp * n + d - 1) / d;
      hi = ((pp + 1) * n + d - 1) / d - 1;
    }
  }
  if (first != nullptr) *first = clamp32(lo);
  if (last != nullptr) *last = clamp32(hi);
}

void MapRectBetweenResolutions(VuRect* out, const VuRect& rect, uint32_t numX, uint32_t numY,
                               uint32_t denX, uint32_t denY) {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  PixelRangeForRatio(rect.x, numX, denX, &x0, nullptr);
  PixelRangeForRatio(rect.y, numY, denY, &y0, nullptr);
  PixelRangeForRatio(lastOf(rect.x, rect.width), numX, denX, nullptr, &x1);
  PixelRangeForRatio(lastOf(rect.y, rect.height), numY, denY, nullptr, &y1);
  out->x = x0;
  out->y = y0;
  out->width = x1 >= x0 ? clamp32(uint64_t{x1} - x0 + 1) : 0;
  out->height = y1 >= y0 ? clamp32(uint64_t{y1} - y0 + 1) : 0;
}

void SnapRectToCoarserGrid(VuRect* out, const VuRect& rect, uint32_t resAx, uint32_t resAy,
                           uint32_t resBx, uint32_t resBy) {
  VuRect inB = {}, back = {};
  MapRectBetweenResolutions(&inB, rect, resBx, resBy, resAx, resAy);
  MapRectBetweenResolutions(&back, inB, resAx, resAy, resBx, resBy);
  VuRect r = rect;
  if (resAx > resBx) {
    r.x = back.x;
    r.width = back.width;
  }
  if (resAy > resBy) {
    r.y = back.y;
    r.height = back.height;
  }
  *out = r;
}

void ReduceFraction(Fraction* f) {
  if (f->den == 0) return;
  // INT32_MIN / -1 does not fit 32 bits (nor does its remainder): leave that one as it is.
  if (f->den == -1 && f->num == INT32_MIN) return;
  if (f->num % f->den == 0) {
    f->num /= f->den;
    f->den = 1;
    return;
  }
  for (uint32_t q : kPrimes) {
    const int32_t s = static_cast<int32_t>(q);
    while (f->num % s == 0 && f->den % s == 0) {
      f->num /= s;
      f->den /= s;
    }
  }
}
