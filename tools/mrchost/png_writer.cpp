// png_writer.cpp: PNG files through libpng, row by row (see image_writer.h).
//
//   pngWriterBuilt, makePngWriter; private: PngWriter

#include <png.h>

#include <csetjmp>

#include "mrc/mrc_reader.h"
#include "tools/mrchost/image_writer.h"

namespace {

class PngWriter final : public ImageWriter {
 public:
  PngWriter(FILE* f, const ImageLayout& layout) : file_(f), layout_(layout) {}
  ~PngWriter() override {
    if (png_ != nullptr) png_destroy_write_struct(&png_, &info_);
  }
  bool writeHeader() {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png_ == nullptr) return false;
    info_ = png_create_info_struct(png_);
    if (info_ == nullptr) return false;
    if (setjmp(png_jmpbuf(png_)) != 0) return false;
    png_init_io(png_, file_);
    const uint32_t t = layout_.publicType;
    int colour = PNG_COLOR_TYPE_GRAY, depth = 8;
    if (t == MRC_IMAGE_BILEVEL) depth = 1;
    if (t == MRC_IMAGE_RGB24) colour = PNG_COLOR_TYPE_RGB;
    if (t == MRC_IMAGE_PALETTE8) colour = PNG_COLOR_TYPE_PALETTE;
    png_set_IHDR(png_, info_, layout_.width, layout_.height, depth, colour, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colour == PNG_COLOR_TYPE_PALETTE) {
      png_color entries[256];
      for (int i = 0; i < 256; ++i) {
        entries[i].red = layout_.palette[3 * i];
        entries[i].green = layout_.palette[3 * i + 1];
        entries[i].blue = layout_.palette[3 * i + 2];
      }
      png_set_PLTE(png_, info_, entries, 256);
    }
    png_write_info(png_, info_);
    return true;
  }
  bool writeRow(const uint8_t* row) override {
    fileRow(ImageFormat::kPng, layout_, row, &row_);
    if (setjmp(png_jmpbuf(png_)) != 0) return false;
    png_write_row(png_, row_.data());
    return true;
  }
  bool finish() override {
    if (setjmp(png_jmpbuf(png_)) != 0) return false;
    png_write_end(png_, info_);
    return true;
  }

 private:
  FILE* file_;
  ImageLayout layout_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  std::vector<uint8_t> row_;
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
