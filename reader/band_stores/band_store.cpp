// band_store.cpp: the band-store family (see band_store.h).
//
//   RowBytes, MapLibraryCode, ReverseRows, BandStore, PixrBandStore, MemoryBandStore
//
// Notes
//   1. Caller row k of a call from row first is image row first + k, or with kBandBottomUp
//      height - 1 - (first + k) in the image store (the caller's rows count from the band's
//      bottom, as the reader's row copier counts them).  The memory store puts the rows it has
//      just copied in reverse order instead.
//   2. The image store converts a caller row where it lies when the row holds a whole natural
//      row of whole words; otherwise, and for three-byte pixels (which are byte-reversed or
//      inverted before they are spread over the channels), the row goes through the bounce row,
//      zero-padded, and exactly min(stride, natural row) bytes of it are the caller's.
//   3. Without kBandByteStream caller rows are library words: one-channel rows are converted
//      and then byte-reversed back, three-byte pixel rows are byte-reversed into a byte stream
//      first.  Either way a row put and got again comes back as it was.

#include "reader/band_stores/band_store.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imagelib/not_provided/not_provided.h"
#include "imagelib/pixr.h"
#include "reader/render/image_task.h"

namespace {

constexpr uint32_t kBandResolution = 100u << 16;  // 100 dots per inch, 16.16

}  // namespace

uint64_t RowBytes(uint32_t width, uint32_t bits, uint32_t align) {
  if (align == 0) return 0;
  const uint64_t unit = 8 * uint64_t{align};
  return (uint64_t{width} * bits + unit - 1) / unit * align;
}

uint32_t MapLibraryCode(uint32_t code) {
  if (code == kIpOk) return kBandOk;
  return code == kIpNoMemory ? kBandNoMemory : kBandLibraryError;
}

uint32_t ReverseRows(uint8_t* rows, uint32_t count, uint64_t stride) {
  if (count < 2 || stride == 0) return kBandOk;
  auto* temp = new (std::nothrow) uint8_t[stride];
  if (temp == nullptr) return kBandNoMemory;
  for (uint32_t i = 0, j = count - 1; i < j; ++i, --j) {
    uint8_t* a = rows + i * stride;
    uint8_t* b = rows + j * stride;
    memcpy(temp, a, stride);
    memcpy(a, b, stride);
    memcpy(b, temp, stride);
  }
  delete[] temp;
  return kBandOk;
}

// ---- BandStore ----

BandStore::~BandStore() {
  if (allocated_) ClearSettings();
}

void BandStore::ClearSettings() {
  width_ = height_ = bitsPerPixel_ = stride_ = flags_ = 0;
  allocated_ = false;
}

uint32_t BandStore::StoreSettings(uint32_t width, uint32_t height, uint32_t bits, uint32_t stride,
                                  uint32_t flags) {
  if (width == 0 || height == 0 || bits == 0 || stride == 0) return kBandLibraryError;
  width_ = width;
  height_ = height;
  bitsPerPixel_ = bits;
  stride_ = stride;
  flags_ = flags;
  return kBandOk;
}

uint32_t BandStore::ClippedCount(uint32_t first, uint32_t count) const {
  if (first >= height_) return 0;
  return std::min(count, height_ - first);
}

uint32_t BandStore::Attach(uint32_t width, uint32_t height, uint32_t bits, uint32_t stride,
                           uint32_t, uint32_t, void* buffer, uint32_t flags) {
  if (buffer == nullptr) return kBandLibraryError;
  return StoreSettings(width, height, bits, stride, flags);
}

uint32_t BandStore::Create(uint32_t width, uint32_t height, uint32_t bits, uint32_t stride,
                           uint32_t flags) {
  return StoreSettings(width, height, bits, stride, flags);
}

uint32_t BandStore::Free() {
  ClearSettings();
  return kBandOk;
}

// ---- PixrBandStore ----

PixrBandStore::~PixrBandStore() {
  w_destroyPixr(state_, &image_);
  delete[] bounce_;
}

