// wordio.h: loads and stores of native 32-bit and 64-bit words at any address.
//
// Library rows, external buffers and codec rows may sit at any byte address, and the same bytes
// are read as 32-bit words in one place and as 64-bit pairs in another; going through memcpy
// keeps both legal, and the compiler turns each into a single move.
//
//   load32, store32, load64, store64, swapHalves

#ifndef MRC_IMAGELIB_WORDIO_H_
#define MRC_IMAGELIB_WORDIO_H_

#include <cstdint>
#include <cstring>

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void store32(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, 4);
}
inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void store64(uint8_t* p, uint64_t v) {
  std::memcpy(p, &v, 8);
}
// Exchanges the two 32-bit halves: two words in memory order <-> the same two words as one
// big-endian 64-bit value (and, after a byte reversal, back in place).
inline uint64_t swapHalves(uint64_t v) {
  return (v << 32) | (v >> 32);
}

#endif  // MRC_IMAGELIB_WORDIO_H_
