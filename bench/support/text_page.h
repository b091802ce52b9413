// text_page.h: an A4 page of text at 300 dpi (2480 x 3508), rendered for the benchmarks.
//
// Lines of words of glyphs built from stems, bars, bowls and diagonals, so that coded rows hold
// what text gives (vertical modes along stems, horizontal modes where strokes start, long
// white runs in margins and between lines).
//
//   kPageWidth, kPageHeight, renderPage, writeTextPageG4

#ifndef MRC_BENCH_SUPPORT_TEXT_PAGE_H_
#define MRC_BENCH_SUPPORT_TEXT_PAGE_H_

#include <cstdint>
#include <vector>

inline constexpr uint32_t kPageWidth = 2480;
inline constexpr uint32_t kPageHeight = 3508;

// The page as packed rows of (kPageWidth + 7) / 8 bytes, most significant bit first, 1 black.
std::vector<uint8_t> renderPage();

// The page as a TIFF file written by libtiff: Group 4, min-is-white, 300 dpi, in strips of
// rowsPerStrip rows.
std::vector<uint8_t> writeTextPageG4(uint32_t rowsPerStrip);

#endif  // MRC_BENCH_SUPPORT_TEXT_PAGE_H_