uint32_t PixrBandStore::Attach(uint32_t width, uint32_t height, uint32_t bits, uint32_t stride,
                               uint32_t xRes, uint32_t yRes, void* buffer, uint32_t flags) {
  if (allocated_) Free();
  uint32_t rc = BandStore::Attach(width, height, bits, stride, xRes, yRes, buffer, flags);
  if (rc != kBandOk) return rc;
  // The caller's buffer is wrapped unframed, then copied into a framed image of the store's
  // own; the wrapper goes either way.
  pixr* header = nullptr;
  rc = w_makePixrHeader(state_, static_cast<int32_t>(width), static_cast<int32_t>(height),
                        static_cast<int32_t>(bits), xRes, yRes, 0, buffer, &header);
  if (rc == kIpOk) rc = w_setPixrBytesPerLine(state_, header, static_cast<int32_t>(stride));
  pixr* framed = nullptr;
  if (rc == kIpOk) rc = w_addFrame(state_, header, &framed);
  if (header != nullptr) w_destroyPixrHeader(state_, &header);
  if (rc != kIpOk) {
    ClearSettings();
    return MapLibraryCode(rc);
  }
  image_ = framed;
  allocated_ = true;
  return kBandOk;
}

uint32_t PixrBandStore::Create(uint32_t width, uint32_t height, uint32_t bits, uint32_t stride,
                               uint32_t flags) {
  if (allocated_) Free();
  uint32_t rc = BandStore::Create(width, height, bits, stride, flags);
  if (rc != kBandOk) return rc;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) {
    ClearSettings();
    return kBandBadArgument;
  }
  const bool rgb = bits == 24;
  rc = w_createMultiPixr(state_, static_cast<int32_t>(width), static_cast<int32_t>(height),
                         rgb ? 8 : static_cast<int32_t>(bits), kBandResolution, kBandResolution,
                         kPixrFrame, rgb ? 3 : 1, rgb ? kPixrColorRgb : kPixrColorSingle, nullptr,
                         &image_);
  if (rc != kIpOk) {
    ClearSettings();
    return MapLibraryCode(rc);
  }
  const uint64_t natural = RowBytes(width, bits, 4);
  if (stride % 4 != 0 || stride < natural || rgb) {
    bounce_ = new (std::nothrow) uint8_t[natural];
    if (bounce_ == nullptr) {
      w_destroyPixr(state_, &image_);
      ClearSettings();
      return kBandNoMemory;
    }
  }
  allocated_ = true;
  return kBandOk;
}

uint32_t PixrBandStore::Free() {
  const uint32_t rc = w_destroyPixr(state_, &image_);
  image_ = nullptr;
  delete[] bounce_;
  bounce_ = nullptr;
  ClearSettings();
  return MapLibraryCode(rc);
}

int64_t PixrBandStore::ImageRow(uint32_t first, uint32_t k) const {
  const int64_t row = int64_t{first} + k;
  return (flags_ & kBandBottomUp) != 0 ? int64_t{height_} - 1 - row : row;
}

uint32_t PixrBandStore::Planes(uint8_t** starts, int32_t* bytesPerLine) {
  int32_t channels = 0;
  uint32_t rc = w_getPixrChannelCount(state_, image_, &channels);
  if (rc == kIpOk) rc = w_getPixrBytesPerLine(state_, image_, bytesPerLine);
  for (int32_t c = 0; rc == kIpOk && c < channels; ++c) {
    pixr* channel = image_;
    if (channels > 1) rc = w_getPixrChannel(state_, image_, c, &channel);
    if (rc == kIpOk) rc = w_getPixrImageStart(state_, channel, &starts[c]);
  }
  return rc;
}

uint32_t PixrBandStore::PutRowsChecked(const uint8_t* rows, uint32_t first, uint32_t count,
                                       uint32_t key) {
  if (key != stride_) return kBandBadArgument;
  return PutRows(rows, first, count);
}

