// image_writer.h: the image files mrchost render writes, row by row as the reader delivers
// them: PBM, PGM, PPM (pnm_writer.cpp) and PNG (png_writer.cpp).
//
//   ImageFormat, ImageLayout, ImageWriter, formatForName, fileRow, makeImageWriter,
//   makePngWriter, pngWriterBuilt
//
// Notes
//   1. The reader delivers bilevel rows with 0 = black; PBM stores 1 = black, so those rows are
//      inverted for PBM, and PNG takes them as they come.
//   2. 4-bit grey and 4-bit palette indices are written as 8-bit grey (v x 17); 8-bit palette
//      rows go to PNG as indexed rows with the reader's palette, to PPM through that palette.

#ifndef MRC_TOOLS_MRCHOST_IMAGE_WRITER_H_
#define MRC_TOOLS_MRCHOST_IMAGE_WRITER_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

enum class ImageFormat { kPbm, kPgm, kPpm, kPng };

struct ImageLayout {
  uint32_t publicType;  // MRC_IMAGE_BILEVEL ... MRC_IMAGE_RGB24
  uint32_t width, height;
  const uint8_t* palette;  // 256 RGB triples for MRC_IMAGE_PALETTE8, else unused
};

class ImageWriter {
 public:
  virtual ~ImageWriter() = default;
  // One row of the reader's packed output; false when it cannot be written.
  virtual bool writeRow(const uint8_t* row) = 0;
  // Writes what follows the last row; false when it cannot be written.
  virtual bool finish() = 0;
};

// The format that the file name's extension chooses for the output type; false when the
// extension does not fit it (.png fits every type).
bool formatForName(const std::string& name, uint32_t publicType, ImageFormat* format);
// The row the file stores for one row of the reader's output (notes 1 and 2) in *out.
void fileRow(ImageFormat format, const ImageLayout& layout, const uint8_t* row,
             std::vector<uint8_t>* out);
// A writer of format into f (left open: its owner closes it); null when the header cannot be
// written.
std::unique_ptr<ImageWriter> makeImageWriter(ImageFormat format, FILE* f,
                                             const ImageLayout& layout);
std::unique_ptr<ImageWriter> makePngWriter(FILE* f, const ImageLayout& layout);
// False in a build without zlib (png_absent.cpp), which refuses a .png OUT.
bool pngWriterBuilt();

#endif  // MRC_TOOLS_MRCHOST_IMAGE_WRITER_H_
