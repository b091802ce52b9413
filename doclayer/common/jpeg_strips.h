// jpeg_strips.h: JPEG strips into the rows of a target, for both document readers.
//
// The strip's bytes are read from memory through the JPEG glue (codecs/jpeg/strip_glue.h) and its
// rows written into the target's rows, one batch of the glue's rows per read.  The stream's size
// and component count are checked against the target before a row is written.
//
//   IoJpegTarget, ioJpegRead, ioDecodeJpegStrip, ioJpegSize

#ifndef MRC_DOCLAYER_IOJPEG_H_
#define MRC_DOCLAYER_IOJPEG_H_

#include <cstdint>

#include "doclayer/iomrc.h"
#include "imagelib/ipwstate.h"

// The glue's output modes the readers ask for.
inline constexpr int32_t kIoJpegRgb = 3;    // three planes of 8 bits
inline constexpr int32_t kIoJpegGray8 = 5;  // one plane of 8 bits
inline constexpr int32_t kIoJpegGray4 = 7;  // one plane of 4 bits

// Rows of a target, from the first row to be written on.
struct IoJpegTarget {
  uint8_t* start[3];      // the first image pixel of that row, per channel
  uint64_t bytesPerLine;  // from one row to the next
  uint32_t channels;
  uint32_t depth;     // bits per sample: 8 (kIoJpegRgb, kIoJpegGray8) or 4 (kIoJpegGray4)
  uint32_t width;     // image pixels a row holds
  uint32_t overhang;  // pixels a row can take beyond width (the right frame)
  uint32_t room;      // rows the target holds from the first row on
};

// The limits a reader puts on a stream before it is decoded.
struct IoJpegLimits {
  uint32_t maxWidth;   // at most width + overhang
  uint32_t minHeight;  // 0: any
  // The most rows a stream may hold: its rows beyond the target's room are neither decoded nor
  // checked (a TIFF tile, and a last strip some writers code at the full strip height, hold rows
  // below the image's end).  0, or less than the room: the room.
  uint32_t maxHeight = 0;
};

// A memory source: the bytes left from cursor on, then those of a second piece (a TIFF-FX
// strip after its image's JPEGTables stream), read as one stream.
struct IoJpegSource {
  const uint8_t* cursor;
  uint64_t remaining;
  const uint8_t* next = nullptr;
  uint64_t nextRemaining = 0;
};

// The glue's read callback over an IoJpegSource: copies the smaller of count and the bytes
// left (across the two pieces), advances; 0.
uint32_t ioJpegRead(IPWState* state, void* source, void* buffer, uint32_t count,
                    uint32_t* bytesRead);

// Decodes a JPEG stream into target rows 0 to rows - 1 (the stream's further rows are decoded
// and dropped).  Whatever the answer, every one of those rows is defined on return, so the
// caller need not clear them first: rows the stream filled hold its pixels, with the pixels
// beyond the target's width and the pad pixels of the last word cleared; rows it did not fill
// (beyond its height, or after a failure) are cleared over the target's width in whole words.
// The stream is the tables' bytes (none when tables is null) followed by the data's.  Answers
// in the document layer's codes: kIoOk; kIoCorrupt for a stream whose frame does not fit the
// target (size, component count) and for every failure of the library on the stream's bytes;
// kIoBadParam for a target of another channel count or depth than the mode's; kIoNotSupported
// for an output mode without a packing (0) and for a coding the glue leaves out (progressive,
// arithmetic); kIoNoMemory; kIoInternal for a glue driven wrongly.
uint32_t ioDecodeJpegStrip(IPWState* state, const uint8_t* tables, uint64_t tablesSize,
                           const uint8_t* data, uint64_t size, int32_t mode, uint32_t flags,
                           const IoJpegTarget& target, const IoJpegLimits& limits, uint32_t rows);

// Starts a decode of a JPEG stream only to read its width and height from its header, then
// destroys it.  Answers kIoOk, or the glue's code with the size 0.
uint32_t ioJpegSize(IPWState* state, const uint8_t* data, uint64_t size, int32_t mode,
                    uint32_t flags, uint32_t* width, uint32_t* height);

#endif  // MRC_DOCLAYER_IOJPEG_H_
