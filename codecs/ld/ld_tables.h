// ld_tables.h: the code sets and fill patterns of LD strips, as data.
//
// Three prefix codes, written most significant bit first: copy-run lengths, literal-run counts
// and cell values.  Each is complete (every bit string starts with exactly one code), which is
// checked at compile time below, so the row decoder never meets an invalid code.  The decoder
// builds its lookup tables from these lists; the test encoder carries its own.
//
//   LDCode, LDRunKind, kLDCopyCodes, kLDLiteralCodes, kLDCellCodes, kLDPatterns,
//   ldCodeSetComplete

#ifndef MRC_CODECS_LD_LD_TABLES_H_
#define MRC_CODECS_LD_LD_TABLES_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace ld {

// What a run code stands for.  kLength: the value itself; kExtra6 / kExtra7: the value plus
// the next 6 or 7 bits; kGroups: the value plus a group-coded number (8-bit groups, a
// continuation bit and 7 value bits, least significant group first).  The others give the
// position where a copy run ends (that position not copied): the row's end, b1, b1 + 1,
// b1 + 2, b2 + 1.
enum LDRunKind : uint8_t {
  kLength,
  kExtra6,
  kExtra7,
  kGroups,
  kToEnd,
  kToB1,
  kToB1Plus1,
  kToB1Plus2,
  kToB2Plus1,
};

struct LDCode {
  const char* bits;
  LDRunKind kind;
  uint16_t value;
};

inline constexpr int kLDMaxCopyBits = 13;
inline constexpr int kLDMaxLiteralBits = 15;
inline constexpr int kLDMaxCellBits = 9;
inline constexpr uint32_t kLDCellValues = 47;
inline constexpr uint8_t kLDWhiteCell = 4;

inline constexpr LDCode kLDCopyCodes[] = {
    {"000111", kLength, 0},
    {"10", kLength, 1},
    {"0011", kLength, 2},
    {"00101", kLength, 3},
    {"001000", kLength, 4},
    {"001001", kLength, 5},
    {"0001000", kLength, 6},
    {"0001001", kLength, 7},
    {"0001010", kLength, 8},
    {"0001011", kLength, 9},
    {"0001100", kLength, 10},
    {"00001011", kLength, 11},
    {"00001100", kLength, 12},
    {"00001101", kLength, 13},
    {"00001110", kLength, 14},
    {"000001011", kLength, 15},
    {"000001100", kLength, 16},
    {"000001101", kLength, 17},
    {"000001110", kLength, 18},
    {"000001111", kLength, 19},
    {"000010000", kLength, 20},
    {"000010001", kLength, 21},
    {"000010010", kLength, 22},
    {"000010011", kLength, 23},
    {"000010100", kLength, 24},
    {"0000001011", kLength, 25},
    {"0000001100", kLength, 26},
    {"0000001101", kLength, 27},
    {"0000001110", kLength, 28},
    {"0000001111", kLength, 29},
    {"0000010000", kLength, 30},
    {"0000010001", kLength, 31},
    {"0000010010", kLength, 32},
    {"0000010011", kLength, 33},
    {"0000010100", kLength, 34},
    {"0000010101", kLength, 35},
    {"00000000110", kLength, 36},
    {"00000000111", kLength, 37},
    {"00000001000", kLength, 38},
    {"00000001001", kLength, 39},
    {"00000001010", kLength, 40},
    {"00000001011", kLength, 41},
    {"00000001100", kLength, 42},
    {"00000001101", kLength, 43},
    {"00000001110", kLength, 44},
    {"00000001111", kLength, 45},
    {"00000010000", kLength, 46},
    {"00000010001", kLength, 47},
    {"00000010010", kLength, 48},
    {"00000010011", kLength, 49},
    {"00000010100", kLength, 50},
    {"00000010101", kLength, 51},
    {"000000000001", kLength, 52},
    {"000000000010", kLength, 53},
    {"000000000011", kLength, 54},
    {"000000000100", kLength, 55},
    {"000000000101", kLength, 56},
    {"000000000110", kLength, 57},
    {"000000000111", kLength, 58},
    {"000000001000", kLength, 59},
    {"000000001001", kLength, 60},
    {"000000001010", kLength, 61},
    {"000000001011", kLength, 62},
    {"0000000000000", kLength, 63},
    {"0001101", kExtra6, 64},
    {"000010101", kExtra7, 128},
    {"0000000000001", kGroups, 256},
    {"00001111", kToEnd, 0},
    {"011", kToB1, 0},
    {"11", kToB1Plus1, 0},
    {"0100", kToB1Plus2, 0},
    {"0101", kToB2Plus1, 0},
};

