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

