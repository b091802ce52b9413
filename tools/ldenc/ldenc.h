// ldenc.h: an LD strip encoder for tests, fixtures and benchmarks.
//
// An LD image is a grid of cells (one per 8 pixels of a row, values 0 to 46).  The encoder
// codes each row against the one above as copy runs and literal runs, using the relative copy
// codes wherever the change list of the two rows above offers the run's end, and the explicit
// lengths (direct, + 6 bits, + 7 bits, + 8-bit groups) otherwise; options switch either kind
// off so a test can reach every code.  render() draws a cell image as the decoder must.
//
//   CellImage, Options, encodeStrip, encodeStrips, render, cellsFromPixels

#ifndef MRC_TOOLS_LDENC_LDENC_H_
#define MRC_TOOLS_LDENC_LDENC_H_

#include <cstdint>
#include <vector>

#include "faxenc.h"

namespace ldenc {

struct CellImage {
  uint32_t width = 0;  // pixels
  uint32_t height = 0;
  std::vector<uint8_t> cells;  // height rows of (width + 7) / 8 cells

  CellImage() = default;
  CellImage(uint32_t w, uint32_t h) : width(w), height(h), cells(size_t{(w + 7) / 8} * h, 4) {}
  uint32_t cellsPerRow() const { return (width + 7) / 8; }
  uint8_t& at(uint32_t k, uint32_t y) { return cells[size_t{y} * cellsPerRow() + k]; }
  uint8_t at(uint32_t k, uint32_t y) const { return cells[size_t{y} * cellsPerRow() + k]; }
};

struct Options {
  bool relative = true;  // copy runs that end at b1, b1 + 1, b1 + 2 or b2 + 1
  bool toEnd = true;     // copy and literal runs "to the end of the row"
  uint32_t minCopy = 1;  // a copy run shorter than this is coded as literal cells instead
};

// One strip: rows [top, top + rows) of the image, coded from two white rows above.
std::vector<uint8_t> encodeStrip(const CellImage& image, uint32_t top, uint32_t rows,
                                 const Options& options = {});
// All strips of rowsPerStrip rows.
std::vector<std::vector<uint8_t>> encodeStrips(const CellImage& image, uint32_t rowsPerStrip,
                                               const Options& options = {});
// The pixels of the image as a decoder draws them when every strip of rowsPerStrip rows starts
// at pattern phase 0: row y uses phase (y mod rowsPerStrip) mod 8.
faxenc::Bitmap render(const CellImage& image, uint32_t rowsPerStrip);
// A cell image for a bilevel picture: each cell the pattern value whose 8 x 8 block is nearest
// to the picture's (for benchmarks and demos; lossy).
CellImage cellsFromPixels(const faxenc::Bitmap& picture);

}  // namespace ldenc

#endif  // MRC_TOOLS_LDENC_LDENC_H_
