// line_geometry.cpp: line geometry, pad masks, frame clearing and framing of raw pixel buffers.
//
// The core tier under the pixr record: no validation, no yield check, no report.  Line geometry
// follows the word size of the calling state (4, or 8 with 64-bit multimedia words): rows are
// padded to whole words, heights to whole word blocks, and 4 spare bytes at the buffer's end
// leave room to move the first image pixel onto an 8-byte boundary.
//
//   i_calcLineSizes, i_calcDataOffset, i_maskLineEnds, i_clearFrame, i_fillFrameBuffer,
//   i_addFrameToBuffer, i_addFrameInPlace, i_removeFrameFromBuffer, i_removeFrameInPlace

#include <climits>
#include <cstring>

#include "imagelib/pixr.h"
#include "imagelib/rows.h"
#include "platform/limits.h"

namespace {

// Mask of the top n bits of a word (n in 0 .. 32).
inline uint32_t topBits(int32_t n) {
  return n <= 0 ? 0u : n >= 32 ? ~0u : ~0u << (32 - n);
}

// Clears a band of pixels without clipping, columns and rows counted from the framed corner;
// the engine still keeps it inside the framed area.
struct Framed {
  uint8_t* data;
  int32_t width, height, bytesPerLine, depth;
};
void clearBand(const Framed& a, int32_t x, int32_t y, int32_t width, int32_t height) {
  i_rasterop(nullptr, a.data, a.width, a.height, 0, 0, x, y, width, height, a.depth, a.bytesPerLine,
             kRopClear | kRopNoClip, nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
}

}  // namespace

uint32_t i_calcLineSizes(IPWState* state, int32_t width, int32_t height, int32_t depth,
                         int32_t frame, int32_t* bytesPerLine, uint32_t* bufferSize) {
  if (bytesPerLine == nullptr || bufferSize == nullptr) return kIpBadParam;
  if (width < 0 || height < 0 || depth < 1 || frame < 0) return kIpBadParam;
  int32_t wordSize = 4;
  ip_getWordSize(state, &wordSize);
  if (wordSize != 4 && wordSize != 8) return kIpInternal;
  const int64_t wordBits = 8 * int64_t{wordSize};
  const int64_t framedWidth = int64_t{width} + 2 * int64_t{frame};
  const int64_t framedHeight = int64_t{height} + 2 * int64_t{frame};
  // Every row of the framed area must be addressable in 32-bit bit counts.
  if (framedWidth * depth > INT32_MAX || framedHeight > INT32_MAX) return kIpNoMemory;
  const int64_t line = (int64_t{width} * depth + wordBits - 1) / wordBits * wordSize +
                       (2 * int64_t{frame} * depth) / 8;
  const int64_t paddedHeight =
      (int64_t{height} * depth + wordBits - 1) / wordBits * wordBits / depth;
  const int64_t size = (paddedHeight + 2 * int64_t{frame}) * line + 4;
  if (line > INT32_MAX || size > static_cast<int64_t>(kMaxBufferBytes)) return kIpNoMemory;
  *bytesPerLine = static_cast<int32_t>(line);
  *bufferSize = static_cast<uint32_t>(size);
  return kIpOk;
}

uint32_t i_calcDataOffset(IPWState* state, const void* buffer, int32_t bytesPerLine, int32_t depth,
                          int32_t frame, int32_t* offset) {
  if (offset == nullptr) return kIpBadParam;
  int32_t wordSize = 4;
  ip_getWordSize(state, &wordSize);
  if (wordSize != 4 && wordSize != 8) return kIpInternal;
  int64_t first = (int64_t{frame} * depth) / 8 + int64_t{frame} * bytesPerLine;
  if (first < 0 || first > INT32_MAX - 4) return kIpBadParam;
  if (wordSize == 8 && ((reinterpret_cast<uintptr_t>(buffer) + first) & 4) != 0) first += 4;
  *offset = static_cast<int32_t>(first);
  return kIpOk;
}

uint32_t i_maskLineEnds(IPWState* state, uint8_t* firstPixel, int32_t width, int32_t rows,
                        int32_t bytesPerLine, int32_t depth) {
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return kIpBadParam;
  if (width < 1 || rows < 1) return kIpOk;
  const int32_t lastBit = static_cast<int32_t>((int64_t{width} * depth - 1) % 32);
  if (lastBit == 31) return kIpOk;
  const int32_t word = (width - 1) / (32 / depth);
  const uint32_t keep = topBits(lastBit + 1);
  return ip_maskRowEnds(state, firstPixel + 4 * int64_t{word}, bytesPerLine, rows, keep, ~keep);
}

uint32_t i_clearFrame(IPWState* state, uint8_t* data, int32_t framedWidth, int32_t framedHeight,
                      int32_t bytesPerLine, int32_t depth) {
  const int32_t f = kPixrFrame;
  const int32_t inner = framedHeight - 2 * f;
  if (framedWidth < 2 * f || inner < 0) return kIpBadParam;
  const Framed a{data, framedWidth, framedHeight, bytesPerLine, depth};
  clearBand(a, 0, 0, framedWidth, f);
  clearBand(a, 0, f, f, inner);
  clearBand(a, framedWidth - f, f, f, inner);
  clearBand(a, 0, framedHeight - f, framedWidth, f);
  return kIpOk;
}

uint32_t i_fillFrameBuffer(IPWState* state, uint8_t* data, int32_t framedWidth,
                           int32_t framedHeight, int32_t bytesPerLine, int32_t depth,
                           int32_t rightColumns, int32_t bottomRows) {
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return kIpBadParam;
  const int32_t f = kPixrFrame;
  const int32_t width = framedWidth - 2 * f;
  const int32_t height = framedHeight - 2 * f;
  if (width < 0 || height < 0) return kIpBadParam;
  const Framed a{data, framedWidth, framedHeight, bytesPerLine, depth};
  // The strips never reach past the frame.
  rightColumns = rightColumns < 0 ? 0 : rightColumns > f ? f : rightColumns;
  bottomRows = bottomRows < 0 ? 0 : bottomRows > f ? f : bottomRows;
  if (rightColumns > 0 && height > 0) {
    const int64_t lastWord = (int64_t{width} * depth - 1) / 32;
    const int64_t stripWord = (int64_t{width + rightColumns} * depth - 1) / 32;
    uint8_t* firstPixel = data + int64_t{f} * bytesPerLine + f * depth / 8;
    if (width > 0 && depth <= 8 && lastWord == stripWord) {
      i_maskLineEnds(state, firstPixel, width, height, bytesPerLine, depth);
    } else {
      clearBand(a, framedWidth - f, f, rightColumns, height);
    }
  }
  if (bottomRows > 0) clearBand(a, 0, framedHeight - f, framedWidth, bottomRows);
  return kIpOk;
}

uint32_t i_addFrameToBuffer(IPWState* state, const uint8_t* src, int32_t width, int32_t height,
                            int32_t depth, int32_t srcBytesPerLine, uint8_t* dst,
                            int32_t dstBytesPerLine) {
  if (srcBytesPerLine == 0 || width < 0 || height < 0) return kIpOk;
  const int32_t f = kPixrFrame;
  const int32_t frameBytes = f * depth / 8;
  const int32_t rowBytes = static_cast<int32_t>((int64_t{width} * depth + 7) / 8);
  const int32_t lastBits = static_cast<int32_t>((int64_t{width} * depth) % 32);
  const uint32_t lastMask = lastBits == 0 ? ~0u : topBits(lastBits);
  // Bottom up, so that the framed rows, which lie further on, can share the source's buffer.
  for (int32_t r = height - 1; r >= 0; --r) {
    ip_copyRowAtByteOffset(state, dst + int64_t{r + f} * dstBytesPerLine,
                           src + int64_t{r} * srcBytesPerLine, rowBytes, frameBytes, lastMask);
  }
  memset(dst, 0, size_t{static_cast<uint32_t>(f)} * dstBytesPerLine);
  memset(dst + int64_t{height + f} * dstBytesPerLine, 0,
         size_t{static_cast<uint32_t>(f)} * dstBytesPerLine);
  return kIpOk;
}

uint32_t i_addFrameInPlace(IPWState* state, uint8_t* buffer, int32_t width, int32_t height,
                           int32_t depth, int32_t bytesPerLine) {
  int32_t framedLine = 0;
  uint32_t size = 0;
  if (i_calcLineSizes(state, width, height, depth, kPixrFrame, &framedLine, &size) != kIpOk) {
    return kIpInternal;
  }
  return i_addFrameToBuffer(state, buffer, width, height, depth, bytesPerLine, buffer, framedLine);
}

uint32_t i_removeFrameFromBuffer(IPWState* state, const uint8_t* framedData, int32_t framedWidth,
                                 int32_t framedHeight, int32_t depth, int32_t framedBytesPerLine,
                                 uint8_t* dst, int32_t dstBytesPerLine) {
  const int32_t f = kPixrFrame;
  const int32_t width = framedWidth - 2 * f;
  const int32_t height = framedHeight - 2 * f;
  if (width < 1 || height < 1) return kIpOk;
  const int32_t rowBytes = static_cast<int32_t>((int64_t{width} * depth + 7) / 8);
  const uint8_t* first = framedData + int64_t{f} * framedBytesPerLine + f * depth / 8;
  // Top down, so that the unframed rows, which lie before their sources, can share the buffer.
  for (int32_t r = 0; r < height; ++r) {
    ip_copyRowShifted(state, dst + int64_t{r} * dstBytesPerLine,
                      first + int64_t{r} * framedBytesPerLine, rowBytes);
  }
  return kIpOk;
}

uint32_t i_removeFrameInPlace(IPWState* state, uint8_t* framedData, int32_t framedWidth,
                              int32_t framedHeight, int32_t depth, int32_t framedBytesPerLine,
                              int32_t dstBytesPerLine) {
  return i_removeFrameFromBuffer(state, framedData, framedWidth, framedHeight, depth,
                                 framedBytesPerLine, framedData, dstBytesPerLine);
}