inline constexpr LDCode kLDLiteralCodes[] = {
    {"1", kLength, 1},
    {"010", kLength, 2},
    {"011", kLength, 3},
    {"0010", kLength, 4},
    {"0011", kLength, 5},
    {"00011", kLength, 6},
    {"000100", kLength, 7},
    {"000101", kLength, 8},
    {"0000100", kLength, 9},
    {"0000101", kLength, 10},
    {"0000110", kLength, 11},
    {"00000101", kLength, 12},
    {"00000110", kLength, 13},
    {"00000111", kLength, 14},
    {"000000110", kLength, 15},
    {"000000111", kLength, 16},
    {"000001000", kLength, 17},
    {"0000000111", kLength, 18},
    {"0000001000", kLength, 19},
    {"0000001001", kLength, 20},
    {"0000001010", kLength, 21},
    {"00000001001", kLength, 22},
    {"00000001010", kLength, 23},
    {"00000001011", kLength, 24},
    {"00000001100", kLength, 25},
    {"00000001101", kLength, 26},
    {"000000001001", kLength, 27},
    {"000000001010", kLength, 28},
    {"000000001011", kLength, 29},
    {"000000001100", kLength, 30},
    {"000000001101", kLength, 31},
    {"000000001110", kLength, 32},
    {"000000001111", kLength, 33},
    {"000000010000", kLength, 34},
    {"000000010001", kLength, 35},
    {"0000000001001", kLength, 36},
    {"0000000001010", kLength, 37},
    {"0000000001011", kLength, 38},
    {"0000000001100", kLength, 39},
    {"0000000001101", kLength, 40},
    {"0000000001110", kLength, 41},
    {"0000000001111", kLength, 42},
    {"0000000010000", kLength, 43},
    {"0000000010001", kLength, 44},
    {"00000000000011", kLength, 45},
    {"00000000000100", kLength, 46},
    {"00000000000101", kLength, 47},
    {"00000000000110", kLength, 48},
    {"00000000000111", kLength, 49},
    {"00000000001000", kLength, 50},
    {"00000000001001", kLength, 51},
    {"00000000001010", kLength, 52},
    {"00000000001011", kLength, 53},
    {"00000000001100", kLength, 54},
    {"00000000001101", kLength, 55},
    {"00000000001110", kLength, 56},
    {"00000000001111", kLength, 57},
    {"00000000010000", kLength, 58},
    {"000000000000000", kLength, 59},
    {"000000000000001", kLength, 60},
    {"000000000000010", kLength, 61},
    {"000000000000011", kLength, 62},
    {"000000000000100", kLength, 63},
    {"000000000000101", kLength, 64},
    {"0000001011", kExtra6, 65},
    {"000001001", kExtra7, 129},
    {"00000000010001", kGroups, 257},
    {"0000111", kToEnd, 0},
};

// Cell values: the code of value v is entry v.
inline constexpr const char* kLDCellCodes[kLDCellValues] = {
    "01001",     "0110",     "100",      "101",      "110",      "0111",      "111",
    "01010",     "0000110",  "0000111",  "00000001", "0001000",  "0001001",   "00000010",
    "00000011",  "0001010",  "0001011",  "001101",   "001110",   "00000100",  "00000101",
    "000000000", "0001100",  "00000110", "00000111", "00001000", "00001001",  "0001101",
    "001111",    "0001110",  "0001111",  "01011",    "0010000",  "000000001", "0010001",
    "0010010",   "00001010", "00001011", "0010011",  "0010100",  "010000",    "0010101",
    "0010110",   "0010111",  "010001",   "0011000",  "0011001",
};

