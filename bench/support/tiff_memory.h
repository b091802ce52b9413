// tiff_memory.h: TIFF files in memory through libtiff's client procedures, for the benchmarks'
// fixtures and their libtiff peers.
//
//   MemFile, openMem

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

#endif  // MRC_BENCH_SUPPORT_TIFF_MEMORY_H_
