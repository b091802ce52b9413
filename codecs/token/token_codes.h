// token_codes.h: the bit-level codes shared by the token dictionary and strip decoders: the
// bit reader, prefix-coded integers and code tables with escape lines.  Private to codecs/token
// (the test encoder carries its own transcription of the tables).
//
//   TCBits, TCLine, TCTable, the tables (kTC...Table), tcReadInt, tcReadValue, tcTableValid

#ifndef MRC_CODECS_TOKEN_TOKEN_CODES_H_
#define MRC_CODECS_TOKEN_TOKEN_CODES_H_

#include <cstddef>
#include <cstdint>

namespace tc {

// Bits of a block, most significant bit of each byte first.  Peeks past the end read 0 bits;
// a take past the end fails, and nothing beyond the block is ever read.
class TCBits {
 public:
  TCBits(const uint8_t* data, uint32_t length) : data_(data), bits_(uint64_t{length} * 8) {}
  // The next n bits (n <= 32) as a number, 0 bits past the end.
  uint32_t peek(uint32_t n) const {
    if (n == 0) return 0;
    uint64_t v = 0;
    const uint64_t byte = pos_ >> 3;
    for (uint64_t i = 0; i < 5; ++i) {
      v <<= 8;
      if ((byte + i) * 8 < bits_) v |= data_[byte + i];
    }
    return static_cast<uint32_t>((v << (24 + (pos_ & 7))) >> (64 - n));
  }
  bool has(uint32_t n) const { return pos_ + n <= bits_; }
  // Takes n bits; false (nothing taken) when the block holds fewer.
  bool take(uint32_t n, uint32_t* value) {
    if (!has(n)) return false;
    *value = peek(n);
    pos_ += n;
    return true;
  }
  bool skip(uint64_t n) {
    if (pos_ + n > bits_) return false;
    pos_ += n;
    return true;
  }
  void alignToByte() { pos_ = (pos_ + 7) & ~uint64_t{7}; }
  uint64_t bytePosition() const { return pos_ >> 3; }
  uint64_t bitsLeft() const { return bits_ - pos_; }

