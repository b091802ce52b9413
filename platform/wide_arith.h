// wide_arith.h: exact products and quotients of 64-bit numbers, on every target.
//
// Bound checks multiply a 32-bit size by a 32-bit resolution by a 32-bit extent: a product of up
// to 96 bits.  A 32-bit build has no 128-bit integer type, so such a product is held as two
// 64-bit halves here and divided exactly; both builds run this one code.
//
//   mulAddDivU64   floor((a x b + c) / d), exact; false when d is 0 or the quotient needs more
//                  than 64 bits
//   sizeFromU64    a 64-bit byte count as size_t; false where it does not fit (a 32-bit build)
//   satMulU64, satAddU64   a x b and a + b, UINT64_MAX where the exact value passes 64 bits (for
//                  totals that are only compared against a bound)

#ifndef MRC_PLATFORM_WIDE_ARITH_H_
#define MRC_PLATFORM_WIDE_ARITH_H_

#include <cstddef>
#include <cstdint>

// Notes
//   1. The product is formed from four 32 x 32-bit partial products; a x b + c is at most
//      (2^64 - 1)^2 + 2^64 - 1 < 2^128, so the high half never overflows.
//   2. A high half of 0 is one 64-bit division (the common case).  Otherwise the quotient fits
//      64 bits only when the high half is below d; then a shift-and-subtract division of 64
//      steps keeps a remainder below d, whose doubling may carry out of 64 bits: a carry means
//      the doubled remainder exceeds d.
inline bool mulAddDivU64(uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t* out) {
  if (d == 0) return false;
  constexpr uint64_t kLow32 = 0xFFFFFFFFu;
  const uint64_t ll = (a & kLow32) * (b & kLow32), lh = (a & kLow32) * (b >> 32);
  const uint64_t hl = (a >> 32) * (b & kLow32), hh = (a >> 32) * (b >> 32);
  const uint64_t mid = (ll >> 32) + (lh & kLow32) + (hl & kLow32);
  uint64_t lo = (mid << 32) | (ll & kLow32);
  uint64_t hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
  lo += c;
  if (lo < c) ++hi;
  if (hi == 0) {
    *out = lo / d;
    return true;
  }
  if (hi >= d) return false;
  uint64_t rem = hi, quot = 0;
  for (int bit = 63; bit >= 0; --bit) {
    const bool carry = (rem >> 63) != 0;
    rem = (rem << 1) | ((lo >> bit) & 1);
    quot <<= 1;
    if (carry || rem >= d) {
      rem -= d;
      quot |= 1;
    }
  }
  *out = quot;
  return true;
}

// A size computed in 64 bits becomes the size_t of an allocation only through this check: in a
// 32-bit build the narrowing would otherwise lose the high bits and allocate too little.
inline bool sizeFromU64(uint64_t bytes, size_t* out) {
  if constexpr (sizeof(size_t) < sizeof(uint64_t)) {
    if (bytes > SIZE_MAX) return false;
  }
  *out = static_cast<size_t>(bytes);
  return true;
}

inline uint64_t satMulU64(uint64_t a, uint64_t b) {
  uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

inline uint64_t satAddU64(uint64_t a, uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

#endif  // MRC_PLATFORM_WIDE_ARITH_H_
