// byte_reader.cpp: the one checked byte reader of the TIFF / TIFF-FX reader.
//
// All file bytes arrive here through the stream's seek and read callbacks: every structure is
// read with a seek to its absolute position and a read of an exact count.  Positions are
// computed in 64 bits; one that the 32-bit stream cannot reach fails like a missed seek.
//
//   tfxSeek, tfxReadAt, tfxReadU16At, tfxReadU32At, tfxProbe, tfxStreamSize, tfxFix16, tfxFix32,
//   tfxTypeSize, tfxTypeUnit, wp_TfxSwap16, wp_TfxSwap32, wp_TfxSwap64, wp_TfxSwapValue

#include <cstring>

#include "doclayer/tiff/tfx_internal.h"

namespace {

// Bytes per value and swap unit by TIFF field type 0 to 13 (0: no such type).
constexpr uint8_t kTypeSize[14] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
constexpr uint8_t kTypeUnit[14] = {0, 1, 1, 2, 4, 4, 1, 1, 2, 4, 4, 4, 8, 4};

}  // namespace

uint32_t tfxTypeSize(uint32_t type) {
  return type < 14 ? kTypeSize[type] : 0;
}

uint32_t tfxTypeUnit(uint32_t type) {
  return type < 14 ? kTypeUnit[type] : 0;
}

uint32_t tfxSeek(TfxFile* file, uint64_t position) {
  return ioStreamSeek(file->stream, file->seek, position);
}

uint32_t tfxReadAt(TfxFile* file, uint64_t position, void* buffer, uint32_t count) {
  uint32_t rc = tfxSeek(file, position);
  if (rc != kIoOk) return rc;
  return ioStreamRead(file->stream, file->read, buffer, count);
}

uint16_t tfxFix16(const TfxFile* file, uint16_t value) {
  if (file->bigEndian) wp_TfxSwap16(&value);
  return value;
}

uint32_t tfxFix32(const TfxFile* file, uint32_t value) {
  if (file->bigEndian) wp_TfxSwap32(&value);
  return value;
}

uint32_t tfxReadU16At(TfxFile* file, uint64_t position, uint16_t* value) {
  uint32_t rc = tfxSeek(file, position);
  if (rc != kIoOk) return rc;
  return ioStreamU16(file->stream, file->read, file->bigEndian, value);
}

uint32_t tfxReadU32At(TfxFile* file, uint64_t position, uint32_t* value) {
  uint32_t rc = tfxSeek(file, position);
  if (rc != kIoOk) return rc;
  return ioStreamU32(file->stream, file->read, file->bigEndian, value);
}

uint32_t tfxProbe(TfxFile* file, uint64_t position, uint64_t size) {
  if (size == 0) return kIoOk;
  uint8_t last;
  return tfxReadAt(file, position + size - 1, &last, 1);
}

uint64_t tfxStreamSize(TfxFile* file) {
  if (file->size != 0) return file->size;
  // The last readable byte, by halving: the stream's positions are 32-bit.
  uint64_t low = 0, high = uint64_t{1} << 32;  // byte low is readable or low is 0; high is not
  uint8_t b;
  if (tfxReadAt(file, 0, &b, 1) != kIoOk) return 0;
  while (high - low > 1) {
    uint64_t mid = low + (high - low) / 2;
    if (tfxReadAt(file, mid, &b, 1) == kIoOk) {
      low = mid;
    } else {
      high = mid;
    }
  }
  file->size = low + 1;
  return file->size;
}

void wp_TfxSwap16(void* value) {
  auto* b = static_cast<uint8_t*>(value);
  uint8_t t = b[0];
  b[0] = b[1];
  b[1] = t;
}

void wp_TfxSwap32(void* value) {
  auto* b = static_cast<uint8_t*>(value);
  for (int i = 0; i < 2; ++i) {
    uint8_t t = b[i];
    b[i] = b[3 - i];
    b[3 - i] = t;
  }
}

void wp_TfxSwap64(void* value) {
  auto* b = static_cast<uint8_t*>(value);
  for (int i = 0; i < 4; ++i) {
    uint8_t t = b[i];
    b[i] = b[7 - i];
    b[7 - i] = t;
  }
}

void wp_TfxSwapValue(void* destination, const void* source, uint32_t type, uint32_t count,
                     uint32_t swap) {
  uint32_t size = tfxTypeSize(type), unit = tfxTypeUnit(type);
  if (size == 0 || destination == nullptr || source == nullptr) return;
  uint64_t bytes = uint64_t{size} * count;
  memcpy(destination, source, static_cast<size_t>(bytes));
  if (!swap || unit == 1) return;
  auto* p = static_cast<uint8_t*>(destination);
  for (uint64_t at = 0; at + unit <= bytes; at += unit) {
    if (unit == 2) wp_TfxSwap16(p + at);
    if (unit == 4) wp_TfxSwap32(p + at);
    if (unit == 8) wp_TfxSwap64(p + at);
  }
}
