// memtiff.h: bilevel TIFF files in memory through libtiff, for tests that hold our decoders
// against libtiff's.

#ifndef MRC_TESTS_SUPPORT_MEMTIFF_H_
#define MRC_TESTS_SUPPORT_MEMTIFF_H_

#include <cstdint>
#include <memory>
#include <vector>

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
// min-is-white.  Answers the file's bytes (empty when libtiff fails).
std::vector<uint8_t> writeBilevelTiff(const PackedBitmap& image, uint16_t compression,
                                      uint32_t group3Options, uint32_t rowsPerStrip);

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

  struct File;  // the bytes and the read position behind libtiff's client procedures

 private:
  std::unique_ptr<File> file_;
  void* tif_ = nullptr;
};

#endif  // MRC_TESTS_SUPPORT_MEMTIFF_H_
