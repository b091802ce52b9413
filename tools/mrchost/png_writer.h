// png_writer.h: PNG files written row by row, straight over zlib, for mrchost render.
//
// The writer takes rows as they come (a band at a time is never held whole), filters each,
// deflates them into IDAT chunks of at most kPngChunk bytes, and closes with IEND.  Bit depth,
// colour type, row filter and zlib level follow the kind of image, chosen for files no larger
// than a plain writer's at its default level in less time:
//   - bilevel: 1 bit a pixel, grey (1 = white), no filter: packed rows deflate well as they are;
//   - 8-bit grey and palette indices: no filter (the rows of a page shown larger repeat, and
//     deflate finds a repeated row whole, one row back);
//   - RGB: a row equal to the one above is filtered Up (a row of zeros), any other is not
//     filtered.
// Every choice is fixed, so a page gives the same bytes on every run.
//
//   PngKind, PngWriter

#ifndef MRC_TOOLS_MRCHOST_PNG_WRITER_H_
#define MRC_TOOLS_MRCHOST_PNG_WRITER_H_

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <vector>

enum class PngKind { kBilevel, kGrey, kPalette, kRgb };

class PngWriter {
 public:
  PngWriter() = default;
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  ~PngWriter();

  // Starts the file on `file` (which stays the caller's): signature, header and, for a
  // palette, its 256 entries (768 bytes of red, green, blue).  False when memory or a write
  // fails.
  bool Open(FILE* file, PngKind kind, uint32_t width, uint32_t height, const uint8_t* palette);
  // One row: (width + 7) / 8 bytes for bilevel (the first pixel in the high bit, 1 = white),
  // width bytes for grey and palette, 3 x width for RGB.
  bool WriteRow(const uint8_t* row);
  // The last IDAT chunk and IEND, after the last row.
  bool Finish();

 private:
  bool Deflate(const uint8_t* data, size_t size, int flush);
  bool WriteChunk(const char* type, const uint8_t* data, size_t size);

  FILE* file_ = nullptr;
  PngKind kind_ = PngKind::kRgb;
  size_t rowBytes_ = 0;
  bool streamOpen_ = false;
  bool havePrevious_ = false;
  z_stream zlib_{};
  std::vector<uint8_t> row_;       // the filter byte and the filtered row
  std::vector<uint8_t> previous_;  // the row before, unfiltered
  std::vector<uint8_t> chunk_;     // deflated bytes waiting for their IDAT chunk
};

#endif  // MRC_TOOLS_MRCHOST_PNG_WRITER_H_
