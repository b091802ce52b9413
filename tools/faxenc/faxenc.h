// faxenc.h: a T.4 / T.6 (Group 3 / Group 4 fax) encoder for tests.
//
// It writes well-formed streams like any fax encoder, and through the BitWriter and the code
// emitters any stream a test wants to compose: an EOFB before the last row, an EOL inside a
// row, zero-length runs, codes that do not exist.  It shares no code with the decoder.

#ifndef MRC_TOOLS_FAXENC_FAXENC_H_
#define MRC_TOOLS_FAXENC_FAXENC_H_

#include <cstdint>
#include <string>
#include <vector>

namespace faxenc {

// A bilevel image, one byte per pixel, 1 black.
struct Bitmap {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> px;

  Bitmap() = default;
  Bitmap(int32_t w, int32_t h) : width(w), height(h), px(static_cast<size_t>(w) * h, 0) {}
  uint8_t& at(int32_t x, int32_t y) { return px[static_cast<size_t>(y) * width + x]; }
  uint8_t at(int32_t x, int32_t y) const { return px[static_cast<size_t>(y) * width + x]; }
  const uint8_t* row(int32_t y) const { return px.data() + static_cast<size_t>(y) * width; }
};

// Bits, most significant bit of each byte first.
class BitWriter {
 public:
  void put(uint32_t value, int len);   // the low len bits of value, highest first
  void bits(const std::string& text);  // "0101..." (other characters are skipped)
  void alignToByte();                  // 0 bits up to the next byte boundary
  void fillForEol();                   // 0 bits so that a 12-bit EOL next ends on a boundary
  size_t bitLength() const { return length_; }
  std::vector<uint8_t> bytes() const;  // the last byte padded with 0 bits

 private:
  std::vector<uint8_t> data_;
  size_t length_ = 0;
};

// Code emitters.  putRun writes a whole run: 2560 make-ups, a make-up, a terminating code.
void putTerminating(BitWriter& w, bool black, int32_t run);  // 0 to 63
void putMakeUp(BitWriter& w, bool black, int32_t run);       // 64 to 2560, a multiple of 64
void putRun(BitWriter& w, bool black, int32_t run);
void putEol(BitWriter& w);
void putEofb(BitWriter& w);
void putPass(BitWriter& w);
void putHorizontal(BitWriter& w);
void putVertical(BitWriter& w, int offset);  // -3 to 3

// One row, one-dimensional (runs from white) or two-dimensional against ref (NULL: white).
void encodeRow1D(BitWriter& w, const uint8_t* row, int32_t width);
void encodeRow2D(BitWriter& w, const uint8_t* row, const uint8_t* ref, int32_t width);

struct T4Options {
  bool twoDimensional = false;  // tag bit after each EOL; rows 2D except every k-th
  int32_t k = 2;
  bool alignEol = false;   // fill bits so that every EOL ends on a byte boundary
  bool leadingEol = true;  // an EOL before the first row
  bool rtc = true;         // six EOLs after the last row
};
std::vector<uint8_t> encodeT4(const Bitmap& image, const T4Options& options);
// Every row two-dimensional against the row above; EOFB after the last row when asked.
std::vector<uint8_t> encodeT6(const Bitmap& image, bool eofb = true);
// The same with a code no T.6 strip may hold (the uncompressed-mode extension) where row
// brokenRow starts: a strip that is damaged part-way.
std::vector<uint8_t> encodeT6BrokenAt(const Bitmap& image, int32_t brokenRow);

}  // namespace faxenc

#endif  // MRC_TOOLS_FAXENC_FAXENC_H_
