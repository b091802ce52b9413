// fuzz_wavelet: the wavelet decoder over arbitrary bytes, as the document readers drive it.
//
// The first byte chooses the decode: bit 0 into a given image (the stream's size plus bits 1-3
// more columns and bits 4-5 more rows) rather than a new one, bit 6 a given image of the other
// channel count, bit 7 a read callback that serves at most 3 bytes a call and fails after them
// (a stream cut at every possible place).  The rest is the stream.  Every decode ends by
// destroying the image, so a leak shows.
//
// The same bytes then drive the codec's pieces that no stream selects: AC codes through the
// Huffman reader (bit 6 chooses the chrominance pair), one of the other synthesis routines
// (flags from the strip count byte) over a plane made of the bytes (bit 5: bytes as small
// signed values, else pairs as 16-bit ones), the product-table synthesis, which must give the
// direct one's plane (a difference traps), and the arithmetic entry points.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/not_provided/not_provided.h"
#include "codecs/wavelet/wavelet.h"
#include "codecs/wavelet/wavelet_internal.h"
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

constexpr int32_t kMaxSide = 48;

void runPieces(IPWState* state, const uint8_t* stream, size_t size, uint8_t control) {
  Cursor cursor{stream, size, 0};
  WdHuffReader reader;
  i_wdHuffInit(&reader, state, readCursor, &cursor);
  i_wdSelectHuffTables(&reader, (control & 0x40) != 0 ? 1 : 0);
  // After a marker the reader stands in zero bits without reading: the count bounds the loop.
  for (size_t i = 0; i < 8 * size + 16; ++i) {
    int32_t run = 0;
    int16_t value = 0;
    if (ip_wdDecodeAC(&reader, &run, &value) != kIpOk) break;
  }

  const int32_t w = 1 + stream[2] % kMaxSide, h = 1 + stream[4] % kMaxSide;
  const int32_t stride = w + (control & 3);
  std::vector<int16_t> plane(size_t(stride) * h);
  for (size_t i = 0; i < plane.size(); ++i) {
    plane[i] = (control & 0x20) != 0
                   ? static_cast<int8_t>(stream[i % size])
                   : static_cast<int16_t>(stream[(2 * i) % size] | stream[(2 * i + 1) % size] << 8);
  }
  std::vector<int16_t> other = plane, looked = plane;
  i_wdInverseTransformByType(state, stream[7], w, h, stride, other.data());
  std::vector<int16_t> line(size_t(std::max(w, h)) + 32), scratch(size_t(w) * h);
  int32_t* tables = nullptr;
  if (i_wdMakeMulTables(state, kWaveOddTaps, kWaveEvenTaps, &tables) == kIpOk) {
    i_wdInverseTransform(state, w, h, stride, kWaveOddTaps, kWaveEvenTaps, line.data(),
                         scratch.data(), plane.data());
    i_wdInverseTransformLut(state, w, h, stride, tables, line.data(), scratch.data(),
                            looked.data());
    if (looked != plane) __builtin_trap();
    ip_freeHeader(state, tables);
  }
  for (auto fn : {i_wdArithDecode, ip_inputbits, ip_arithDecodingInit, ip_dataDecodingInit,
                  ip_dataDecodingTerm, ip_planetDecodingEnd}) {
    if (fn(state) != kIpNotImplemented) __builtin_trap();
  }
}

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
  runPieces(&state, stream, size - 1, control);
  return 0;
}
