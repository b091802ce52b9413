// jpeg_strips.cpp: JPEG strips into target rows through the JPEG glue (see jpeg_strips.h).
//
//   ioJpegRead, ioDecodeJpegStrip, ioJpegSize
//
// Notes
//   1. The glue delivers rows in batches of its rows per read; batches start at row 0, so every
//      read is handed exactly as many row addresses as it fills.  Rows past the ones wanted go
//      to a scratch row per channel (image memory of the state the reader passes, so the
//      reader's allocator): the stream is always read to its end, and finishing never meets
//      unread rows.
//   2. Every path leaves through one clean-up: the glue's row array, the glue's finish on
//      success, then the library's destroy and the glue's error block (harmless after a
//      finish).
//   3. The glue answers in its own numbering and this layer's checks in the document layer's;
//      the two are kept apart until the answer, where the glue's code becomes the document
//      layer's (codec_results.h): a stream the library refuses is damaged data, whichever row
//      it failed at.  What the library recovers from with a warning (data cut short, which it
//      completes; bytes before a marker, which it skips) is no failure.

#include "doclayer/common/jpeg_strips.h"

#include <cstdlib>
#include <cstring>

#include "codecs/jpeg/strip_glue.h"
#include "doclayer/common/codec_results.h"
#include "platform/wide_arith.h"

namespace {

// Clears pixels [from, to) of a row in word order (8-bit sample x at byte x ^ 3; 4-bit samples
// two to a byte, the left one in the high nibble).
void clearPixels(uint8_t* row, uint32_t depth, uint32_t from, uint32_t to) {
  for (uint32_t x = from; x < to; ++x) {
    if (depth == 8) {
      row[x ^ 3] = 0;
    } else {
      uint8_t& b = row[(x / 2) ^ 3];
      b = static_cast<uint8_t>(b & ((x & 1) != 0 ? 0xF0 : 0x0F));
    }
  }
}

// Leaves every one of the target's first rows rows defined: in the filled rows, whose first
// `width` pixels the stream wrote, the pixels beyond the image (they lie in the frame) and the
// rest of the last word are cleared; the other rows are cleared over the image's words.
void defineRows(const IoJpegTarget& target, uint32_t rows, uint32_t filled, uint32_t width) {
  if (rows > target.room) rows = target.room;
  if (filled > rows) filled = rows;
  const uint32_t perWord = 32 / target.depth;
  const uint64_t widest = width > target.width ? width : target.width;
  const uint32_t keep = width < target.width ? width : target.width;
  const uint64_t end = (widest + perWord - 1) / perWord * perWord;
  const uint64_t imageBytes = (uint64_t{target.width} + perWord - 1) / perWord * 4;
  for (uint32_t p = 0; p < target.channels; ++p) {
    for (uint32_t y = 0; y < rows; ++y) {
      uint8_t* row = target.start[p] + uint64_t{y} * target.bytesPerLine;
      if (y < filled) {
        clearPixels(row, target.depth, keep, static_cast<uint32_t>(end));
      } else {
        memset(row, 0, imageBytes);
      }
    }
  }
}

}  // namespace

uint32_t ioJpegRead(IPWState*, void* source, void* buffer, uint32_t count, uint32_t* bytesRead) {
  auto* s = static_cast<IoJpegSource*>(source);
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    if (s->remaining == 0) {
      if (s->nextRemaining == 0) break;
      s->cursor = s->next;
      s->remaining = s->nextRemaining;
      s->next = nullptr;
      s->nextRemaining = 0;
    }
    const uint32_t want = count - done;
    const uint32_t n = s->remaining < want ? static_cast<uint32_t>(s->remaining) : want;
    memcpy(out + done, s->cursor, n);
    s->cursor += n;
    s->remaining -= n;
    done += n;
  }
  *bytesRead = done;
  return kIoOk;
}

