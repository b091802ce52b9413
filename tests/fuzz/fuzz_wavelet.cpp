// fuzz_wavelet: the wavelet decoder over arbitrary bytes, as the document readers drive it.
//
// The first byte chooses the decode: bit 0 into a given image (the stream's size plus bits 1-3
// more columns and bits 4-5 more rows) rather than a new one, bit 6 a given image of the other
// channel count, bit 7 a read callback that serves at most 3 bytes a call and fails after them
// (a stream cut at every possible place).  The rest is the stream.  Every decode ends by
// destroying the image, so a leak shows.

#include <cstdint>
#include <cstring>

#include "codecs/wavelet/wavelet.h"
#include "imagelib/pixr.h"

namespace {

struct Cursor {
  const uint8_t* data;
  size_t size;
  size_t position;
};

uint32_t readCursor(IPWState*, void* handle, void* buffer, uint32_t count) {
  auto* c = static_cast<Cursor*>(handle);
  if (count > c->size - c->position) return kIpDecodeError;
  memcpy(buffer, c->data + c->position, count);
  c->position += count;
  return kIpOk;
}

// Streams of larger images are refused by the harness to keep each run short.
constexpr int64_t kMaxPixels = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + kWaveStreamHeaderSize) return 0;
  const uint8_t control = data[0];
  const uint8_t* stream = data + 1;
  const int32_t width = static_cast<int16_t>(stream[2] | stream[3] << 8);
  const int32_t height = static_cast<int16_t>(stream[4] | stream[5] << 8);
  if (int64_t{width > 0 ? width : 1} * (height > 0 ? height : 1) > kMaxPixels) return 0;
  IPWState state{};
  i_initState(&state, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr, nullptr, 200, nullptr, nullptr, sizeof state);
  Cursor cursor{stream, size - 1, 0};
  if ((control & 0x80) != 0 && cursor.size > 3) cursor.size = 3 + stream[1] % (cursor.size - 3);
  pixr* image = nullptr;
  if ((control & 1) != 0 && width > 0 && height > 0) {
    const int32_t w = width + ((control >> 1) & 7), h = height + ((control >> 4) & 3);
    const bool colour = (stream[6] != 1) != ((control & 0x40) != 0);
    uint32_t rc = colour ? w_createMultiPixr(&state, w, h, 8, 0, 0, kPixrFrame, 3, kPixrColorRgb,
                                             nullptr, &image)
                         : w_createPixr(&state, w, h, 8, 0, 0, kPixrFrame, &image);
    if (rc != 0) return 0;
  }
  iw_dwaveDecodeToPixr(&state, readCursor, &cursor, &image);
  if (image != nullptr) w_destroyPixr(&state, &image);
  return 0;
}
