// memtiff.cpp: libtiff's client procedures over a MemFile, the writers of bilevel and JPEG TIFF
// files and the reader of a TIFF file in memory (see memtiff.h).

#include "tools/memtiff/memtiff.h"

#include <algorithm>
#include <cstring>

namespace {

tmsize_t memRead(thandle_t h, void* buf, tmsize_t size) {
  auto* f = static_cast<MemFile*>(h);
  const uint64_t left = f->pos < f->data.size() ? f->data.size() - f->pos : 0;
  const uint64_t n = std::min<uint64_t>(left, static_cast<uint64_t>(size));
  if (n > 0) std::memcpy(buf, f->data.data() + f->pos, n);
  f->pos += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t memWrite(thandle_t h, void* buf, tmsize_t size) {
  auto* f = static_cast<MemFile*>(h);
  const uint64_t end = f->pos + static_cast<uint64_t>(size);
  if (end > f->data.size()) f->data.resize(end);
  std::memcpy(f->data.data() + f->pos, buf, static_cast<size_t>(size));
  f->pos = end;
  return size;
}

toff_t memSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemFile*>(h);
  if (whence == SEEK_SET) f->pos = off;
  if (whence == SEEK_CUR) f->pos += off;
  if (whence == SEEK_END) f->pos = f->data.size() + off;
  return f->pos;
}

int memClose(thandle_t) {
  return 0;
}
toff_t memSize(thandle_t h) {
  return static_cast<MemFile*>(h)->data.size();
}
int memMap(thandle_t h, void** base, toff_t* size) {
  auto* f = static_cast<MemFile*>(h);
  *base = f->data.data();
  *size = f->data.size();
  return 1;
}
void memUnmap(thandle_t, void*, toff_t) {}

}  // namespace

TIFF* openMem(MemFile* f, const char* mode) {
  TIFFSetWarningHandler(nullptr);
  return TIFFClientOpen("mem", mode, f, memRead, memWrite, memSeek, memClose, memSize, memMap,
                        memUnmap);
}

std::vector<uint8_t> writeBilevelTiff(const PackedBitmap& image, uint16_t compression,
                                      uint32_t group3Options, uint32_t rowsPerStrip, double dpi) {
  MemFile f;
  TIFF* tif = openMem(&f, "w");
  if (tif == nullptr) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  if (compression == COMPRESSION_CCITTFAX3) {
    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, group3Options);
  }
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  if (dpi != 0) {
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, dpi);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, dpi);
  }
  std::vector<uint8_t> row(image.bytesPerRow());
  bool ok = true;
  for (uint32_t y = 0; y < image.height && ok; ++y) {
    std::memcpy(row.data(), image.bytes.data() + static_cast<size_t>(y) * row.size(), row.size());
    ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
  }
  TIFFClose(tif);
  if (!ok) return {};
  return f.data;
}

std::vector<uint8_t> writeRgbJpegTiff(const std::vector<uint8_t>& rgb, uint32_t width,
                                      uint32_t height, uint32_t rowsPerStrip, double dpi) {
  MemFile file;
  TIFF* w = openMem(&file, "w");
  if (w == nullptr) return {};
  TIFFSetField(w, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(w, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(w, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(w, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(w, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(w, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
  TIFFSetField(w, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
  TIFFSetField(w, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  TIFFSetField(w, TIFFTAG_JPEGQUALITY, 75);
  TIFFSetField(w, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  if (dpi != 0) {
    TIFFSetField(w, TIFFTAG_XRESOLUTION, dpi);
    TIFFSetField(w, TIFFTAG_YRESOLUTION, dpi);
  }
  for (uint32_t y = 0; y < height; ++y) {
    TIFFWriteScanline(w, const_cast<uint8_t*>(rgb.data()) + size_t{y} * width * 3, y, 0);
  }
  TIFFClose(w);
  return file.data;
}

MemTiffReader::MemTiffReader(std::vector<uint8_t> file) : file_(new MemFile) {
  file_->data = std::move(file);
  tif_ = openMem(file_.get(), "rm" /* read the bytes, not a mapping of them */);
}

MemTiffReader::~MemTiffReader() {
  if (tif_ != nullptr) TIFFClose(static_cast<TIFF*>(tif_));
}

uint32_t MemTiffReader::strips() const {
  return TIFFNumberOfStrips(static_cast<TIFF*>(tif_));
}

uint32_t MemTiffReader::rowsInStrip(uint32_t strip) const {
  TIFF* tif = static_cast<TIFF*>(tif_);
  uint32_t height = 0;
  uint32_t rps = 0;
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
  const uint64_t first = static_cast<uint64_t>(strip) * rps;
  return static_cast<uint32_t>(std::min<uint64_t>(rps, height - first));
}

std::vector<uint8_t> MemTiffReader::rawStrip(uint32_t strip) {
  TIFF* tif = static_cast<TIFF*>(tif_);
  const tmsize_t size = TIFFRawStripSize(tif, strip);
  std::vector<uint8_t> out(size > 0 ? static_cast<size_t>(size) : 0);
  if (size > 0 && TIFFReadRawStrip(tif, strip, out.data(), size) != size) out.clear();
  return out;
}

int64_t MemTiffReader::decodedStrip(uint32_t strip, std::vector<uint8_t>& out) {
  TIFF* tif = static_cast<TIFF*>(tif_);
  out.assign(static_cast<size_t>(TIFFStripSize(tif)), 0);
  return TIFFReadEncodedStrip(tif, strip, out.data(), static_cast<tmsize_t>(out.size()));
}
