// jbig2dec_page.cpp: jbig2dec's decode of a stream to a byte-per-pixel page (the oracle of the
// differential tests).

#include "tests/jbig2/support/jbig2dec_page.h"

extern "C" {
#include <jbig2.h>
}

namespace jb2test {

// Feeds the whole stream to a fresh jbig2dec context, completes the page and unpacks its bitmap to
// one byte per pixel; a feed error sets rc to -2, yet a page that still comes out is copied.
Page decodeWithJbig2dec(const std::vector<uint8_t>& stream) {
  Page out;
  Jbig2Ctx* ctx = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, nullptr, nullptr);
  if (ctx == nullptr) {
    out.rc = -1;
    return out;
  }
  if (jbig2_data_in(ctx, stream.data(), stream.size()) < 0) out.rc = -2;
  jbig2_complete_page(ctx);
  Jbig2Image* image = jbig2_page_out(ctx);
  if (image == nullptr) {
    if (out.rc == 0) out.rc = -1;
  } else {
    out.width = image->width;
    out.height = image->height;
    out.px.resize(static_cast<size_t>(out.width) * out.height);
    for (uint32_t y = 0; y < out.height; ++y) {
      const uint8_t* row = image->data + static_cast<size_t>(y) * image->stride;
      for (uint32_t x = 0; x < out.width; ++x) {
        // The leftmost pixel is a byte's highest bit: x = 10 reads bit 5 of byte 1.
        out.px[static_cast<size_t>(y) * out.width + x] = (row[x / 8] >> (7 - x % 8)) & 1;
      }
    }
    jbig2_release_page(ctx, image);
  }
  jbig2_ctx_free(ctx);
  return out;
}

}  // namespace jb2test
