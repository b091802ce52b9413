// ccittrows.h: framed 1-bit destinations and strip feeding for tests of the CCITT decoders.

#ifndef MRC_TESTS_SUPPORT_CCITTROWS_H_
#define MRC_TESTS_SUPPORT_CCITTROWS_H_

#include <cstdint>
#include <vector>

#include "codecs/ccitt/ccitt.h"
#include "tools/memtiff/memtiff.h"

// A framed 1-bit image: 32 frame pixels on every side; image row y is buffer row y + 32.
// The frame words hold a canary so that a write outside the image shows.
class FramedRows {
 public:
  static constexpr uint32_t kCanary = 0xa5c3e1f0u;

  FramedRows(uint32_t width, uint32_t rows);
  uint8_t* base() { return reinterpret_cast<uint8_t*>(words_.data()); }
  uint32_t stride() const { return wordsPerRow_ * 4; }
  uint32_t width() const { return width_; }
  uint32_t rows() const { return rows_; }
  // Image word k of image row y (word 0 holds pixels 0 to 31).
  uint32_t& word(uint32_t k, uint32_t y) { return words_[(y + 32) * wordsPerRow_ + 1 + k]; }
  bool pixel(uint32_t x, uint32_t y) const;
  void setImageWords(uint32_t value);  // every image word, frame untouched
  bool frameIntact() const;
  PackedBitmap packed(uint32_t firstRow, uint32_t count) const;

 private:
  uint32_t width_;
  uint32_t rows_;
  uint32_t wordsPerRow_;
  std::vector<uint32_t> words_;
};

enum class Feed {
  kWhole,          // one call, final set
  kByteByByte,     // one byte per call, final on the last
  kNoDestination,  // one call, final set, dstBase NULL
};

struct StripResult {
  uint32_t result = 0;
  uint32_t done = 0;
  uint32_t inputUsedUp = 0;
  uint32_t percent = 0;
  uint32_t consumed = 0;           // bytes taken over all calls
  bool piecesAsDocumented = true;  // byte by byte: every call before the last answered 7,
                                   // done 0, inputUsedUp 1, consumed 1
};

// Decodes data as one strip of rows rows into image rows firstRow on (T.6 when mmr, else
// T.4), as a new strip and, unless continueStream, a new bit stream.
StripResult feedStrip(bool mmr, CCITTDecodeState* state, FramedRows& dst, uint32_t firstRow,
                      uint32_t rows, const std::vector<uint8_t>& data, Feed feed,
                      bool continueStream = false, uint32_t merge = 0);

// A decoder state in a vector of exactly the size the decoder asks for.
struct StateBuffer {
  std::vector<uint8_t> bytes;
  CCITTDecodeState* get() { return reinterpret_cast<CCITTDecodeState*>(bytes.data()); }
};
// Answers false when size or init refuse.
bool makeState(StateBuffer& buffer, uint32_t width, int32_t twoDimensional, int32_t eolMode);

#endif  // MRC_TESTS_SUPPORT_CCITTROWS_H_
