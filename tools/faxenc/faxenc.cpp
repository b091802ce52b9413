// faxenc.cpp: the test T.4 / T.6 encoder: bit writer, code tables of ITU-T T.4, row coders.

#include "faxenc.h"

#include <cstdlib>

namespace faxenc {
namespace {

// ITU-T T.4 tables 1 and 2 as text, index = run / 1 (terminating) or run / 64 - 1 (make-up).
const char* const kWhiteTerm[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100"};
const char* const kBlackTerm[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111"};
const char* const kWhiteMakeUp[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011"};
const char* const kBlackMakeUp[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101"};
// 1792 to 2560, both colours.
const char* const kExtendedMakeUp[13] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111"};

// First position p >= from with line[p] != colour, or width.
int32_t nextOther(const uint8_t* line, int32_t width, int32_t from, uint8_t colour) {
  int32_t p = from < 0 ? 0 : from;
  while (p < width && line[p] == colour) ++p;
  return p;
}

uint8_t colourAt(const uint8_t* line, int32_t p) {
  return p < 0 ? 0 : line[p];
}

}  // namespace

void BitWriter::put(uint32_t value, int len) {
  for (int i = len - 1; i >= 0; --i) {
    if (length_ % 8 == 0) data_.push_back(0);
    if ((value >> i) & 1u) data_.back() |= static_cast<uint8_t>(0x80u >> (length_ % 8));
    ++length_;
  }
}

void BitWriter::bits(const std::string& text) {
  for (char c : text) {
    if (c == '0' || c == '1') put(c == '1' ? 1 : 0, 1);
  }
}

void BitWriter::alignToByte() {
  while (length_ % 8 != 0) put(0, 1);
}

void BitWriter::fillForEol() {
  while ((length_ + 12) % 8 != 0) put(0, 1);
}

std::vector<uint8_t> BitWriter::bytes() const {
  return data_;
}

void putTerminating(BitWriter& w, bool black, int32_t run) {
  if (run < 0 || run > 63) std::abort();
  w.bits((black ? kBlackTerm : kWhiteTerm)[run]);
}

void putMakeUp(BitWriter& w, bool black, int32_t run) {
  if (run < 64 || run > 2560 || run % 64 != 0) std::abort();
  const size_t index = static_cast<size_t>(run / 64);
  const char* const* table = black ? kBlackMakeUp : kWhiteMakeUp;
  w.bits(index <= 27 ? table[index - 1] : kExtendedMakeUp[index - 28]);
}

void putRun(BitWriter& w, bool black, int32_t run) {
  while (run >= 2560 + 64) {
    putMakeUp(w, black, 2560);
    run -= 2560;
  }
  if (run >= 64) {
    const int32_t m = run / 64 * 64;
    putMakeUp(w, black, m);
    run -= m;
  }
  putTerminating(w, black, run);
}

void putEol(BitWriter& w) {
  w.bits("000000000001");
}
void putEofb(BitWriter& w) {
  putEol(w);
  putEol(w);
}
void putPass(BitWriter& w) {
  w.bits("0001");
}
void putHorizontal(BitWriter& w) {
  w.bits("001");
}
void putVertical(BitWriter& w, int offset) {
  static const char* const kCodes[7] = {"0000010", "000010", "010",    "1",
                                        "011",     "000011", "0000011"};
  if (offset < -3 || offset > 3) std::abort();
  w.bits(kCodes[offset + 3]);
}

void encodeRow1D(BitWriter& w, const uint8_t* row, int32_t width) {
  int32_t x = 0;
  uint8_t colour = 0;
  do {
    const int32_t end = nextOther(row, width, x, colour);
    putRun(w, colour != 0, end - x);
    x = end;
    colour ^= 1;
  } while (x < width);
}

// The coding procedure of T.4 section 4.2.1.3: pass, vertical or horizontal mode at each
// a0, with b1 the first changing element of the reference line right of a0 whose colour is
// the opposite of a0's.
void encodeRow2D(BitWriter& w, const uint8_t* row, const uint8_t* ref, int32_t width) {
  std::vector<uint8_t> white;
  if (ref == nullptr) {
    white.assign(static_cast<size_t>(width), 0);
    ref = white.data();
  }
  int32_t a0 = -1;
  uint8_t colour = 0;
  while (a0 < width) {
    const int32_t a1 = nextOther(row, width, a0 + 1, colour);
    int32_t b1 = a0 + 1;
    while (b1 < width && !(ref[b1] != colour && colourAt(ref, b1 - 1) == colour)) ++b1;
    const int32_t b2 = nextOther(ref, width, b1, colourAt(ref, b1 < width ? b1 : width - 1));
    if (b2 < a1) {
      putPass(w);
      a0 = b2;
    } else if (std::abs(a1 - b1) <= 3) {
      putVertical(w, a1 - b1);
      a0 = a1;
      colour ^= 1;
    } else {
      const int32_t a2 = nextOther(row, width, a1, static_cast<uint8_t>(colour ^ 1));
      putHorizontal(w);
      putRun(w, colour != 0, a1 - (a0 < 0 ? 0 : a0));
      putRun(w, colour == 0, a2 - a1);
      a0 = a2;
    }
  }
}

std::vector<uint8_t> encodeT4(const Bitmap& image, const T4Options& options) {
  BitWriter w;
  auto eol = [&](bool oneDimensional) {
    if (options.alignEol) w.fillForEol();
    putEol(w);
    if (options.twoDimensional) w.put(oneDimensional ? 1 : 0, 1);
  };
  for (int32_t y = 0; y < image.height; ++y) {
    const bool oneDimensional = !options.twoDimensional || y % options.k == 0;
    if (y > 0 || options.leadingEol) eol(oneDimensional);
    if (oneDimensional) {
      encodeRow1D(w, image.row(y), image.width);
    } else {
      encodeRow2D(w, image.row(y), image.row(y - 1), image.width);
    }
  }
  if (options.rtc) {
    for (int i = 0; i < 6; ++i) eol(true);
  }
  return w.bytes();
}

std::vector<uint8_t> encodeT6(const Bitmap& image, bool eofb) {
  BitWriter w;
  for (int32_t y = 0; y < image.height; ++y) {
    encodeRow2D(w, image.row(y), y > 0 ? image.row(y - 1) : nullptr, image.width);
  }
  if (eofb) putEofb(w);
  return w.bytes();
}

std::vector<uint8_t> encodeT6BrokenAt(const Bitmap& image, int32_t brokenRow) {
  BitWriter w;
  for (int32_t y = 0; y < image.height; ++y) {
    if (y == brokenRow) w.bits("0000001 1111111");  // the uncompressed-mode extension
    encodeRow2D(w, image.row(y), y > 0 ? image.row(y - 1) : nullptr, image.width);
  }
  putEofb(w);
  return w.bytes();
}

}  // namespace faxenc