uint32_t ioDecodeJpegStrip(IPWState* state, const uint8_t* tables, uint64_t tablesSize,
                           const uint8_t* data, uint64_t size, int32_t mode, uint32_t flags,
                           const IoJpegTarget& target, const IoJpegLimits& limits, uint32_t rows) {
  uint32_t planes = mode == kIoJpegRgb ? 3 : 1;
  if (mode != kIoJpegRgb && mode != kIoJpegGray8 && mode != kIoJpegGray4) return kIoNotSupported;
  if (target.channels != planes || target.depth != (mode == kIoJpegGray4 ? 4u : 8u)) {
    return kIoBadParam;
  }
  IWJpegDecoder decoder;
  memset(&decoder, 0, sizeof decoder);
  JdxMemoryStream stream{{data, nullptr}, {size, 0}};
  if (tables != nullptr && tablesSize != 0) {
    stream = JdxMemoryStream{{tables, data}, {tablesSize, size}};
  }
  IwJpegRows array = nullptr;
  uint8_t* scratch = nullptr;
  uint32_t width = 0, height = 0, components = 0;
  // rc is the glue's code; own the answer of this layer's checks (note 3).
  uint32_t own = kIoOk;
  uint32_t rc = iw_djpegStartFromMemory(state, &decoder, stream, 0, mode, 1.0, &width, &height,
                                        &components, flags);
  if (rc == kIoOk) rc = iw_djpegSetBufferedImage(state, &decoder, 0);
  uint64_t maxWidth = limits.maxWidth;
  if (maxWidth > uint64_t{target.width} + target.overhang) {
    maxWidth = uint64_t{target.width} + target.overhang;
  }
  const uint32_t maxHeight = limits.maxHeight > target.room ? limits.maxHeight : target.room;
  if (rows > target.room) rows = target.room;
  // A stream whose frame does not fit the image its directory describes is damaged.
  if (rc == kIoOk && (components != planes || width > maxWidth || height < limits.minHeight ||
                      height > maxHeight)) {
    own = kIoCorrupt;
  }
  uint32_t perRead = 0;
  if (rc == kIoOk && own == kIoOk) rc = iw_djpegGetRowsPerRead(state, &decoder, &perRead);
  if (rc == kIoOk && own == kIoOk && perRead == 0) own = kIoInternal;
  if (rc == kIoOk && own == kIoOk) rc = iw_djpegAllocRows(state, &decoder, 0, &array);
  uint64_t rowBytes = (uint64_t{width} * target.depth + 31) / 32 * 4;
  size_t scratchRow = 0;
  if (rc == kIoOk && own == kIoOk && height > rows) {
    if (sizeFromU64(rowBytes + 4, &scratchRow)) {
      scratch = static_cast<uint8_t*>(ip_callocBuffer(state, planes, scratchRow));
    }
    if (scratch == nullptr) own = kIoNoMemory;
  }
  // Rows beyond the target's room (a tile or a last strip coded past the image's end) are
  // neither decoded nor checked, so the work follows the target, not the stream's height; a
  // stream left unfinished is ended by the destroy below.
  const uint32_t decodeRows = height < target.room ? height : target.room;
  uint32_t filled = 0;  // target rows that complete reads have written
  uint32_t r = 0;
  while (rc == kIoOk && own == kIoOk && r < decodeRows) {
    uint32_t batch = height - r < perRead ? height - r : perRead;
    for (uint32_t p = 0; p < planes; ++p) {
      for (uint32_t i = 0; i < batch; ++i) {
        uint32_t y = r + i;
        array[p][i] = y < rows ? target.start[p] + uint64_t{y} * target.bytesPerLine
                               : scratch + p * (rowBytes + 4);
      }
    }
    rc = iw_djpegReadRows(state, &decoder, array);
    r += batch;
    if (rc == kIoOk) filled = r < rows ? r : rows;
  }
  if (array != nullptr) iw_djpegFreeRows(state, &decoder, 0, array);
  if (rc == kIoOk && own == kIoOk && r >= height) rc = iw_djpegFinish(state, &decoder);
  // Read while the error record lives: the freeing below ends it.
  const bool raised = rc != kIoOk && jdxLibraryRaised(&decoder.cinfo, rc);
  jpeg_destroy_decompress(&decoder.cinfo);
  iw_djpegFreeErrorMgr(state, &decoder);
  ip_freeBuffer(state, scratch);
  defineRows(target, rows, filled, width);
  if (own != kIoOk) return own;
  return raised ? ioJpegLibraryResult(rc) : ioJpegResult(rc);
}

uint32_t ioJpegSize(IPWState* state, const uint8_t* data, uint64_t size, int32_t mode,
                    uint32_t flags, uint32_t* width, uint32_t* height) {
  IWJpegDecoder decoder;
  memset(&decoder, 0, sizeof decoder);
  IoJpegSource source{data, size};
  uint32_t w = 0, h = 0, components = 0;
  const uint32_t rc = iw_djpegStart(state, &decoder, ioJpegRead, &source, 0, mode, 1.0, &w, &h,
                                    &components, flags, 0, nullptr);
  jpeg_destroy_decompress(&decoder.cinfo);
  iw_djpegFreeErrorMgr(state, &decoder);
  *width = rc == kIoOk ? w : 0;
  *height = rc == kIoOk ? h : 0;
  return rc;
}
