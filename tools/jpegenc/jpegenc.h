// jpegenc.h: baseline JFIF streams made by libjpeg with its default settings, the JPEG fixtures
// the tests and the benchmarks share.
//
//   encodeRgbJpeg, encodeGreyJpeg

#ifndef MRC_TOOLS_JPEGENC_JPEGENC_H_
#define MRC_TOOLS_JPEGENC_JPEGENC_H_

#include <cstdint>
#include <vector>

// rgb (width x height pixels, three bytes each, rows top down) as a JFIF stream of the given
// quality.
std::vector<uint8_t> encodeRgbJpeg(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height,
                                   int quality);
// grey (one byte a pixel) as a one-component JFIF stream, likewise.
std::vector<uint8_t> encodeGreyJpeg(const std::vector<uint8_t>& grey, uint32_t width,
                                    uint32_t height, int quality);

#endif  // MRC_TOOLS_JPEGENC_JPEGENC_H_