// Byte y of pattern v is what cell value v draws on a row of phase y (most significant bit
// leftmost, 1 black).  Value 3 is all black, 4 all white.
inline constexpr uint8_t kLDPatterns[kLDCellValues][8] = {
    {0x57, 0xEA, 0xAD, 0xD6, 0x6B, 0xD5, 0xAE, 0xD5},
    {0x5F, 0xEB, 0xBE, 0xD7, 0x7E, 0xF5, 0xBB, 0xEE},
    {0xEF, 0xF7, 0xBF, 0xFD, 0x7F, 0xFB, 0xFE, 0xDF},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x10, 0x08, 0x40, 0x02, 0x80, 0x04, 0x01, 0x20},
    {0xA0, 0x14, 0x41, 0x28, 0x81, 0x0A, 0x44, 0x11},
    {0xA8, 0x15, 0x52, 0x29, 0x94, 0x2A, 0x51, 0x2A},
    {0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0},
    {0x60, 0x60, 0x18, 0x18, 0x60, 0x60, 0x18, 0x18},
    {0x06, 0x06, 0x0C, 0x0C, 0x06, 0x06, 0x0C, 0x0C},
    {0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03},
    {0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0},
    {0x70, 0x70, 0x38, 0x38, 0x70, 0x70, 0x38, 0x38},
    {0x1C, 0x1C, 0x0E, 0x0E, 0x1C, 0x1C, 0x0E, 0x0E},
    {0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07},
    {0xC4, 0xD0, 0xC2, 0xC8, 0xC1, 0xC4, 0xD0, 0xC1},
    {0x68, 0x62, 0x98, 0x19, 0x34, 0xB0, 0x1A, 0x31},
    {0x8C, 0x0D, 0x46, 0x16, 0x2C, 0x8C, 0x26, 0x16},
    {0x83, 0x0B, 0x43, 0x13, 0x83, 0x0B, 0x43, 0x13},
    {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0},
    {0x78, 0x78, 0x3C, 0x3C, 0x78, 0x78, 0x3C, 0x3C},
    {0x1E, 0x1E, 0x0F, 0x0F, 0x1E, 0x1E, 0x0F, 0x0F},
    {0xE8, 0xE2, 0xE4, 0xE1, 0xE8, 0xE2, 0xE4, 0xE1},
    {0x74, 0x71, 0xB8, 0x3A, 0x72, 0x74, 0x3A, 0xB8},
    {0x9C, 0x1D, 0x8E, 0x2E, 0x5C, 0x9C, 0x4E, 0x8E},
    {0x87, 0x17, 0x47, 0x27, 0x87, 0x17, 0x47, 0x27},
    {0xD4, 0xC9, 0xD1, 0xCA, 0xD2, 0xC5, 0xD1, 0xCA},
    {0x6A, 0x65, 0x5A, 0x99, 0x35, 0xB2, 0x59, 0x9A},
    {0xAC, 0x2D, 0xA6, 0x56, 0x4D, 0xAC, 0x56, 0x96},
    {0xA3, 0x53, 0x8B, 0x2B, 0xA3, 0x53, 0x93, 0x4B},
    {0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33},
    {0x6C, 0x6C, 0x36, 0x36, 0x66, 0x6C, 0x36, 0x36},
    {0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3},
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},
    {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F},
    {0x8F, 0xC7, 0x8F, 0xC7, 0x8F, 0xC7, 0x8F, 0xC7},
    {0xE3, 0xF1, 0xE3, 0xF1, 0xE3, 0xF1, 0xE3, 0xF1},
    {0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8},
    {0x3B, 0x2F, 0x3D, 0x37, 0x3E, 0x3B, 0x2F, 0x3E},
    {0x97, 0x9D, 0x67, 0xE6, 0xCB, 0x4F, 0xE5, 0xCE},
    {0x73, 0xF2, 0xD9, 0xE9, 0xD3, 0x73, 0xD9, 0xE9},
    {0x7C, 0xF4, 0xBC, 0xEC, 0x7C, 0xF4, 0xBC, 0xEC},
    {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F},
    {0x60, 0x60, 0x18, 0x18, 0x60, 0x60, 0x18, 0x18},
    {0xF3, 0xF3, 0xF9, 0xF9, 0xF3, 0xF3, 0xF9, 0xF9},
    {0xFC, 0xFC, 0xFC, 0xFC, 0xFC, 0xFC, 0xFC, 0xFC},
};

constexpr int ldCodeLength(const char* bits) {
  int n = 0;
  while (bits[n] != '\0') ++n;
  return n;
}

constexpr bool ldIsPrefix(const char* a, const char* b) {
  for (int i = 0; a[i] != '\0'; ++i) {
    if (b[i] != a[i]) return false;
  }
  return true;
}

// A complete prefix code: no code is a prefix of another, and the codes' shares of the bit
// strings (2^-length each) add up to exactly 1.
template <typename Bits, std::size_t N>
constexpr bool ldCodeSetComplete(const std::array<Bits, N>& codes, int maxBits) {
  uint64_t share = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const int len = ldCodeLength(codes[i]);
    if (len == 0 || len > maxBits) return false;
    for (int k = 0; codes[i][k] != '\0'; ++k) {
      if (codes[i][k] != '0' && codes[i][k] != '1') return false;
    }
    for (std::size_t j = 0; j < N; ++j) {
      if (i != j && ldIsPrefix(codes[i], codes[j])) return false;
    }
    share += uint64_t{1} << (maxBits - len);
  }
  return share == (uint64_t{1} << maxBits);
}

template <std::size_t N>
constexpr std::array<const char*, N> ldBitsOf(const LDCode (&codes)[N]) {
  std::array<const char*, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = codes[i].bits;
  return out;
}

template <std::size_t N>
constexpr std::array<const char*, N> ldBitsOf(const char* const (&codes)[N]) {
  std::array<const char*, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = codes[i];
  return out;
}

static_assert(ldCodeSetComplete(ldBitsOf(kLDCopyCodes), kLDMaxCopyBits));
static_assert(ldCodeSetComplete(ldBitsOf(kLDLiteralCodes), kLDMaxLiteralBits));
static_assert(ldCodeSetComplete(ldBitsOf(kLDCellCodes), kLDMaxCellBits));

}  // namespace ld

#endif  // MRC_CODECS_LD_LD_TABLES_H_
