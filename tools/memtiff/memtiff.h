// memtiff.h: TIFF files in memory through libtiff's client procedures, for the tests (which hold
// the reader's decoders against libtiff's) and the benchmarks (their fixtures and libtiff peers).
//
//   MemFile, openMem, PackedBitmap, writeBilevelTiff, writeRgbJpegTiff, MemTiffReader

#ifndef MRC_TOOLS_MEMTIFF_MEMTIFF_H_
#define MRC_TOOLS_MEMTIFF_MEMTIFF_H_

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <vector>

// The bytes of a file and libtiff's position in them.
struct MemFile {
  std::vector<uint8_t> data;
  uint64_t pos = 0;
};

// Opens the file with libtiff ("r", "rm", "w"), warnings silenced; the file must outlive the
// TIFF.
TIFF* openMem(MemFile* f, const char* mode);

// A bilevel image as packed rows: (width + 7) / 8 bytes a row, most significant bit first,
// 1 black.
struct PackedBitmap {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bytes;
  uint32_t bytesPerRow() const { return (width + 7) / 8; }
};

// Writes image as a one-strip-per-rowsPerStrip TIFF with the given compression
// (COMPRESSION_CCITTFAX3 with group3Options, or COMPRESSION_CCITTFAX4), photometric
// min-is-white; dpi 0 writes no resolution.  Answers the file's bytes (empty when libtiff
// fails).
std::vector<uint8_t> writeBilevelTiff(const PackedBitmap& image, uint16_t compression,
                                      uint32_t group3Options, uint32_t rowsPerStrip,
                                      double dpi = 0);

// rgb (width x height pixels, three bytes each) as a JPEG-coded TIFF of YCbCr strips of
// rowsPerStrip rows at quality 75, as libtiff writes it; dpi 0 writes no resolution.
std::vector<uint8_t> writeRgbJpegTiff(const std::vector<uint8_t>& rgb, uint32_t width,
                                      uint32_t height, uint32_t rowsPerStrip, double dpi);

// A TIFF file read from memory.
class MemTiffReader {
 public:
  explicit MemTiffReader(std::vector<uint8_t> file);
  ~MemTiffReader();
  MemTiffReader(const MemTiffReader&) = delete;
  MemTiffReader& operator=(const MemTiffReader&) = delete;

  bool ok() const { return tif_ != nullptr; }
  uint32_t strips() const;
  uint32_t rowsInStrip(uint32_t strip) const;
  std::vector<uint8_t> rawStrip(uint32_t strip);
  // TIFFReadEncodedStrip into out (resized); answers libtiff's byte count or -1.
  int64_t decodedStrip(uint32_t strip, std::vector<uint8_t>& out);
  void* tiff() { return tif_; }

 private:
  std::unique_ptr<MemFile> file_;
  void* tif_ = nullptr;
};

#endif  // MRC_TOOLS_MEMTIFF_MEMTIFF_H_
