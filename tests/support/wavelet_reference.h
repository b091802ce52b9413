// wavelet_reference.h: the wavelet decoder's last steps written out plainly for the tests: the
// 9/7 synthesis of one level sample by sample, the conversion of coefficients to grey or RGB
// by the formulas, and the joining of strips, applied to the coefficients the test encoder
// says the decoder rebuilds.

#ifndef MRC_TESTS_SUPPORT_WAVELET_REFERENCE_H_
#define MRC_TESTS_SUPPORT_WAVELET_REFERENCE_H_

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/waveenc/waveenc.h"

namespace waveref {

// One level of the inverse transform over the top-left w x h of a plane with the given stride.
void synthesiseLevel(std::vector<int16_t>& plane, int32_t stride, int32_t w, int32_t h);

// Pixels as the encoder takes them; rows no strip wrote stay 0.
using Pixels = waveenc::Picture;

// The image a stream from the test encoder decodes to, and the number of rows it fills.
Pixels decodeReference(const waveenc::PictureStream& stream, int32_t width, int32_t height,
                       int32_t channels, int32_t* rowsFilled = nullptr);

// Bytes from bits written most significant first ("1 0 1 ..."; spaces ignored), the last byte
// padded with 1 bits, 0xFF followed by a stuffed 0: Huffman-coded data as the decoder reads it.
std::vector<uint8_t> huffmanBytes(const std::string& bits);

// Names parameterised tests after their case's text: letters and digits kept, others '_'.
struct CaseName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    std::string n = info.param.name;
    for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return n;
  }
};

}  // namespace waveref

#endif  // MRC_TESTS_SUPPORT_WAVELET_REFERENCE_H_
