// Exact 64-bit products and quotients without a 128-bit type.  Expected quotients were worked
// out with arbitrary-precision integers (Python); "fits" false where the quotient needs more
// than 64 bits.

#include "platform/wide_arith.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t kMax = UINT64_MAX;

struct MulAddDivCase {
  const char* name;
  uint64_t a, b, c, d;
  bool fits;
  uint64_t quotient;
};

const MulAddDivCase kCases[] = {
    // The hostile TIFF-FX layer: 2^31 pixels wide against a page of nearly 2^32 dots per inch.
    {"layer width times page resolution", 2231369744u, 4227792940u, 0, 1, true,
     9433769250212807360u},
    {"rounded up by the resolution", 2231369743u, 4227792940u, 4227792939u, 4227792940u, true,
     2231369743u},
    // A layer extent of three 32-bit factors: size x resolution, x an output extent, rounded.
    {"three factors, 80 bits", 0xFFFFFFFFull * 65536, 0xFFFFFFFFu, (300 * 0xFFFFFFFFull) / 2,
     300 * 0xFFFFFFFFull, true, 938249922150u},
    {"32-bit extremes", 0xFFFFFFFFu, 0xFFFFFFFFull * 0xFFFFFFFFull, 0, 0xFFFFFFFFu, true,
     18446744065119617025u},
    {"2^64 + 5 over 2^32 + 1", 1ull << 32, 1ull << 32, 5, (1ull << 32) | 1, true, 4294967295u},
    {"largest product, divisor as large", kMax, kMax, 0, kMax, true, kMax},
    {"remainder doubling carries out of 64 bits", kMax, 1ull << 63, 12345, (1ull << 63) + 1, true,
     18446744073709551613u},
    {"exactly 2^64 / 2", 1ull << 63, 2, 0, 2, true, 1ull << 63},
    {"exactly 2^64: one too many", 1ull << 63, 2, 0, 1, false, 0},
    {"largest sum over 2^64 - 1 is 2^64", kMax, kMax, kMax, kMax, false, 0},
    {"high half equal to the divisor", kMax, kMax, kMax, kMax - 1, false, 0},
    {"a quotient of 87 bits", 123456789012345u, 98765432109u, 777, 3, false, 0},
    {"a sum that carries into the high half", kMax, 1, kMax, 2, true, kMax},
    {"zero divisor", 5, 7, 0, 0, false, 0},
};

TEST(WideArith, MulAddDivIsExactOrRefused) {
  for (const MulAddDivCase& c : kCases) {
    SCOPED_TRACE(c.name);
    uint64_t q = 0xABCDu;
    ASSERT_EQ(mulAddDivU64(c.a, c.b, c.c, c.d, &q), c.fits);
    EXPECT_EQ(q, c.fits ? c.quotient : 0xABCDu);  // a refusal leaves the result untouched
  }
}

}  // namespace
