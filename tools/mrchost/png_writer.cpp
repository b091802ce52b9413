// png_writer.cpp: see png_writer.h.
//
//   PngWriter::Open, PngWriter::WriteRow, PngWriter::Finish; private: PngWriter::Deflate,
//   PngWriter::WriteChunk
//
// Notes
//   1. The file is the PNG specification's plainest form: signature, IHDR, PLTE for a palette,
//      IDAT chunks holding one zlib stream (level 6, 32 KiB window), IEND; no ancillary chunks.
//   2. A filtered row is its filter byte and its bytes; filter 0 (None) copies the row, filter
//      2 (Up) of a row equal to the one above is all zeros.

#include "tools/mrchost/png_writer.h"

#include <cstring>

namespace {

constexpr size_t kPngChunk = size_t{1} << 18;  // the largest IDAT chunk written
constexpr int kZlibLevel = 6;
constexpr int kZlibWindowBits = 15;
constexpr int kZlibMemLevel = 8;
constexpr uint8_t kFilterNone = 0;
constexpr uint8_t kFilterUp = 2;
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kColourGrey = 0, kColourRgb = 2, kColourPalette = 3;
constexpr int kPaletteEntries = 256;

void putBig32(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 24);
  at[1] = static_cast<uint8_t>(v >> 16);
  at[2] = static_cast<uint8_t>(v >> 8);
  at[3] = static_cast<uint8_t>(v);
}

}  // namespace

PngWriter::~PngWriter() {
  if (streamOpen_) deflateEnd(&zlib_);
}

bool PngWriter::Open(FILE* file, PngKind kind, uint32_t width, uint32_t height,
                     const uint8_t* palette) {
  file_ = file;
  kind_ = kind;
  uint8_t depth = 8, colour = kColourGrey;
  switch (kind) {
    case PngKind::kBilevel:
      depth = 1;
      rowBytes_ = (size_t{width} + 7) / 8;
      break;
    case PngKind::kGrey:
      rowBytes_ = width;
      break;
    case PngKind::kPalette:
      colour = kColourPalette;
      rowBytes_ = width;
      break;
    case PngKind::kRgb:
      colour = kColourRgb;
      rowBytes_ = 3 * size_t{width};
      break;
  }
  row_.assign(1 + rowBytes_, 0);
  if (kind == PngKind::kRgb) previous_.assign(rowBytes_, 0);
  chunk_.assign(kPngChunk, 0);
  if (deflateInit2(&zlib_, kZlibLevel, Z_DEFLATED, kZlibWindowBits, kZlibMemLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  streamOpen_ = true;
  zlib_.next_out = chunk_.data();
  zlib_.avail_out = static_cast<uInt>(chunk_.size());
  if (fwrite(kSignature, 1, sizeof kSignature, file_) != sizeof kSignature) return false;
  uint8_t header[13] = {};
  putBig32(header, width);
  putBig32(header + 4, height);
  header[8] = depth;
  header[9] = colour;  // compression, filter method and interlace stay 0
  if (!WriteChunk("IHDR", header, sizeof header)) return false;
  if (kind == PngKind::kPalette) return WriteChunk("PLTE", palette, 3 * kPaletteEntries);
  return true;
}

bool PngWriter::WriteRow(const uint8_t* row) {
  if (kind_ == PngKind::kRgb && havePrevious_ && memcmp(row, previous_.data(), rowBytes_) == 0) {
    row_[0] = kFilterUp;
    memset(row_.data() + 1, 0, rowBytes_);
  } else {
    row_[0] = kFilterNone;
    memcpy(row_.data() + 1, row, rowBytes_);
    if (kind_ == PngKind::kRgb) {
      memcpy(previous_.data(), row, rowBytes_);
      havePrevious_ = true;
    }
  }
  return Deflate(row_.data(), row_.size(), Z_NO_FLUSH);
}

bool PngWriter::Finish() {
  if (!Deflate(nullptr, 0, Z_FINISH)) return false;
  const size_t held = chunk_.size() - zlib_.avail_out;
  if (held != 0 && !WriteChunk("IDAT", chunk_.data(), held)) return false;
  return WriteChunk("IEND", nullptr, 0);
}

// Feeds data to the stream; every full output buffer becomes an IDAT chunk.
bool PngWriter::Deflate(const uint8_t* data, size_t size, int flush) {
  zlib_.next_in = const_cast<Bytef*>(data);
  zlib_.avail_in = static_cast<uInt>(size);
  for (;;) {
    const int rc = deflate(&zlib_, flush);
    if (rc == Z_STREAM_ERROR) return false;
    if (zlib_.avail_out == 0) {
      if (!WriteChunk("IDAT", chunk_.data(), chunk_.size())) return false;
      zlib_.next_out = chunk_.data();
      zlib_.avail_out = static_cast<uInt>(chunk_.size());
      continue;
    }
    if (flush == Z_FINISH ? rc == Z_STREAM_END : zlib_.avail_in == 0) return true;
    if (rc == Z_BUF_ERROR) return false;
  }
}

// Length, type, data and the CRC of type and data.
bool PngWriter::WriteChunk(const char* type, const uint8_t* data, size_t size) {
  uint8_t head[8];
  putBig32(head, static_cast<uint32_t>(size));
  memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  if (size != 0) crc = crc32(crc, data, static_cast<uInt>(size));
  uint8_t tail[4];
  putBig32(tail, static_cast<uint32_t>(crc));
  return fwrite(head, 1, sizeof head, file_) == sizeof head &&
         (size == 0 || fwrite(data, 1, size, file_) == size) &&
         fwrite(tail, 1, sizeof tail, file_) == sizeof tail;
}
