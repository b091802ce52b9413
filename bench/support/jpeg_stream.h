// jpeg_stream.h: baseline JPEG streams made by libjpeg, the fixtures of the benchmarks whose
// pages are JPEG coded.
//
//   encodeRgbJpeg, encodeGreyJpeg

#ifndef MRC_BENCH_SUPPORT_JPEG_STREAM_H_
#define MRC_BENCH_SUPPORT_JPEG_STREAM_H_

#include <cstdint>
#include <vector>

// rgb (width x height pixels, three bytes each, rows top down) as a JFIF stream of the given
// quality with libjpeg's default settings.
std::vector<uint8_t> encodeRgbJpeg(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height,
                                   int quality);
// grey (one byte a pixel) as a one-component JFIF stream, likewise.
std::vector<uint8_t> encodeGreyJpeg(const std::vector<uint8_t>& grey, uint32_t width,
                                    uint32_t height, int quality);

#endif  // MRC_BENCH_SUPPORT_JPEG_STREAM_H_
