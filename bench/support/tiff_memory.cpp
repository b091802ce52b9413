// tiff_memory.cpp: libtiff's client procedures over a MemFile (see tiff_memory.h).

#include "bench/support/tiff_memory.h"

#include <cstdio>
#include <cstring>

namespace {

tmsize_t memRead(thandle_t h, void* buf, tmsize_t size) {
  auto* f = static_cast<MemFile*>(h);
  const uint64_t left = f->pos < f->data.size() ? f->data.size() - f->pos : 0;
  const uint64_t n = left < static_cast<uint64_t>(size) ? left : static_cast<uint64_t>(size);
  if (n > 0) std::memcpy(buf, f->data.data() + f->pos, n);
  f->pos += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t memWrite(thandle_t h, void* buf, tmsize_t size) {
  auto* f = static_cast<MemFile*>(h);
  if (f->pos + size > f->data.size()) f->data.resize(f->pos + size);
  std::memcpy(f->data.data() + f->pos, buf, static_cast<size_t>(size));
  f->pos += size;
  return size;
}
toff_t memSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemFile*>(h);
  f->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? f->pos + off : f->data.size() + off;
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
  return TIFFClientOpen("page", mode, f, memRead, memWrite, memSeek, memClose, memSize, memMap,
                        memUnmap);
}

std::vector<uint8_t> writeRgbJpegTiff(const std::vector<uint8_t>& rgb, uint32_t width,
                                      uint32_t height, uint32_t rowsPerStrip, double dpi) {
  MemFile file;
  TIFF* w = openMem(&file, "w");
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
