// page_reader.h: the render task of the imaging API.
//
// A PageReader composes a list of placed images (a LayerList) into the caller's output one
// band of output rows at a time and serves the band's rows through the line reader it derives
// from.  It never holds the whole output: per band it takes each listed image's window of the
// band, scaled to the output, composes an MRC image from its mask, foreground and background,
// converts it to the band type and places it into the band image; the band is then converted
// to the output type.
//
//   PageReader
//
// Notes
//   1. Bands are runs of output rows.  Every scaled pixel is a function of its output
//      position alone (point sampling through tables that map the whole image onto its output
//      size, or scale-to-grey tables built for the whole reduction), so the rows of a band do
//      not depend on where the band or the clip starts.
//   2. Pixels that no listed image covers are white, in every band.
//   3. A foreground or background keeps its own resolution and its placement (its top-left
//      pixel in the grid of the image it is linked to): it is sampled by its resolution ratio,
//      (image dpi / layer dpi) x (output extent / image extent), so that at 1:1 image pixel x
//      takes layer pixel floor((x - placement) x layer dpi / image dpi); a layer whose size was
//      rounded up reaches past the image and is cut at its edge, and where a layer does not
//      reach the foreground is black and the background white.
//   4. A bilevel main image is reduced to grey (scale-to-grey) only when its output is smaller
//      in one direction and larger in neither; any other size change is point sampling.
//   5. Sizes, positions and products are 64-bit; an output or band that would need more than
//      2^31 bytes is refused with ZK_RESULT_OUTOFMEMORY, a source rectangle that starts at or
//      beyond the output's edge with ZK_RESULT_BADPARAM, and a stride shorter than one output
//      row with ZK_RESULT_BADPARAM, all at construction.
//   6. Palette images show their own colours.  A palette band (the common type of the listed
//      images is a palette type) takes the palette of its images when they all share it and
//      the main image fills the output; the band is then converted to the output through that
//      palette (to a palette output: each colour's nearest entry of the output palette).  When
//      palette images with their own palettes meet other images or other palettes, the band
//      is RGB, so that no index is ever read through another image's palette.

#ifndef MRC_READER_PAGE_READER_H_
#define MRC_READER_PAGE_READER_H_

#include <cstdint>
#include <vector>

#include "reader/common/vu_records.h"
#include "reader/images/image.h"
#include "reader/render/image_task.h"

class PageReader final : public PixrLineReader {
 public:
  // Construction records any failure on the owner's error frame and completes nonetheless.
  PageReader(ImagingInstance* owner, const LayerList* list, uint32_t readerFlags,
             uint32_t bytesPerLine, uint32_t bandLines, const RenderOptions* options);
  ~PageReader() override;

  int32_t ReadLines(uint8_t* buffer, uint32_t channel, uint32_t count) override;
  int32_t HasResult() override { return 1; }
  Image* WorkImage() override { return reduction_; }
  // Fills up to count rows of the caller's buffer, composing bands as needed.
  int32_t ReadComposedLines(uint8_t* buffer, uint32_t channel, uint32_t reserved, uint32_t count);
  // Composes the band starting at output row bandY_ into the result image.
  int32_t ComposeNextBand();

  uint32_t bandType() const { return bandType_; }
  uint32_t outputType() const { return options_.outputType; }
  uint32_t bandLines() const { return bandLines_; }
  const VuRect& sourceRect() const { return source_; }
  bool reducing() const { return reduction_ != nullptr; }

 private:
  struct Item {
    Image* image;
    uint64_t outX, outY, outW, outH;  // the image's rectangle in output space
  };
  int32_t Fail(int32_t code);
  // Decides a palette band's palette, or makes the band RGB (note 6).
  void ChooseBandPalette();
  // The window part (output space) of a linked layer of item's image, as a new image of part's
  // size; the layer's uncovered pixels black (foreground) or white (background).
  int32_t SampleLayer(const Item& item, Image* layer, bool foreground, const VuRect& part,
                      Image** out);
  int32_t ComposeItem(const Item& item, bool isReductionSource, const VuRect& part);
  Image* NewImage(uint32_t type, uint32_t width, uint32_t height);

  std::vector<Item> items_;
  RenderOptions options_ = {};
  uint32_t readerFlags_ = 0;
  uint32_t stride_ = 0;
  uint32_t bandLines_ = 16;
  uint32_t bandType_ = 0;
  uint32_t outW_ = 0, outH_ = 0;
  uint32_t xDpi_ = 0, yDpi_ = 0;  // the output's whole dots per inch
  VuRect source_ = {};            // the rows and columns served, in output pixels
  uint64_t bandY_ = 0;            // first output row of the next band
  uint32_t bandRows_ = 0;         // rows of the current band
  uint32_t rowsLeftInBand_ = 0;
  uint64_t rowsLeft_ = 0;
  bool palette_ = false;
  uint8_t paletteRgb_[768] = {};
  bool bandPalette_ = false;  // the band holds indices of bandPaletteRgb_, its images' own
  uint8_t bandPaletteRgb_[768] = {};
  Image* band_ = nullptr;       // owned
  Image* reduction_ = nullptr;  // owned; 4-bit grey rows of the reduced main image
  Image* result_ = nullptr;     // the band, or its conversion (owned then)
  Image* kept_[2] = {};         // owned; band windows of the foreground and background
  bool failed_ = false;
};

#endif  // MRC_READER_PAGE_READER_H_
