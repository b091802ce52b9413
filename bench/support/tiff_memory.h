// tiff_memory.h: TIFF files in memory through libtiff's client procedures, for the benchmarks'
// fixtures and their libtiff peers.
//
//   MemFile, openMem, writeRgbJpegTiff

#ifndef MRC_BENCH_SUPPORT_TIFF_MEMORY_H_
#define MRC_BENCH_SUPPORT_TIFF_MEMORY_H_

#include <tiffio.h>

#include <cstdint>
#include <vector>

// The bytes of a file and libtiff's position in them.
struct MemFile {
  std::vector<uint8_t> data;
  uint64_t pos = 0;
};

// Opens the file with libtiff ("r" or "w"), warnings silenced; the file must outlive the TIFF.
TIFF* openMem(MemFile* f, const char* mode);

// rgb (width x height pixels, three bytes each) as a JPEG-coded TIFF of YCbCr strips of
// rowsPerStrip rows at quality 75, as libtiff writes it; dpi 0 writes no resolution.
std::vector<uint8_t> writeRgbJpegTiff(const std::vector<uint8_t>& rgb, uint32_t width,
                                      uint32_t height, uint32_t rowsPerStrip, double dpi);

#endif  // MRC_BENCH_SUPPORT_TIFF_MEMORY_H_
