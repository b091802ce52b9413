// tokenenc.h: a token encoder for tests, fixtures and benchmarks.
//
// Dictionaries hold symbol bitmaps with their use counts, coded in height classes (strictly
// increasing heights, widths not decreasing within a class) with each class's collective
// bitmap stored uncompressed or MMR-coded.  A strip places symbols of the dictionaries a
// record holds: the encoder derives the symbol codes from the use counts as the decoder does
// (its own implementation), groups the instances into strips of 1, 2 or 4 rows, and codes
// positions with the strip tables chosen in the options.  render() draws placements as the
// decoder must (symbols ORed).
//
//   Symbol, Dictionary, Placement, StripOptions, encodeDictionary, encodeStrip, render,
//   symbolsFromPage

#ifndef MRC_TOOLS_TOKENENC_TOKENENC_H_
#define MRC_TOOLS_TOKENENC_TOKENENC_H_

#include <cstdint>
#include <vector>

#include "faxenc.h"

namespace tokenenc {

struct Symbol {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> px;  // height rows of width pixels, 1 black
  uint32_t useCount = 1;
  uint8_t at(int32_t x, int32_t y) const { return px[static_cast<size_t>(y) * width + x]; }
};

struct Dictionary {
  uint32_t id = 0;  // the identifier it is decoded under
  bool multiPage = false;
  bool mmr = false;  // MMR-coded collective bitmaps, else uncompressed
  std::vector<Symbol> symbols;
};

// Symbol `symbol` of dictionary `dictionary` (indexes into the encoder's lists) with its
// top-left pixel at (x, y) of the image (x and y the strip's own rows).
struct Placement {
  uint32_t dictionary = 0;
  uint32_t symbol = 0;
  int64_t x = 0;
  int64_t y = 0;
};

struct StripOptions {
  uint32_t stripSize = 1;  // 1, 2 or 4 rows
  uint32_t sOffset = 0;    // 0 to 15
  uint32_t firstSTable = 0;
  uint32_t deltaSTable = 0;
  uint32_t deltaTTable = 0;
  bool transposed = false;
};

// A dictionary block (what i_decodeTokenDictionary reads).
std::vector<uint8_t> encodeDictionary(const Dictionary& d);
// A strip's token data for a record holding dicts (decoded in this order), an image of
// width x height pixels.  Every placement must lie inside the image.
std::vector<uint8_t> encodeStrip(const std::vector<Dictionary>& dicts,
                                 const std::vector<Placement>& placements, uint32_t width,
                                 uint32_t height, const StripOptions& options = {});
// The image the placements draw.
faxenc::Bitmap render(const std::vector<Dictionary>& dicts,
                      const std::vector<Placement>& placements, uint32_t width, uint32_t height);
// Cuts a bilevel page into symbols: its connected black areas (8-connected) become symbols
// (identical bitmaps shared), returned with their placements.  For benchmarks and demos.
Dictionary symbolsFromPage(const faxenc::Bitmap& page, std::vector<Placement>* placements);

// Writers of the codec's fields, for tests that compose streams of their own.
void putInt(faxenc::BitWriter& w, uint64_t value);  // a prefix-coded integer
// A value of table `kind`: 0 height/width delta, 1 single-page use, 2 multi-page use,
// 3 + k first-S table k, 5 + k delta-S table k, 8 + k delta-T table k.
void putValue(faxenc::BitWriter& w, int kind, int64_t value);

}  // namespace tokenenc

#endif  // MRC_TOOLS_TOKENENC_TOKENENC_H_
