// bench_jpeg: decoding an A4 300 dpi colour page (2480 x 3508, 4:2:0) through the strip glue,
// beside libjpeg's own jpeg_read_scanlines loop on the same stream, in interleaved rounds
// (ours / libjpeg).
//
// Both write the whole page into memory: the peer its interleaved scanlines, the glue the three
// planes of a pixr-style image in word order (mode 3, as the document readers ask for colour
// layers); the plain packing (mode 1) is measured against the same loop, and the grey packing
// (mode 5) against libjpeg's loop with grey output.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/support/colour_page.h"
#include "bench/support/jpeg_stream.h"
#include "bench/support/pair.h"
#include "codecs/jpeg/strip_glue.h"

namespace {

constexpr uint32_t kWidth = kPageWidth;
constexpr uint32_t kHeight = kPageHeight;

const std::vector<uint8_t>& pageStream() {
  static const std::vector<uint8_t> stream = encodeRgbJpeg(makeColourPage(), kWidth, kHeight, 75);
  return stream;
}

// libjpeg's own loop: scanlines into one buffer, the colour page or its grey.
struct Libjpeg {
  std::vector<uint8_t> image = std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight * 3);

  void decode(bool grey) {
    const std::vector<uint8_t>& stream = pageStream();
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, stream.data(), stream.size());
    jpeg_read_header(&d, TRUE);
    if (grey) d.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&d);
    const size_t rowBytes = static_cast<size_t>(kWidth) * d.output_components;
    JSAMPROW rows[32];
    while (d.output_scanline < d.output_height) {
      const uint32_t n =
          std::min<uint32_t>(8 * d.max_v_samp_factor, d.output_height - d.output_scanline);
      for (uint32_t r = 0; r < n; ++r) rows[r] = &image[(d.output_scanline + r) * rowBytes];
      uint32_t done = 0;
      while (done < n) done += jpeg_read_scanlines(&d, rows + done, n - done);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(image.data());
  }
};

struct Cursor {
  const std::vector<uint8_t>* bytes;
  size_t position;
};

uint32_t readCursor(IPWState*, void* handle, void* buffer, uint32_t count, uint32_t* bytesRead) {
  auto* c = static_cast<Cursor*>(handle);
  size_t n = std::min<size_t>(count, c->bytes->size() - c->position);
  memcpy(buffer, c->bytes->data() + c->position, n);
  c->position += n;
  *bytesRead = static_cast<uint32_t>(n);
  return 0;
}

// The document readers' loop: row pointers into the target's planes, rows per read at a time.
struct Glue {
  IPWState state{};
  int32_t mode = 0;
  uint32_t planes = 0;
  size_t stride = 0;
  std::vector<std::vector<uint8_t>> image;

  explicit Glue(int32_t m) : mode(m) {
    // No memory hooks: the state's own defaults (the C heap).
    i_initState(&state, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr, 200, nullptr, nullptr, sizeof state);
    planes = mode == 2 || mode == 3 ? 3 : 1;
    stride = mode == 1 ? kWidth * 3 : (kWidth + 3) / 4 * 4;
    image.assign(planes, std::vector<uint8_t>(stride * kHeight));
  }

  uint32_t decode() {
    const std::vector<uint8_t>& stream = pageStream();
    IWJpegDecoder decoder;
    memset(&decoder, 0, sizeof decoder);
    Cursor cursor{&stream, 0};
    uint32_t w = 0, h = 0, n = 0;
    iw_djpegSetBufferedImage(&state, &decoder, 0);
    uint32_t code = iw_djpegStart(&state, &decoder, readCursor, &cursor, 0, mode, 1.0, &w, &h, &n,
                                  0, 0, nullptr);
    if (code != 0) return code;
    IwJpegRows rows = nullptr;
    uint32_t perRead = 0;
    iw_djpegAllocRows(&state, &decoder, 0, &rows);
    iw_djpegGetRowsPerRead(&state, &decoder, &perRead);
    for (uint32_t y = 0; code == 0 && y < h; y += perRead) {
      for (uint32_t p = 0; p < planes; ++p) {
        for (uint32_t r = 0; r < perRead && y + r < h; ++r) {
          rows[p][r] = image[p].data() + (y + r) * stride;
        }
      }
      code = iw_djpegReadRows(&state, &decoder, rows);
    }
    iw_djpegFreeRows(&state, &decoder, 0, rows);
    if (code == 0) code = iw_djpegFinish(&state, &decoder);
    benchmark::DoNotOptimize(image[0].data());
    return code;
  }
};

// range(0): the glue's packing: 3 three planes in word order, 1 interleaved scanlines, 5 grey
// in word order (against libjpeg's grey output).
void BM_GlueBesideLibjpeg(benchmark::State& st) {
  const int32_t mode = static_cast<int32_t>(st.range(0));
  Glue glue(mode);
  Libjpeg peer;
  uint32_t code = 0;
  runPair(
      st, [&] { code |= glue.decode(); }, [&] { peer.decode(mode == 5); });
  if (code != 0) st.SkipWithError("decode failed");
  st.SetItemsProcessed(st.iterations() * kWidth * kHeight);
  st.SetLabel(mode == 3 ? "planes, word order" : mode == 1 ? "scanlines" : "grey, word order");
}
BENCHMARK(BM_GlueBesideLibjpeg)
    ->Arg(3)
    ->Arg(1)
    ->Arg(5)
    ->Iterations(kPairRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
