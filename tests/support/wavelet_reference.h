// wavelet_reference.h: the wavelet decoder's last steps written out plainly for the tests: the
// 9/7 synthesis of one level sample by sample, the conversion of coefficients to grey or RGB
// by the formulas, and the joining of strips, applied to the coefficients the test encoder
// says the decoder rebuilds.

#ifndef MRC_TESTS_SUPPORT_WAVELET_REFERENCE_H_
#define MRC_TESTS_SUPPORT_WAVELET_REFERENCE_H_

#include <cstdint>
#include <vector>

#include "tools/waveenc/waveenc.h"

namespace waveref {

// One level of the inverse transform over the top-left w x h of a plane with the given stride.
void synthesiseLevel(std::vector<int16_t>& plane, int32_t stride, int32_t w, int32_t h);

// Pixels, one plane per channel, row by row; rows no strip wrote stay 0.
struct Pixels {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 1;
  std::vector<uint8_t> samples;
  uint8_t at(int32_t c, int32_t x, int32_t y) const {
    return samples[(static_cast<size_t>(c) * height + y) * width + x];
  }
  uint8_t& at(int32_t c, int32_t x, int32_t y) {
    return samples[(static_cast<size_t>(c) * height + y) * width + x];
  }
};

// The image a stream from the test encoder decodes to, and the number of rows it fills.
Pixels decodeReference(const waveenc::PictureStream& stream, int32_t width, int32_t height,
                       int32_t channels, int32_t* rowsFilled = nullptr);

}  // namespace waveref

#endif  // MRC_TESTS_SUPPORT_WAVELET_REFERENCE_H_
