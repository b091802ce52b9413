// wavelet_tables.h: the fixed tables of the wavelet stream, shared by the decoder and the test
// encoder: the four Huffman code definitions and the visiting order of diagonal-band
// descendant blocks.
//
// Notes
//   1. The codes are JPEG's typical tables (ITU-T T.81, tables K.3 to K.6: luminance DC,
//      chrominance DC, luminance AC, chrominance AC): code counts per length 1 to 16 and the
//      symbols in code order.  Every one leaves the all-ones code of its longest length unused,
//      as JPEG does; that and the symbol counts are checked below at compile time.  AC symbols
//      hold a run of zeros in the high nibble and a value size in the low one; 0x00 ends a
//      block, 0xF0 is a run of fifteen with no value.
//   2. Diagonal-band blocks of up to 16 x 16 descendants are visited in JPEG's zigzag order
//      grown to 16 x 16: (x, y) = (0,0), (1,0), (0,1), (0,2), (1,1), (2,0), (3,0) ...  Diagonal
//      d = x + y runs from d = 0 to 30; an odd diagonal is walked from its top-right end down
//      to the left (y rising), an even one from its bottom-left end up (x rising); positions
//      outside 16 x 16 are skipped.  Smaller blocks take the entries inside them, in order.

#ifndef MRC_CODECS_WAVELET_WAVELET_TABLES_H_
#define MRC_CODECS_WAVELET_WAVELET_TABLES_H_

#include <array>
#include <cstdint>

inline constexpr int32_t kWaveHuffLongest = 16;
inline constexpr int32_t kWaveHuffMaxSymbols = 162;

struct WaveHuffSpec {
  uint8_t bits[kWaveHuffLongest];       // number of codes of length 1 to 16
  uint8_t values[kWaveHuffMaxSymbols];  // the symbols, shortest code first
  uint8_t count;
};

inline constexpr WaveHuffSpec kWaveDcLuminance = {
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12};
inline constexpr WaveHuffSpec kWaveDcChrominance = {
    {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12};

inline constexpr WaveHuffSpec kWaveAcLuminance = {
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D},
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
     0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52,
     0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25,
     0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45,
     0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64,
     0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83,
     0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
     0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6,
     0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3,
     0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8,
     0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA},
    162};

inline constexpr WaveHuffSpec kWaveAcChrominance = {
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
     0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33,
     0x52, 0xF0, 0x15, 0x62, 0x72, 0xD1, 0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18,
     0x19, 0x1A, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44,
     0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63,
     0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A,
     0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
     0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4,
     0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA,
     0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7,
     0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA},
    162};

// A code definition is whole: the counts add up to the symbols, every length's codes fit
// (the all-ones code of the longest length stays free), and an AC table holds every run/size
// symbol of sizes 1 to 10 once, with the end of block and the run of fifteen.
constexpr bool waveHuffSpecSound(const WaveHuffSpec& t, bool ac) {
  int32_t total = 0;
  int64_t room = 1;  // codes still free at the current length
  for (int32_t len = 0; len < kWaveHuffLongest; ++len) {
    room = room * 2 - t.bits[len];
    if (room < 1) return false;
    total += t.bits[len];
  }
  if (total != t.count) return false;
  if (!ac) return true;
  bool seen[256] = {};
  for (int32_t i = 0; i < t.count; ++i) {
    const int32_t v = t.values[i], size = v & 15;
    if (seen[v]) return false;
    seen[v] = true;
    if (size == 0 ? (v != 0x00 && v != 0xF0) : size > 10) return false;
  }
  return t.count == 162;
}

static_assert(waveHuffSpecSound(kWaveDcLuminance, false));
static_assert(waveHuffSpecSound(kWaveDcChrominance, false));
static_assert(waveHuffSpecSound(kWaveAcLuminance, true));
static_assert(waveHuffSpecSound(kWaveAcChrominance, true));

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
