// jpegenc.cpp: baseline JFIF streams made by libjpeg.
//
//   encodeRgbJpeg, encodeGreyJpeg

#include "tools/jpegenc/jpegenc.h"

#include <cstdlib>

// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

namespace {

std::vector<uint8_t> encodeJpeg(const std::vector<uint8_t>& samples, uint32_t width,
                                uint32_t height, int components, int quality) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = components;
  c.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  const size_t rowBytes = static_cast<size_t>(width) * components;
  while (c.next_scanline < height) {
    JSAMPROW row = const_cast<uint8_t*>(&samples[c.next_scanline * rowBytes]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  free(out);
  return bytes;
}

}  // namespace

std::vector<uint8_t> encodeRgbJpeg(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height,
                                   int quality) {
  return encodeJpeg(rgb, width, height, 3, quality);
}

std::vector<uint8_t> encodeGreyJpeg(const std::vector<uint8_t>& grey, uint32_t width,
                                    uint32_t height, int quality) {
  return encodeJpeg(grey, width, height, 1, quality);
}