uint32_t PixrBandStore::PutRows(const uint8_t* rows, uint32_t first, uint32_t count) {
  if (!allocated_ || rows == nullptr) return kBandBadArgument;
  const uint32_t n = ClippedCount(first, count);
  if (n == 0) return kBandOk;
  const bool rgb = bitsPerPixel_ == 24;
  uint8_t* planes[3] = {};
  int32_t line = 0;
  uint32_t rc = Planes(planes, &line);
  IpSwapRowFn oneRow = nullptr;
  IpPlanesRowFn threeRow = nullptr;
  if (rc == kIpOk) {
    rc = w_getPcRowConverter(state_, rgb ? 0 : flags_ & kBandInvert, 0, rgb ? 1 : 0, &oneRow,
                             &oneRow, &oneRow, &threeRow);
  }
  if (rc != kIpOk) return MapLibraryCode(rc);
  const uint32_t natural = static_cast<uint32_t>(RowBytes(width_, bitsPerPixel_, 4));
  const uint32_t copied = std::min(stride_, natural);
  const bool byteStream = (flags_ & kBandByteStream) != 0;
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* src = rows + uint64_t{k} * stride_;
    if (bounce_ != nullptr) {
      memcpy(bounce_, src, copied);
      memset(bounce_ + copied, 0, natural - copied);
      src = bounce_;
    }
    const int64_t offset = ImageRow(first, k) * line;
    if (!rgb) {
      uint8_t* dst = planes[0] + offset;
      oneRow(state_, src, dst, static_cast<int32_t>(natural / 4));
      if (!byteStream) SwapRowWords(dst, natural);
      continue;
    }
    if (!byteStream) SwapRowWords(bounce_, natural);
    if ((flags_ & kBandInvert) != 0) InvertRowWords(bounce_, natural);
    // The packed converter puts byte 0 of a pixel into the plane it is given last.
    uint8_t* c0 = planes[0] + offset;
    uint8_t* c1 = planes[1] + offset;
    uint8_t* c2 = planes[2] + offset;
    if ((flags_ & kBandChannelOrder) != 0) {
      threeRow(state_, bounce_, c2, c1, c0, static_cast<int32_t>(width_));
    } else {
      threeRow(state_, bounce_, c0, c1, c2, static_cast<int32_t>(width_));
    }
  }
  return MapLibraryCode(w_fillFrame(state_, image_, 0));
}

uint32_t PixrBandStore::GetRows(uint8_t* rows, uint32_t first, uint32_t count) {
  if (!allocated_ || rows == nullptr) return kBandBadArgument;
  const uint32_t n = ClippedCount(first, count);
  const bool rgb = bitsPerPixel_ == 24;
  const uint32_t natural = static_cast<uint32_t>(RowBytes(width_, bitsPerPixel_, 4));
  const uint32_t order = (flags_ & kBandChannelOrder) != 0 ? kPcOrderRgb : kPcOrderBgr;
  for (uint32_t k = 0; k < n; ++k) {
    uint8_t* dst = rows + uint64_t{k} * stride_;
    uint8_t* out = bounce_ != nullptr ? bounce_ : dst;
    const auto row = static_cast<int32_t>(ImageRow(first, k));
    const uint32_t rc = rgb ? w_pixr3ToPcOrdered(state_, image_, row, 1, order, out)
                            : w_pixrToPc(state_, image_, flags_ & kBandInvert, row, 1, out);
    if (rc != kIpOk) return MapLibraryCode(rc);
    if (rgb && (flags_ & kBandInvert) != 0) InvertRowWords(out, natural);
    if ((flags_ & kBandByteStream) == 0) SwapRowWords(out, natural);
    if (out != dst) memcpy(dst, out, std::min(stride_, natural));
  }
  return kBandOk;
}

uint32_t PixrBandStore::ClearRows(uint32_t first, uint32_t count) {
  if (!allocated_) return kBandBadArgument;
  const uint32_t n = ClippedCount(first, count);
  if (n == 0) return kBandOk;
  uint8_t* planes[3] = {};
  int32_t line = 0;
  const uint32_t rc = Planes(planes, &line);
  if (rc != kIpOk) return MapLibraryCode(rc);
  const uint64_t natural = RowBytes(width_, bitsPerPixel_ == 24 ? 8 : bitsPerPixel_, 4);
  for (uint8_t* plane : planes) {
    if (plane == nullptr) continue;
    for (uint32_t r = first; r < first + n; ++r) memset(plane + int64_t{r} * line, 0, natural);
  }
  return kBandOk;
}

