// png_writer.cpp: PNG files written row by row, straight over zlib (see image_writer.h).
//
// Rows are taken as they come (a page is never held whole), filtered, deflated into IDAT
// chunks of at most kPngChunk bytes, and closed with IEND.  Bit depth, colour type, row filter
// and zlib level follow the kind of image, chosen for files no larger than a plain writer's at
// its default level in less time:
//   - bilevel: 1 bit a pixel, grey (1 = white), no filter: packed rows deflate well as they are;
//   - 8-bit grey (4-bit values and indices as v x 17) and palette indices: no filter (the rows
//     of a page shown larger repeat, and deflate finds a repeated row whole, one row back);
//   - RGB: a row equal to the one above is filtered Up (a row of zeros), any other is not
//     filtered.
// Every choice is fixed, so a page gives the same bytes on every run.
//
//   pngWriterBuilt, makePngWriter; private: PngWriter
//
// Notes
//   1. The file is PNG's plainest form (ISO/IEC 15948): signature, IHDR, PLTE for a palette,
//      IDAT chunks holding one zlib stream (level 6, 32 KiB window), IEND; no ancillary chunks.
//   2. A filtered row is its filter byte and its bytes; filter 0 (None) copies the row, filter
//      2 (Up) of a row equal to the one above is all zeros.
//   3. The bits of a bilevel row past its last pixel are written 0, whatever the band held.

#include <zlib.h>

#include <cstring>

#include "mrc/mrc_reader.h"
#include "tools/mrchost/image_writer.h"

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

class PngWriter final : public ImageWriter {
 public:
  PngWriter(FILE* f, const ImageLayout& layout) : file_(f), layout_(layout) {}
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  ~PngWriter() override {
    if (streamOpen_) deflateEnd(&zlib_);
  }

  // Signature, header and, for a palette, its 256 entries.
  bool writeHeader() {
    const uint32_t t = layout_.publicType;
    uint8_t depth = 8, colour = kColourGrey;
    rowBytes_ = layout_.width;
    if (t == MRC_IMAGE_BILEVEL) {
      depth = 1;
      rowBytes_ = (size_t{layout_.width} + 7) / 8;
    } else if (t == MRC_IMAGE_PALETTE8) {
      colour = kColourPalette;
    } else if (t == MRC_IMAGE_RGB24) {
      colour = kColourRgb;
      rowBytes_ = 3 * size_t{layout_.width};
    }
    filtered_.assign(1 + rowBytes_, 0);
    if (t == MRC_IMAGE_RGB24) previous_.assign(rowBytes_, 0);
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
    putBig32(header, layout_.width);
    putBig32(header + 4, layout_.height);
    header[8] = depth;
    header[9] = colour;  // compression, filter method and interlace stay 0
    if (!writeChunk("IHDR", header, sizeof header)) return false;
    if (colour == kColourPalette) {
      return writeChunk("PLTE", layout_.palette, 3 * kPaletteEntries);
    }
    return true;
  }

  bool writeRow(const uint8_t* row) override {
    const uint32_t t = layout_.publicType;
    const uint8_t* pixels = row;  // 8-bit grey, palette indices and RGB go as they come
    if (t == MRC_IMAGE_BILEVEL || t == MRC_IMAGE_GRAY4 || t == MRC_IMAGE_PALETTE4) {
      fileRow(ImageFormat::kPng, layout_, row, &row_);
      if (t == MRC_IMAGE_BILEVEL && layout_.width % 8 != 0) {
        row_[rowBytes_ - 1] &= static_cast<uint8_t>(0xFF << (8 - layout_.width % 8));
      }
      pixels = row_.data();
    }
    if (t == MRC_IMAGE_RGB24 && havePrevious_ && memcmp(pixels, previous_.data(), rowBytes_) == 0) {
      filtered_[0] = kFilterUp;
      memset(filtered_.data() + 1, 0, rowBytes_);
    } else {
      filtered_[0] = kFilterNone;
      memcpy(filtered_.data() + 1, pixels, rowBytes_);
      if (t == MRC_IMAGE_RGB24) {
        memcpy(previous_.data(), pixels, rowBytes_);
        havePrevious_ = true;
      }
    }
    return deflateBytes(filtered_.data(), filtered_.size(), Z_NO_FLUSH);
  }

  // The last IDAT chunk and IEND.
  bool finish() override {
    if (!deflateBytes(nullptr, 0, Z_FINISH)) return false;
    const size_t held = chunk_.size() - zlib_.avail_out;
    if (held != 0 && !writeChunk("IDAT", chunk_.data(), held)) return false;
    return writeChunk("IEND", nullptr, 0);
  }

 private:
  // Feeds data to the stream; every full output buffer becomes an IDAT chunk.
  bool deflateBytes(const uint8_t* data, size_t size, int flush) {
    zlib_.next_in = const_cast<Bytef*>(data);
    zlib_.avail_in = static_cast<uInt>(size);
    for (;;) {
      const int rc = deflate(&zlib_, flush);
      if (rc == Z_STREAM_ERROR) return false;
      if (zlib_.avail_out == 0) {
        if (!writeChunk("IDAT", chunk_.data(), chunk_.size())) return false;
        zlib_.next_out = chunk_.data();
        zlib_.avail_out = static_cast<uInt>(chunk_.size());
        continue;
      }
      if (flush == Z_FINISH ? rc == Z_STREAM_END : zlib_.avail_in == 0) return true;
      if (rc == Z_BUF_ERROR) return false;
    }
  }

  // Length, type, data and the CRC of type and data.
  bool writeChunk(const char* type, const uint8_t* data, size_t size) {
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

  FILE* file_;
  ImageLayout layout_;
  size_t rowBytes_ = 0;
  bool streamOpen_ = false;
  bool havePrevious_ = false;
  z_stream zlib_{};
  std::vector<uint8_t> row_;       // a row converted to the file's pixels
  std::vector<uint8_t> filtered_;  // the filter byte and the filtered row
  std::vector<uint8_t> previous_;  // the RGB row before, unfiltered
  std::vector<uint8_t> chunk_;     // deflated bytes waiting for their IDAT chunk
};

}  // namespace

bool pngWriterBuilt() {
  return true;
}

std::unique_ptr<ImageWriter> makePngWriter(FILE* f, const ImageLayout& layout) {
  auto writer = std::make_unique<PngWriter>(f, layout);
  if (!writer->writeHeader()) return nullptr;
  return writer;
}
