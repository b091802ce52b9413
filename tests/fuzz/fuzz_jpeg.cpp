// fuzz_jpeg: the JPEG strip glue over arbitrary bytes, as the document readers drive it.
//
// The first byte chooses the decode: bits 0-2 the output mode (0 to 7), bit 3 no colour
// conversion, bits 4-6 how many bytes each read-callback call delivers, bit 7 a reduced scale.
// The rest is the strip.  Every decode ends with the readers' clean-up, so a leak shows.

#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/jpeg/strip_glue.h"

namespace {

struct Cursor {
  const uint8_t* data;
  size_t size;
  size_t position;
  uint32_t chunk;
};

uint32_t readCursor(IPWState*, void* handle, void* buffer, uint32_t count, uint32_t* bytesRead) {
  auto* c = static_cast<Cursor*>(handle);
  size_t n = c->size - c->position;
  if (n > count) n = count;
  if (n > c->chunk) n = c->chunk;
  if (n > 0) memcpy(buffer, c->data + c->position, n);
  c->position += n;
  *bytesRead = static_cast<uint32_t>(n);
  return 0;
}

// Decodes larger than this are started (header, limits, refusals) but not read, to keep each
// run short.
constexpr uint64_t kMaxPixels = 1u << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  IPWState state{};
  // No memory hooks: the state's own defaults (the C heap).
  i_initState(&state, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr, nullptr, 200, nullptr, nullptr, sizeof state);
  const uint8_t control = data[0];
  const int32_t mode = control & 7;
  const uint32_t flags = (control & 0x08) != 0 ? 0x08 : 0;
  static const uint32_t kChunks[8] = {4096, 1, 2, 7, 64, 500, 2048, 4095};
  Cursor cursor{data + 1, size - 1, 0, kChunks[(control >> 4) & 7]};
  const double scale = (control & 0x80) != 0 ? 0.5 : 1.0;

  IWJpegDecoder decoder;
  memset(&decoder, 0, sizeof decoder);
  IwJpegRows rows = nullptr;
  uint32_t width = 0, height = 0, components = 0;
  iw_djpegSetBufferedImage(&state, &decoder, 0);
  uint32_t code = iw_djpegStart(&state, &decoder, readCursor, &cursor, 0, mode, scale, &width,
                                &height, &components, flags, 0, nullptr);
  if (code == 0 && static_cast<uint64_t>(width) * height <= kMaxPixels) {
    code = iw_djpegAllocRows(&state, &decoder, 0, &rows);
    uint32_t perRead = 0;
    if (code == 0) code = iw_djpegGetRowsPerRead(&state, &decoder, &perRead);
    // Each plane row as large as the widest packing needs (three bytes a pixel), reused for
    // every group of rows.
    const uint32_t planes = mode == 2 || mode == 3 ? 3 : 1;
    const size_t stride = (3 * static_cast<size_t>(width) + 3) / 4 * 4;
    std::vector<uint8_t> buffer(code == 0 ? planes * perRead * stride : 0);
    for (uint32_t p = 0; code == 0 && p < planes; ++p) {
      for (uint32_t r = 0; r < perRead; ++r)
        rows[p][r] = buffer.data() + (p * perRead + r) * stride;
    }
    for (uint32_t y = 0; code == 0 && y < height; y += perRead) {
      code = iw_djpegReadRows(&state, &decoder, rows);
    }
    if (rows != nullptr) iw_djpegFreeRows(&state, &decoder, 0, rows);
    if (code == 0) code = iw_djpegFinish(&state, &decoder);
    if (code == 0) return 0;
  }
  jpeg_destroy_decompress(&decoder.cinfo);
  iw_djpegFreeErrorMgr(&state, &decoder);
  return 0;
}
