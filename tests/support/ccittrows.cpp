// ccittrows.cpp: framed destinations and strip feeding for the CCITT decoder tests.

#include "tests/support/ccittrows.h"

// Builds a bit image inside a border of canary words and feeds CCITT data into it through the MMR
// or MR strip decoder, in one call or byte by byte. The buffer has one canary word left and right
// of the image words and 32 canary rows above and below, so image word k of row y lies at word 1 +
// k of buffer row y + 32. A decoder state must be sized for the framed width, because the decoder
// gets the buffer's top left corner as its base. After a strip, the frame check and the packed
// copy read the same words.
FramedRows::FramedRows(uint32_t width, uint32_t rows)
    : width_(width),
      rows_(rows),
      wordsPerRow_((width + 64 + 31) / 32),
      words_(static_cast<size_t>(wordsPerRow_) * (rows + 64), kCanary) {
  setImageWords(0);
}

// Bit 31 of a word is its leftmost pixel: x = 33 reads bit 30 of image word 1.
bool FramedRows::pixel(uint32_t x, uint32_t y) const {
  const uint32_t w = words_[(y + 32) * wordsPerRow_ + 1 + x / 32];
  return ((w >> (31 - x % 32)) & 1u) != 0;
}

void FramedRows::setImageWords(uint32_t value) {
  const uint32_t imageWords = (width_ + 31) / 32;
  for (uint32_t y = 0; y < rows_; ++y) {
    for (uint32_t k = 0; k < imageWords; ++k) word(k, y) = value;
  }
}

// The image part is counted in whole words, so the spare bits of a row's last image word are not
// checked. With width 33 the image takes words 1 and 2, and words 0 and 3 must still hold the
// canary.
bool FramedRows::frameIntact() const {
  const uint32_t imageWords = (width_ + 31) / 32;
  for (uint32_t r = 0; r < rows_ + 64; ++r) {
    const bool imageRow = r >= 32 && r < rows_ + 32;
    for (uint32_t k = 0; k < wordsPerRow_; ++k) {
      const bool imageWord = imageRow && k >= 1 && k <= imageWords;
      if (!imageWord && words_[static_cast<size_t>(r) * wordsPerRow_ + k] != kCanary) {
        return false;
      }
    }
  }
  return true;
}

PackedBitmap FramedRows::packed(uint32_t firstRow, uint32_t count) const {
  PackedBitmap out;
  out.width = width_;
  out.height = count;
  const uint32_t bpr = out.bytesPerRow();
  out.bytes.assign(static_cast<size_t>(bpr) * count, 0);
  for (uint32_t y = 0; y < count; ++y) {
    // Bytes are taken from the high end of each word by shifting, so the leftmost eight pixels
    // come first whatever the host's byte order.
    const uint32_t* row = &words_[(firstRow + y + 32) * wordsPerRow_ + 1];
    for (uint32_t b = 0; b < bpr; ++b) {
      out.bytes[static_cast<size_t>(y) * bpr + b] =
          static_cast<uint8_t>(row[b / 4] >> (24 - 8 * (b % 4)));
    }
  }
  return out;
}

StripResult feedStrip(bool mmr, CCITTDecodeState* state, FramedRows& dst, uint32_t firstRow,
                      uint32_t rows, const std::vector<uint8_t>& data, Feed feed,
                      bool continueStream, uint32_t merge) {
  auto decode = mmr ? i_decodeMMRStrip : i_decodeMRStrip;
  static const uint8_t kNothing = 0;
  // An empty vector may give a null data pointer, so the decoder gets the address of a dummy byte
  // with length 0 instead.
  const uint8_t* src = data.empty() ? &kNothing : data.data();
  uint8_t* base = feed == Feed::kNoDestination ? nullptr : dst.base();
  const int32_t dstRow = static_cast<int32_t>(firstRow) + 32;
  StripResult out;
  if (feed != Feed::kByteByByte) {
    out.result = decode(nullptr, state, base, dstRow, rows, dst.stride(), merge, src,
                        static_cast<uint32_t>(data.size()), 0, continueStream ? 1 : 0, 1, &out.done,
                        &out.inputUsedUp, &out.percent, &out.consumed);
    return out;
  }
  size_t pos = 0;
  for (bool first = true;; first = false) {
    const uint32_t len = pos < data.size() ? 1 : 0;
    // Final is set on the call that offers the last byte: with 3 bytes, the calls at pos 0 and 1
    // are not final and the one at 2 is. Empty data gives a single final call of length 0.
    const uint32_t last = pos + len >= data.size() ? 1 : 0;
    uint32_t consumed = 0;
    // Only the first call starts a new strip and passes on continueStream; later calls set both
    // continuation arguments to 1.
    out.result = decode(nullptr, state, base, dstRow, rows, dst.stride(), merge, src + pos, len,
                        first ? 0 : 1, first ? (continueStream ? 1 : 0) : 1, last, &out.done,
                        &out.inputUsedUp, &out.percent, &consumed);
    out.consumed += consumed;
    pos += consumed;
    if (out.result != kIpMoreInput || last != 0) break;
    if (out.done != 0 || out.inputUsedUp != 1 || consumed != len) out.piecesAsDocumented = false;
  }
  return out;
}

bool makeState(StateBuffer& buffer, uint32_t width, int32_t twoDimensional, int32_t eolMode) {
  uint32_t size = 0;
  // The extra 64 match the frame pixels of FramedRows: an image 100 wide needs a state for 164.
  const int32_t framed = static_cast<int32_t>(width) + 64;
  if (i_getCCITTDecStateSize(nullptr, framed, &size) != 0) return false;
  // The filler is non-zero so that a field the init leaves unset does not pass for a zeroed one.
  buffer.bytes.assign(size, 0xee);
  return i_initCCITTDecState(nullptr, buffer.get(), framed, twoDimensional, eolMode,
                             static_cast<int32_t>(size)) == 0;
}
