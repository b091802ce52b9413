// rational_map.h: exact rational mapping of pixels and rectangles between two resolutions.
//
// A pixel p of a grid at a resolution proportional to den covers a run of pixels of a grid at
// a resolution proportional to num; rectangles map by their first and last columns and rows.
// Values are unsigned 32-bit; products are formed in 64 bits.
//
//   PixelRangeForRatio, MapRectBetweenResolutions, SnapRectToCoarserGrid, ReduceFraction
//
// Notes
//   1. When p x num does not fit 32 bits the ratio is first reduced (an integer ratio, or the
//      common factors 19, 17, 13, 11, 7, 5, 3, 2), then num and den are halved until it fits,
//      so such huge positions map approximately, as the stored documents were laid out.
//   2. A rectangle of width (height) 0 maps as one column (row): its last column is its first.

#ifndef MRC_READER_RATMAP_H_
#define MRC_READER_RATMAP_H_

#include <cstdint>

#include "reader/common/vu_records.h"

// The first and last pixel indices at resolution num that pixel p at resolution den covers;
// either output may be NULL.  num or den 0 gives 0 and 0.
void PixelRangeForRatio(uint32_t p, uint32_t num, uint32_t den, uint32_t* first, uint32_t* last);
// Maps rect from the den grid to the num grid, x and y separately.
void MapRectBetweenResolutions(VuRect* out, const VuRect& rect, uint32_t numX, uint32_t numY,
                               uint32_t denX, uint32_t denY);
// Where grid A is finer than grid B, grows rect (given in A) to whole pixels of B.
void SnapRectToCoarserGrid(VuRect* out, const VuRect& rect, uint32_t resAx, uint32_t resAy,
                           uint32_t resBx, uint32_t resBy);

struct Fraction {
  int32_t num;
  int32_t den;
};
// Reduces an integer ratio to (num / den, 1), else removes the common factors 19 to 2.
void ReduceFraction(Fraction* f);

#endif  // MRC_READER_RATMAP_H_
