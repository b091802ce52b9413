// wavelet_tables.h: the fixed tables of the wavelet stream, shared by the decoder and the test
// encoder: the two DC Huffman code definitions and the visiting order of diagonal-band
// descendant blocks.
//
// Notes
//   1. The DC codes are JPEG's typical luminance and chrominance DC tables (ITU-T T.81, tables
//      K.3 and K.4): code counts per length 1 to 16 and the categories in code order.  Both
//      leave the all-ones code of their longest length unused, as JPEG does.
//   2. Diagonal-band blocks of up to 16 x 16 descendants are visited in JPEG's zigzag order
//      grown to 16 x 16: (x, y) = (0,0), (1,0), (0,1), (0,2), (1,1), (2,0), (3,0) ...  Diagonal
//      d = x + y runs from d = 0 to 30; an odd diagonal is walked from its top-right end down
//      to the left (y rising), an even one from its bottom-left end up (x rising); positions
//      outside 16 x 16 are skipped.  Smaller blocks take the entries inside them, in order.

#ifndef MRC_CODECS_WAVELET_WAVELET_TABLES_H_
#define MRC_CODECS_WAVELET_WAVELET_TABLES_H_

#include <array>
#include <cstdint>

struct WaveDcTable {
  uint8_t bits[16];    // number of codes of length 1 to 16
  uint8_t values[12];  // the categories, shortest code first
  uint8_t count;
};

inline constexpr WaveDcTable kWaveDcLuminance = {
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12};
inline constexpr WaveDcTable kWaveDcChrominance = {
    {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12};

inline constexpr int32_t kWaveZigzagSide = 16;

struct WaveZigzag {
  std::array<uint8_t, 256> x{};
  std::array<uint8_t, 256> y{};
};

constexpr WaveZigzag makeWaveZigzag() {
  WaveZigzag z;
  int32_t k = 0;
  for (int32_t d = 0; d <= 2 * (kWaveZigzagSide - 1); ++d) {
    for (int32_t i = 0; i <= d; ++i) {
      int32_t x = (d % 2 != 0) ? d - i : i;
      int32_t y = d - x;
      if (x >= kWaveZigzagSide || y >= kWaveZigzagSide) continue;
      z.x[k] = static_cast<uint8_t>(x);
      z.y[k] = static_cast<uint8_t>(y);
      ++k;
    }
  }
  return z;
}

inline constexpr WaveZigzag kWaveZigzag = makeWaveZigzag();

// The zigzag entries inside an s x s block (s = 2, 4, 8, 16: index 0 to 3), in order; block k
// has (2 << k)^2 entries.
struct WaveBlockOrders {
  std::array<std::array<uint8_t, 256>, 4> x{};
  std::array<std::array<uint8_t, 256>, 4> y{};
};

constexpr WaveBlockOrders makeWaveBlockOrders() {
  WaveBlockOrders o;
  for (int32_t k = 0; k < 4; ++k) {
    int32_t s = 2 << k, n = 0;
    for (int32_t i = 0; i < 256; ++i) {
      if (kWaveZigzag.x[i] < s && kWaveZigzag.y[i] < s) {
        o.x[k][n] = kWaveZigzag.x[i];
        o.y[k][n] = kWaveZigzag.y[i];
        ++n;
      }
    }
  }
  return o;
}

inline constexpr WaveBlockOrders kWaveBlockOrders = makeWaveBlockOrders();

#endif  // MRC_CODECS_WAVELET_WAVELET_TABLES_H_
