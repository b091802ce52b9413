// bench_jpeg: decoding an A4 300 dpi colour page (2480 x 3508, 4:2:0) through the strip glue,
// beside libjpeg's own jpeg_read_scanlines loop on the same stream, in interleaved rounds
// (ours / libjpeg).
//
// Both write the whole page into memory: the peer its interleaved scanlines, the glue the three
// planes of a pixr-style image in word order (mode 3, as the document readers ask for colour
// layers); the plain packing (mode 1) is measured against the same loop, and the grey packing
// (mode 5) against libjpeg's loop with grey output, from the colour stream and from a grey
// (one-component) stream of the page's luminance.  Before the timing every pair's outputs are
// compared byte for byte (--check: only that, exit 1 when they differ).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/colour_page.h"
#include "bench/support/output_check.h"
#include "bench/support/pair.h"
#include "codecs/jpeg/strip_glue.h"
#include "tools/jpegenc/jpegenc.h"

namespace {

constexpr uint32_t kWidth = kPageWidth;
constexpr uint32_t kHeight = kPageHeight;

enum Stream { kColourStream, kGreyStream };

const std::vector<uint8_t>& pageStream(int which) {
  static const std::vector<uint8_t> colour = encodeRgbJpeg(makeColourPage(), kWidth, kHeight, 75);
  static const std::vector<uint8_t> grey = [] {
    const std::vector<uint8_t> rgb = makeColourPage();
    std::vector<uint8_t> luma(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < luma.size(); ++i) {
      luma[i] = static_cast<uint8_t>(
          (299 * rgb[3 * i] + 587 * rgb[3 * i + 1] + 114 * rgb[3 * i + 2] + 500) / 1000);
    }
    return encodeGreyJpeg(luma, kWidth, kHeight, 75);
  }();
  return which == kGreyStream ? grey : colour;
}

// libjpeg's own loop: scanlines into one buffer, the colour page or its grey.
struct Libjpeg {
  int stream = kColourStream;
  std::vector<uint8_t> image = std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight * 3);

  void decode(bool grey) {
    const std::vector<uint8_t>& stream = pageStream(this->stream);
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
  int stream = kColourStream;
  int32_t mode = 0;
  uint32_t planes = 0;
  size_t stride = 0;
  std::vector<std::vector<uint8_t>> image;

  Glue(int32_t m, int s) : stream(s), mode(m) {
    // No memory hooks: the state's own defaults (the C heap).
    i_initState(&state, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr, 200, nullptr, nullptr, sizeof state);
    planes = mode == 2 || mode == 3 ? 3 : 1;
    stride = mode == 1 ? kWidth * 3 : (kWidth + 3) / 4 * 4;
    image.assign(planes, std::vector<uint8_t>(stride * kHeight));
  }

  uint32_t decode() {
    const std::vector<uint8_t>& stream = pageStream(this->stream);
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

// The first byte where the glue's output differs from the peer's ("" when none does): planes
// in word order against interleaved samples, scanlines against scanlines, grey rows in word
// order against grey scanlines.
std::string firstDifference(const Glue& glue, const Libjpeg& peer) {
  const uint32_t samples = glue.mode == 5 ? 1 : 3;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      for (uint32_t p = 0; p < samples; ++p) {
        const uint8_t want = peer.image[(size_t{y} * kWidth + x) * samples + p];
        const uint8_t got = glue.mode == 1 ? glue.image[0][y * glue.stride + 3 * x + p]
                                           : glue.image[p][y * glue.stride + (x ^ 3)];
        if (got != want) {
          return "row " + std::to_string(y) + " pixel " + std::to_string(x) + " sample " +
                 std::to_string(p);
        }
      }
    }
  }
  return "";
}

const char* label(int32_t mode, int stream) {
  if (mode == 3) return "planes, word order";
  if (mode == 1) return "scanlines";
  return stream == kGreyStream ? "grey stream, word order" : "grey of colour, word order";
}

// range(0): the glue's packing: 3 three planes in word order, 1 interleaved scanlines, 5 grey
// in word order (against libjpeg's grey output); range(1): the colour stream (0) or the grey
// stream (1).
void BM_GlueBesideLibjpeg(benchmark::State& st) {
  const int32_t mode = static_cast<int32_t>(st.range(0));
  const int stream = static_cast<int>(st.range(1));
  Glue glue(mode, stream);
  Libjpeg peer;
  peer.stream = stream;
  uint32_t code = 0;
  runPair(
      st, [&] { code |= glue.decode(); }, [&] { peer.decode(mode == 5); });
  if (code != 0) st.SkipWithError("decode failed");
  st.SetItemsProcessed(st.iterations() * kWidth * kHeight);
  st.SetLabel(label(mode, stream));
}
BENCHMARK(BM_GlueBesideLibjpeg)
    ->Args({3, kColourStream})
    ->Args({1, kColourStream})
    ->Args({5, kColourStream})
    ->Args({5, kGreyStream})
    ->Iterations(kPairRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void compareOutputs() {
  const int32_t cases[][2] = {
      {3, kColourStream}, {1, kColourStream}, {5, kColourStream}, {5, kGreyStream}};
  for (const auto& c : cases) {
    Glue glue(c[0], c[1]);
    Libjpeg peer;
    peer.stream = c[1];
    const uint32_t code = glue.decode();
    peer.decode(c[0] == 5);
    const std::string where = code != 0 ? "the glue failed" : firstDifference(glue, peer);
    noteOutputs(std::string("glue mode ") + std::to_string(c[0]) + " (" + label(c[0], c[1]) +
                    ") and libjpeg",
                where.empty(), where);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = checkOnly(&argc, argv);
  compareOutputs();
  if (check) return outputsStatus();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return outputsStatus();
}
