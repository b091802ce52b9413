// colour_page.h: an A4 colour page at 300 dpi (2480 x 3508) for the benchmarks: smooth
// gradients, text-like strokes and noisy areas, so that a JPEG of it has flat, busy and edge
// blocks as a scanned page does.
//
//   makeColourPage

#ifndef MRC_BENCH_SUPPORT_COLOUR_PAGE_H_
#define MRC_BENCH_SUPPORT_COLOUR_PAGE_H_

#include <cstdint>
#include <vector>

#include "bench/support/text_page.h"

// The page as interleaved red, green, blue rows of kPageWidth pixels.
std::vector<uint8_t> makeColourPage();

#endif  // MRC_BENCH_SUPPORT_COLOUR_PAGE_H_
