// pnm_writer.cpp: PBM, PGM and PPM files, the rows every format stores, and the choice of
// format by extension (see image_writer.h).
//
//   formatForName, fileRow, makeImageWriter; private: hasSuffix, PnmWriter

#include <cctype>
#include <cstring>

#include "mrc/mrc_reader.h"
#include "tools/mrchost/image_writer.h"

namespace {

// Puts rendered rows into a picture file. formatForName settles the format from the name and the
// output type; makeImageWriter then passes PNG on to makePngWriter, or builds a PnmWriter and
// writes its header at once. After that each writeRow converts one row through fileRow into a
// reused buffer and writes it, so rows must arrive top to bottom and match the layout the writer
// was made with.
bool hasSuffix(const std::string& s, const char* suffix) {
  const size_t n = strlen(suffix);
  if (s.size() < n) return false;
  std::string tail = s.substr(s.size() - n);
  // tolower is undefined for negative values, hence the unsigned char step. Only the name's tail
  // is lowered, so suffixes must be passed in lower case.
  for (char& c : tail) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return tail == suffix;
}

class PnmWriter final : public ImageWriter {
 public:
  // Neither the file nor the palette behind the layout's pointer is owned: both must outlive the
  // writer, and the caller closes the file.
  PnmWriter(ImageFormat format, FILE* f, const ImageLayout& layout)
      : format_(format), file_(f), layout_(layout) {}
  bool writeHeader() {
    const char* magic = format_ == ImageFormat::kPbm   ? "P4"
                        : format_ == ImageFormat::kPgm ? "P5"
                                                       : "P6";
    // P4 has no maximum-value line; the other two need 255 there, which matches the full-range
    // bytes fileRow makes.
    if (format_ == ImageFormat::kPbm) {
      fprintf(file_, "%s\n%u %u\n", magic, layout_.width, layout_.height);
    } else {
      fprintf(file_, "%s\n%u %u\n255\n", magic, layout_.width, layout_.height);
    }
    return ferror(file_) == 0;
  }
  bool writeRow(const uint8_t* row) override {
    fileRow(format_, layout_, row, &row_);
    return fwrite(row_.data(), 1, row_.size(), file_) == row_.size();
  }
  bool finish() override { return ferror(file_) == 0; }

 private:
  ImageFormat format_;
  FILE* file_;
  ImageLayout layout_;
  std::vector<uint8_t> row_;
};

}  // namespace

// PNG fits every type, the others only the types they can hold. *format is left untouched when the
// answer is false.
bool formatForName(const std::string& name, uint32_t t, ImageFormat* format) {
  if (hasSuffix(name, ".png")) {
    *format = ImageFormat::kPng;
  } else if (hasSuffix(name, ".pbm") && t == MRC_IMAGE_BILEVEL) {
    *format = ImageFormat::kPbm;
  } else if (hasSuffix(name, ".pgm") &&
             (t == MRC_IMAGE_GRAY4 || t == MRC_IMAGE_GRAY8 || t == MRC_IMAGE_PALETTE4)) {
    *format = ImageFormat::kPgm;
  } else if (hasSuffix(name, ".ppm") && (t == MRC_IMAGE_RGB24 || t == MRC_IMAGE_PALETTE8)) {
    *format = ImageFormat::kPpm;
  } else {
    return false;
  }
  return true;
}

void fileRow(ImageFormat format, const ImageLayout& layout, const uint8_t* row,
             std::vector<uint8_t>* out) {
  const uint32_t width = layout.width;
  out->clear();
  switch (layout.publicType) {
    case MRC_IMAGE_BILEVEL: {
      const size_t n = (size_t{width} + 7) / 8;
      out->assign(row, row + n);
      if (format == ImageFormat::kPbm) {
        // Here 1 is white, but in PBM 1 is black. The inversion also flips the unused bits at the
        // end of the row, so these are cleared next: for width 10, n is 2 and the mask is 0xC0,
        // which keeps the two pixels of the last byte.
        for (uint8_t& b : *out) b = static_cast<uint8_t>(~b);
        if (width % 8 != 0) (*out)[n - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
      }
      break;
    }
    case MRC_IMAGE_GRAY4:
    case MRC_IMAGE_PALETTE4:
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t v = (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 15;
        // The left pixel is in the high four bits. Times 17 spreads 0..15 over 0..255: 10 becomes
        // 170 and 15 becomes 255.
        out->push_back(static_cast<uint8_t>(v * 17));
      }
      break;
    case MRC_IMAGE_PALETTE8:
      // PPM has no palette, so each index becomes its three colour bytes: index 5 copies palette
      // bytes 15 to 17. Otherwise the indices are stored as they are.
      if (format == ImageFormat::kPpm) {
        for (uint32_t x = 0; x < width; ++x) {
          const uint8_t* e = layout.palette + 3 * size_t{row[x]};
          out->insert(out->end(), e, e + 3);
        }
      } else {
        out->assign(row, row + width);
      }
      break;
    case MRC_IMAGE_GRAY8:
      out->assign(row, row + width);
      break;
    default:
      out->assign(row, row + 3 * size_t{width});
      break;
  }
}

std::unique_ptr<ImageWriter> makeImageWriter(ImageFormat format, FILE* f,
                                             const ImageLayout& layout) {
  if (format == ImageFormat::kPng) return makePngWriter(f, layout);
  auto writer = std::make_unique<PnmWriter>(format, f, layout);
  // A header that cannot be written gives null, as the caller expects for a failed start; the file
  // stays open for the caller to deal with.
  if (!writer->writeHeader()) return nullptr;
  return writer;
}