uint32_t PixrBandStore::GetPlaneStarts(uint8_t** out) {
  if (!allocated_ || out == nullptr) return kBandBadArgument;
  int32_t line = 0;
  return MapLibraryCode(Planes(out, &line));
}

uint64_t PixrBandStore::BytesPerLine() {
  if (!allocated_) return 0;
  int32_t line = 0;
  if (w_getPixrNaturalBytesPerLine(state_, image_, &line) != kIpOk || line < 0) return 0;
  return static_cast<uint64_t>(line);
}

uint64_t PixrBandStore::BandBytes() {
  return BytesPerLine() * height_;
}

void PixrBandStore::SetInvert(bool on) {
  flags_ = on ? flags_ | kBandInvert : flags_ & ~uint32_t{kBandInvert};
}

// ---- MemoryBandStore ----

MemoryBandStore::~MemoryBandStore() {
  delete[] memory_;
}

uint32_t MemoryBandStore::Attach(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, void*,
                                 uint32_t) {
  return kBandLibraryError;
}

uint32_t MemoryBandStore::Create(uint32_t width, uint32_t height, uint32_t bits, uint32_t stride,
                                 uint32_t flags) {
  if (allocated_) Free();
  const uint32_t rc = BandStore::Create(width, height, bits, stride, flags);
  if (rc != kBandOk) return rc;
  // Every row is stride bytes, whatever its pixels need: the copies move whole caller rows.
  memory_ = new (std::nothrow) uint8_t[uint64_t{stride} * height]();
  if (memory_ == nullptr) {
    ClearSettings();
    return kBandNoMemory;
  }
  allocated_ = true;
  return kBandOk;
}

uint32_t MemoryBandStore::Free() {
  delete[] memory_;
  memory_ = nullptr;
  ClearSettings();
  return kBandOk;
}

uint32_t MemoryBandStore::PutRowsChecked(const uint8_t* rows, uint32_t first, uint32_t count,
                                         uint32_t key) {
  if (rows == nullptr || count == 0 || key != stride_) return kBandBadArgument;
  return PutRows(rows, first, count);
}

uint32_t MemoryBandStore::PutRows(const uint8_t* rows, uint32_t first, uint32_t count) {
  // Storing reads the caller's rows only; the flags then act on the store's copy.
  return CopyRows(const_cast<uint8_t*>(rows), first, count, stride_, true);
}

uint32_t MemoryBandStore::GetRows(uint8_t* rows, uint32_t first, uint32_t count) {
  return CopyRows(rows, first, count, stride_, false);
}

uint32_t MemoryBandStore::CopyRows(uint8_t* rows, uint32_t first, uint32_t count, uint64_t stride,
                                   bool in) {
  if (!allocated_ || rows == nullptr || stride == 0) return kBandBadArgument;
  const uint32_t n = ClippedCount(first, count);
  if (n == 0) return kBandOk;
  const uint64_t bytes = std::min<uint64_t>(stride, stride_);
  uint8_t* stored = memory_ + uint64_t{first} * stride_;
  for (uint32_t k = 0; k < n; ++k) {
    uint8_t* caller = rows + k * stride;
    uint8_t* store = stored + uint64_t{k} * stride_;
    if (in) {
      memcpy(store, caller, bytes);
    } else {
      memcpy(caller, store, bytes);
    }
    uint8_t* target = in ? store : caller;
    if ((flags_ & kBandByteStream) != 0) SwapRowWords(target, static_cast<uint32_t>(bytes));
    if ((flags_ & kBandInvert) != 0) InvertRowWords(target, static_cast<uint32_t>(bytes));
  }
  if ((flags_ & kBandBottomUp) == 0) return kBandOk;
  return in ? ReverseRows(stored, n, stride_) : ReverseRows(rows, n, stride);
}

uint32_t MemoryBandStore::ClearRows(uint32_t first, uint32_t count) {
  if (!allocated_) return kBandBadArgument;
  const uint32_t n = ClippedCount(first, count);
  if (n != 0) memset(memory_ + uint64_t{first} * stride_, 0, uint64_t{n} * stride_);
  return kBandOk;
}

uint32_t MemoryBandStore::GetPlaneStarts(uint8_t**) {
  return kBandLibraryError;
}
