// fuzz_jbig2: the JBIG2 segment loop over untrusted segments, through the reader's JBIG2 layer
// road and the document layer: the input becomes a TIFF-FX page whose mask is JBIG2-coded.
//
// Input: u16 image width, u16 image height, u16 length of the shared object (little-endian),
// then the shared object's segments and the strip's own segments.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "reader/host/mrc_decoder.h"
#include "tests/fuzz/support/bytes_stream.h"
#include "tools/docwriter/docwriter.h"

namespace {

MrcDecoder* reader() {
  static MrcDecoder* r = [] {
    auto* d = new MrcDecoder();
    d->Init();
    return d;
  }();
  return r;
}

uint32_t u16(const uint8_t* p) {
  return p[0] | uint32_t{p[1]} << 8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const uint32_t width = std::clamp<uint32_t>(u16(data), 1, 2048);
  const uint32_t height = std::clamp<uint32_t>(u16(data + 2), 1, 2048);
  const size_t rest = size - 6;
  const size_t shared = std::min<size_t>(u16(data + 4), rest);
  std::vector<std::vector<uint8_t>> objects;
  if (shared != 0) objects.emplace_back(data + 6, data + 6 + shared);
  const std::vector<uint8_t> strip(data + 6 + shared, data + size);
  const std::vector<uint8_t> file =
      docwriter::write(docwriter::jbig2Document(width, height, objects, strip, false, false)).bytes;
  MrcDecoder* r = reader();
  BytesStream stream(file.data(), file.size());
  uint16_t pages = 0;
  if (r->OpenDocument(&stream, &pages) == ZK_RESULT_OK && r->OpenPage(0) == ZK_RESULT_OK) {
    r->DecodeImage(r->MainLayer(), 0);
    r->FreeImages();
  }
  r->CloseDocument();
  return 0;
}
