// ccitt_tables.h: lookup tables of the CCITT T.4 / T.6 codes, built at compile time.
//
// The decoder keeps its input bits in a buffer whose low bit is the next bit of the stream
// (every input byte is bit-reversed on entry), so a table is indexed by the next K stream bits
// read as a number with the first of them in bit 0.  Each code of length L fills the 2^(K-L)
// entries that agree with it in their low L bits; a pattern that begins with no code stays 0.
//
//   kModeTable   7-bit index: two-dimensional mode codes (ITU-T T.4 table 4)
//   kWhiteTable  12-bit index: white terminating, make-up and extended make-up codes, EOL
//   kBlackTable  13-bit index: the same for black
//   kBitReverse  256 entries: a byte with its bit order reversed
//
// Building fails to compile when two codes of one table overlap.

#ifndef MRC_CODECS_CCITTTAB_H_
#define MRC_CODECS_CCITTTAB_H_

#include <array>
#include <cstdint>

namespace ccitt {

// A code as its bits in stream order and the value it stands for.
struct CodeText {
  int32_t value;
  const char* bits;
};

// ITU-T T.4 table 1: terminating codes, run lengths 0 to 63.
inline constexpr CodeText kWhiteTerminating[] = {
    {0, "00110101"},  {1, "000111"},    {2, "0111"},      {3, "1000"},      {4, "1011"},
    {5, "1100"},      {6, "1110"},      {7, "1111"},      {8, "10011"},     {9, "10100"},
    {10, "00111"},    {11, "01000"},    {12, "001000"},   {13, "000011"},   {14, "110100"},
    {15, "110101"},   {16, "101010"},   {17, "101011"},   {18, "0100111"},  {19, "0001100"},
    {20, "0001000"},  {21, "0010111"},  {22, "0000011"},  {23, "0000100"},  {24, "0101000"},
    {25, "0101011"},  {26, "0010011"},  {27, "0100100"},  {28, "0011000"},  {29, "00000010"},
    {30, "00000011"}, {31, "00011010"}, {32, "00011011"}, {33, "00010010"}, {34, "00010011"},
    {35, "00010100"}, {36, "00010101"}, {37, "00010110"}, {38, "00010111"}, {39, "00101000"},
    {40, "00101001"}, {41, "00101010"}, {42, "00101011"}, {43, "00101100"}, {44, "00101101"},
    {45, "00000100"}, {46, "00000101"}, {47, "00001010"}, {48, "00001011"}, {49, "01010010"},
    {50, "01010011"}, {51, "01010100"}, {52, "01010101"}, {53, "00100100"}, {54, "00100101"},
    {55, "01011000"}, {56, "01011001"}, {57, "01011010"}, {58, "01011011"}, {59, "01001010"},
    {60, "01001011"}, {61, "00110010"}, {62, "00110011"}, {63, "00110100"},
};

inline constexpr CodeText kBlackTerminating[] = {
    {0, "0000110111"},
    {1, "010"},
    {2, "11"},
    {3, "10"},
    {4, "011"},
    {5, "0011"},
    {6, "0010"},
    {7, "00011"},
    {8, "000101"},
    {9, "000100"},
    {10, "0000100"},
    {11, "0000101"},
    {12, "0000111"},
    {13, "00000100"},
    {14, "00000111"},
    {15, "000011000"},
    {16, "0000010111"},
    {17, "0000011000"},
    {18, "0000001000"},
    {19, "00001100111"},
    {20, "00001101000"},
    {21, "00001101100"},
    {22, "00000110111"},
    {23, "00000101000"},
    {24, "00000010111"},
    {25, "00000011000"},
    {26, "000011001010"},
    {27, "000011001011"},
    {28, "000011001100"},
    {29, "000011001101"},
    {30, "000001101000"},
    {31, "000001101001"},
    {32, "000001101010"},
    {33, "000001101011"},
    {34, "000011010010"},
    {35, "000011010011"},
    {36, "000011010100"},
    {37, "000011010101"},
    {38, "000011010110"},
    {39, "000011010111"},
    {40, "000001101100"},
    {41, "000001101101"},
    {42, "000011011010"},
    {43, "000011011011"},
    {44, "000001010100"},
    {45, "000001010101"},
    {46, "000001010110"},
    {47, "000001010111"},
    {48, "000001100100"},
    {49, "000001100101"},
    {50, "000001010010"},
    {51, "000001010011"},
    {52, "000000100100"},
    {53, "000000110111"},
    {54, "000000111000"},
    {55, "000000100111"},
    {56, "000000101000"},
    {57, "000001011000"},
    {58, "000001011001"},
    {59, "000000101011"},
    {60, "000000101100"},
    {61, "000001011010"},
    {62, "000001100110"},
    {63, "000001100111"},
};

// ITU-T T.4 table 2: make-up codes, run lengths 64 to 1728.
inline constexpr CodeText kWhiteMakeUp[] = {
    {64, "11011"},       {128, "10010"},      {192, "010111"},     {256, "0110111"},
    {320, "00110110"},   {384, "00110111"},   {448, "01100100"},   {512, "01100101"},
    {576, "01101000"},   {640, "01100111"},   {704, "011001100"},  {768, "011001101"},
    {832, "011010010"},  {896, "011010011"},  {960, "011010100"},  {1024, "011010101"},
    {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"},
    {1344, "011011010"}, {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"},
    {1600, "010011010"}, {1664, "011000"},    {1728, "010011011"},
};

inline constexpr CodeText kBlackMakeUp[] = {
    {64, "0000001111"},      {128, "000011001000"},   {192, "000011001001"},
    {256, "000001011011"},   {320, "000000110011"},   {384, "000000110100"},
    {448, "000000110101"},   {512, "0000001101100"},  {576, "0000001101101"},
    {640, "0000001001010"},  {704, "0000001001011"},  {768, "0000001001100"},
    {832, "0000001001101"},  {896, "0000001110010"},  {960, "0000001110011"},
    {1024, "0000001110100"}, {1088, "0000001110101"}, {1152, "0000001110110"},
    {1216, "0000001110111"}, {1280, "0000001010010"}, {1344, "0000001010011"},
    {1408, "0000001010100"}, {1472, "0000001010101"}, {1536, "0000001011010"},
    {1600, "0000001011011"}, {1664, "0000001100100"}, {1728, "0000001100101"},
};

// Extended make-up codes 1792 to 2560, common to both colours.
inline constexpr CodeText kExtendedMakeUp[] = {
    {1792, "00000001000"},  {1856, "00000001100"},  {1920, "00000001101"},  {1984, "000000010010"},
    {2048, "000000010011"}, {2112, "000000010100"}, {2176, "000000010101"}, {2240, "000000010110"},
    {2304, "000000010111"}, {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"},
};

inline constexpr const char kEolBits[] = "000000000001";

// Mode kinds of kModeTable: vertical offsets -3 to +3 are kinds 0 to 6.
enum ModeKind : uint8_t {
  kModeV0 = 3,
  kModeHorizontal = 7,
  kModePass = 8,
  kModeExtension = 9,  // 0000001: uncompressed mode, not provided
  kModeZeros = 10,     // 0000000: only the start of an EOL (EOFB) can follow
};

inline constexpr CodeText kModeCodes[] = {
    {kModePass, "0001"},         {kModeHorizontal, "001"}, {kModeV0, "1"},
    {kModeV0 + 1, "011"},        {kModeV0 + 2, "000011"},  {kModeV0 + 3, "0000011"},
    {kModeV0 - 1, "010"},        {kModeV0 - 2, "000010"},  {kModeV0 - 3, "0000010"},
    {kModeExtension, "0000001"}, {kModeZeros, "0000000"},
};

// Run table entries: bits 0-3 the code length (0: no code), bits 4-15 the run length, or
// kRunEol for the EOL code.  Runs of 64 and more are make-up codes.
inline constexpr int32_t kRunEol = 4095;
inline constexpr int32_t kMakeUpMin = 64;
// Mode table entries: bits 0-2 the code length, bits 3-7 the ModeKind.

constexpr int32_t codeLength(const char* bits) {
  int32_t n = 0;
  while (bits[n] != 0) ++n;
  return n;
}

// The code's bits as a number with the first stream bit in bit 0.
constexpr uint32_t reversedCode(const char* bits) {
  uint32_t r = 0;
  for (int32_t i = 0; bits[i] != 0; ++i) r |= static_cast<uint32_t>(bits[i] == '1') << i;
  return r;
}

template <typename Entry, size_t N>
constexpr void addCode(std::array<Entry, N>& table, const char* bits, Entry entry) {
  const uint32_t len = static_cast<uint32_t>(codeLength(bits));
  const uint32_t code = reversedCode(bits);
  for (uint32_t high = 0; (high << len) < N; ++high) {
    Entry& slot = table[code | (high << len)];
    if (slot != 0) throw "overlapping codes";  // not a constant expression: compile error
    slot = entry;
  }
}

template <size_t N, size_t T, size_t M>
constexpr std::array<uint16_t, N> buildRunTable(const CodeText (&terminating)[T],
                                                const CodeText (&makeUp)[M]) {
  std::array<uint16_t, N> t{};
  auto add = [&t](const CodeText& c) {
    addCode(t, c.bits, static_cast<uint16_t>((c.value << 4) | codeLength(c.bits)));
  };
  for (const CodeText& c : terminating) add(c);
  for (const CodeText& c : makeUp) add(c);
  for (const CodeText& c : kExtendedMakeUp) add(c);
  add(CodeText{kRunEol, kEolBits});
  return t;
}

constexpr std::array<uint8_t, 128> buildModeTable() {
  std::array<uint8_t, 128> t{};
  for (const CodeText& c : kModeCodes) {
    addCode(t, c.bits, static_cast<uint8_t>((c.value << 3) | codeLength(c.bits)));
  }
  return t;
}

constexpr std::array<uint8_t, 256> buildBitReverse() {
  std::array<uint8_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = 0;
    for (uint32_t b = 0; b < 8; ++b) r |= ((i >> b) & 1u) << (7 - b);
    t[i] = static_cast<uint8_t>(r);
  }
  return t;
}

inline constexpr int32_t kWhiteBits = 12;
inline constexpr int32_t kBlackBits = 13;
inline constexpr int32_t kModeBits = 7;

inline constexpr std::array<uint16_t, 1u << kWhiteBits> kWhiteTable =
    buildRunTable<1u << kWhiteBits>(kWhiteTerminating, kWhiteMakeUp);
inline constexpr std::array<uint16_t, 1u << kBlackBits> kBlackTable =
    buildRunTable<1u << kBlackBits>(kBlackTerminating, kBlackMakeUp);
inline constexpr std::array<uint8_t, 1u << kModeBits> kModeTable = buildModeTable();
inline constexpr std::array<uint8_t, 256> kBitReverse = buildBitReverse();

constexpr bool everyEntrySet(const std::array<uint8_t, 128>& t) {
  for (uint8_t e : t) {
    if (e == 0) return false;
  }
  return true;
}
// The mode codes with the two seven-bit escapes cover every pattern.
static_assert(everyEntrySet(kModeTable));

}  // namespace ccitt

#endif  // MRC_CODECS_CCITTTAB_H_