 private:
  const uint8_t* data_;
  uint64_t bits_;
  uint64_t pos_ = 0;
};

// A line of a code table: the code (its bits right-aligned), its length, the lowest value and
// the extra bits read after the code.  Escape lines (the first and last lines of a table may
// be) are followed by a prefix-coded integer N: an upper escape gives base + N, a lower one
// base - N.
enum TCLineKind : uint8_t { kTCPlain, kTCLowerEscape, kTCUpperEscape };

struct TCLine {
  uint32_t code;
  uint8_t length;
  uint8_t extra;
  TCLineKind kind;
  int64_t base;
};

struct TCTable {
  const TCLine* lines;
  size_t count;
};

// Result codes of the readers.
inline constexpr uint32_t kTCOk = 0;
inline constexpr uint32_t kTCShort = 7;    // the block ends inside the field
inline constexpr uint32_t kTCNoCode = 12;  // a bit pattern that matches no line
inline constexpr uint32_t kTCBadField = 15;

// A prefix-coded unsigned integer (0 + 7 bits; 10 + 10 bits from 128; 11 + 15 bits from 1024;
// 1100000 + 32 bits).
uint32_t tcReadInt(TCBits& bits, uint64_t* value);
// A value of a code table: the escape check first, then the lines.
uint32_t tcReadValue(TCBits& bits, const TCTable& table, int64_t* value);

// ---- the tables, as printed: code, extra bits, lowest value ----

constexpr uint32_t tcBitsOf(const char* s, uint8_t* length) {
  uint32_t v = 0;
  uint8_t n = 0;
  for (; s[n] != '\0'; ++n) v = v << 1 | static_cast<uint32_t>(s[n] - '0');
  *length = n;
  return v;
}

constexpr TCLine tcLine(const char* code, uint8_t extra, int64_t base, TCLineKind kind = kTCPlain) {
  uint8_t len = 0;
  const uint32_t v = tcBitsOf(code, &len);
  return TCLine{v, len, extra, kind, base};
}
constexpr TCLine tcLower(const char* code, int64_t base) {
  return tcLine(code, 0, base, kTCLowerEscape);
}
constexpr TCLine tcUpper(const char* code, int64_t base) {
  return tcLine(code, 0, base, kTCUpperEscape);
}

inline constexpr TCLine kLinesDelta[] = {tcLine("0", 0, 0), tcLine("10", 0, 1), tcLine("110", 0, 2),
                                         tcLine("1110", 3, 3), tcUpper("1111", 10)};
inline constexpr TCLine kLinesSingleUse[] = {tcLine("100", 0, 0), tcLine("0", 0, 1),
                                             tcLine("101", 0, 2), tcLine("110", 5, 3),
                                             tcUpper("111", 35)};
inline constexpr TCLine kLinesMultiUse[] = {
    tcLine("0", 0, 2),     tcLine("100", 0, 3),   tcLine("1010", 0, 4),
    tcLine("1011", 1, 5),  tcLine("1100", 2, 7),  tcLine("11110", 2, 11),
    tcLine("1101", 4, 15), tcLine("1110", 6, 31), tcUpper("11111", 95)};

inline constexpr TCLine kLinesFirstS0[] = {
    tcLower("1110111110", -2048), tcLine("1010", 10, -2047),  tcLine("1011", 9, -1023),
    tcLine("1100", 8, -511),      tcLine("1101", 7, -255),    tcLine("11110", 6, -127),
    tcLine("11111", 5, -63),      tcLine("1110", 5, -31),     tcLine("00", 7, 0),
    tcLine("010", 7, 128),        tcLine("011", 8, 256),      tcLine("1000", 9, 512),
    tcLine("1001", 10, 1024),     tcUpper("1110111111", 2048)};
inline constexpr TCLine kLinesFirstS1[] = {
    tcLower("1011111110", -1024), tcLine("000", 9, -1023),  tcLine("001", 8, -511),
    tcLine("1010", 7, -255),      tcLine("11100", 6, -127), tcLine("11101", 5, -63),
    tcLine("1011", 5, -31),       tcLine("1100", 5, 0),     tcLine("11110", 5, 32),
    tcLine("11111", 6, 64),       tcLine("1101", 7, 128),   tcLine("010", 8, 256),
    tcLine("011", 9, 512),        tcLine("100", 10, 1024),  tcUpper("1011111111", 2048)};

inline constexpr TCLine kLinesDeltaS0[] = {
    tcLower("11111001110", -15), tcLine("1111100", 3, -14),   tcLine("111111110", 1, -7),
    tcLine("11111110", 1, -5),   tcLine("111111111", 0, -3),  tcLine("1111101", 0, -2),
    tcLine("1010", 0, -1),       tcLine("01", 1, 0),          tcLine("11010", 0, 2),
    tcLine("111010", 0, 3),      tcLine("100", 4, 4),         tcLine("111011", 1, 20),
    tcLine("1011", 4, 22),       tcLine("1100", 5, 38),       tcLine("11011", 6, 70),
    tcLine("11100", 7, 134),     tcLine("111100", 7, 262),    tcLine("1111110", 8, 390),
    tcLine("111101", 10, 646),   tcUpper("11111001111", 1670)};
inline constexpr TCLine kLinesDeltaS1[] = {
    tcLower("11111001110", -30), tcLine("1111100", 4, -29),  tcLine("111111110", 2, -15),
    tcLine("11111110", 2, -11),  tcLine("111111111", 1, -7), tcLine("1111101", 1, -5),
    tcLine("1010", 1, -3),       tcLine("010", 1, -1),       tcLine("011", 1, 1),
    tcLine("11010", 1, 3),       tcLine("111010", 1, 5),     tcLine("100", 5, 7),
    tcLine("111011", 2, 39),     tcLine("1011", 5, 43),      tcLine("1100", 6, 75),
    tcLine("11011", 7, 139),     tcLine("11100", 8, 267),    tcLine("111100", 8, 523),
    tcLine("1111110", 9, 779),   tcLine("111101", 11, 1291), tcUpper("11111001111", 3339)};
inline constexpr TCLine kLinesDeltaS2[] = {
    tcLower("1101101110", -20),  tcLine("110110", 4, -19),   tcLine("11111110", 0, -5),
    tcLine("1111100", 0, -4),    tcLine("11000", 0, -3),     tcLine("01", 2, -2),
    tcLine("11001", 0, 2),       tcLine("110111", 0, 3),     tcLine("1111101", 0, 4),
    tcLine("11111111", 0, 5),    tcLine("10", 6, 6),         tcLine("11010", 5, 70),
    tcLine("111000", 5, 102),    tcLine("111001", 6, 134),   tcLine("111010", 7, 198),
    tcLine("111011", 8, 326),    tcLine("111100", 9, 582),   tcLine("111101", 10, 1094),
    tcLine("1111110", 11, 2118), tcUpper("1101101111", 4166)};

inline constexpr TCLine kLinesDeltaT0[] = {
    tcLine("0", 0, 1),        tcLine("10", 1, 2),       tcLine("1100", 0, 4),
    tcLine("1101", 1, 5),     tcLine("11100", 1, 7),    tcLine("11101", 2, 9),
    tcLine("111100", 2, 13),  tcLine("1111010", 2, 17), tcLine("1111011", 3, 21),
    tcLine("1111100", 4, 29), tcLine("1111101", 5, 45), tcLine("1111110", 6, 77),
    tcUpper("1111111", 141)};
inline constexpr TCLine kLinesDeltaT1[] = {
    tcLine("0", 0, 1),        tcLine("10", 0, 2),       tcLine("110", 1, 3),
    tcLine("11100", 0, 5),    tcLine("11101", 1, 6),    tcLine("111100", 1, 8),
    tcLine("1111010", 0, 10), tcLine("1111011", 1, 11), tcLine("1111100", 2, 13),
    tcLine("1111101", 3, 17), tcLine("1111110", 4, 25), tcLine("11111110", 5, 41),
    tcUpper("11111111", 73)};
inline constexpr TCLine kLinesDeltaT2[] = {
    tcLine("0", 0, 1),       tcLine("100", 0, 2),     tcLine("1100", 0, 3),
    tcLine("11100", 0, 4),   tcLine("1101", 1, 5),    tcLine("101", 3, 7),
    tcLine("111010", 1, 14), tcLine("111011", 2, 16), tcLine("111100", 3, 20),
    tcLine("111101", 4, 28), tcLine("111110", 5, 44), tcLine("111111", 6, 76),
    tcUpper("101111", 140)};

template <size_t N>
constexpr TCTable tcTable(const TCLine (&lines)[N]) {
  return TCTable{lines, N};
}

// The dictionary's tables.
inline constexpr TCTable kTCDeltaTable = tcTable(kLinesDelta);
inline constexpr TCTable kTCSinglePageUseTable = tcTable(kLinesSingleUse);
inline constexpr TCTable kTCMultiPageUseTable = tcTable(kLinesMultiUse);
// The strip's tables.
inline constexpr TCTable kTCFirstSTables[2] = {tcTable(kLinesFirstS0), tcTable(kLinesFirstS1)};
inline constexpr TCTable kTCDeltaSTables[3] = {tcTable(kLinesDeltaS0), tcTable(kLinesDeltaS1),
                                               tcTable(kLinesDeltaS2)};
inline constexpr TCTable kTCDeltaTTables[3] = {tcTable(kLinesDeltaT0), tcTable(kLinesDeltaT1),
                                               tcTable(kLinesDeltaT2)};

// No two lines of the table (escapes aside) have codes of which one is a prefix of the other,
// so the lookup index can be built without collisions.
constexpr bool tcTableValid(const TCTable& t) {
  for (size_t i = 0; i < t.count; ++i) {
    for (size_t j = 0; j < t.count; ++j) {
      const TCLine& a = t.lines[i];
      const TCLine& b = t.lines[j];
      if (i == j || a.kind != kTCPlain || b.kind != kTCPlain || a.length > b.length) continue;
      if ((b.code >> (b.length - a.length)) == a.code) return false;
    }
  }
  return true;
}

static_assert(tcTableValid(kTCDeltaTable) && tcTableValid(kTCSinglePageUseTable) &&
              tcTableValid(kTCMultiPageUseTable));
static_assert(tcTableValid(kTCFirstSTables[0]) && tcTableValid(kTCFirstSTables[1]));
static_assert(tcTableValid(kTCDeltaSTables[0]) && tcTableValid(kTCDeltaSTables[1]) &&
              tcTableValid(kTCDeltaSTables[2]));
static_assert(tcTableValid(kTCDeltaTTables[0]) && tcTableValid(kTCDeltaTTables[1]) &&
              tcTableValid(kTCDeltaTTables[2]));

// The 7 bits that end a height class's symbol list and the dictionary.
inline constexpr uint32_t kTCEndMark = 0x77;  // 1110111
inline constexpr uint32_t kTCEndMarkBits = 7;

}  // namespace tc

#endif  // MRC_CODECS_TOKEN_TOKEN_CODES_H_
