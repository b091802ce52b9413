// bench_ccitt: T.6 strip decoding of a 2480 x 3508 page of text (A4 at 300 dpi) beside
// libtiff's TIFFReadEncodedStrip on the same strip, in interleaved rounds (ours / libtiff).
//
// libtiff writes the page as one Group 4 strip; both decoders read that strip from memory, and
// both must give the same page before anything is timed.

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/support/pair.h"
#include "bench/support/text_page.h"
#include "codecs/ccitt/ccitt.h"
#include "tools/memtiff/memtiff.h"

namespace {

constexpr uint32_t kWidth = kPageWidth;
constexpr uint32_t kHeight = kPageHeight;

struct Fixture {
  MemFile file;
  TIFF* tif = nullptr;
  std::vector<uint8_t> strip;
  std::vector<uint8_t> libtiffOut;
  std::vector<uint8_t> state;
  std::vector<uint32_t> framed;  // (width + 64) / 32 words a row, height + 64 rows
  uint32_t stride = 0;

  Fixture() {
    file.data = writeTextPageG4(kHeight);
    file.pos = 0;
    tif = openMem(&file, "r");
    strip.resize(static_cast<size_t>(TIFFRawStripSize(tif, 0)));
    TIFFReadRawStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
    libtiffOut.resize(static_cast<size_t>(TIFFStripSize(tif)));

    uint32_t size = 0;
    i_getCCITTDecStateSize(nullptr, kWidth + 64, &size);
    state.resize(size);
    i_initCCITTDecState(nullptr, reinterpret_cast<CCITTDecodeState*>(state.data()), kWidth + 64, 1,
                        2, static_cast<int32_t>(size));
    stride = (kWidth + 64 + 31) / 32 * 4;
    framed.assign(static_cast<size_t>(stride / 4) * (kHeight + 64), 0);
  }

  uint32_t decodeOurs() {
    uint32_t done = 0, used = 0, percent = 0, consumed = 0;
    return i_decodeMMRStrip(nullptr, reinterpret_cast<CCITTDecodeState*>(state.data()),
                            reinterpret_cast<uint8_t*>(framed.data()), 32, kHeight, stride, 0,
                            strip.data(), static_cast<uint32_t>(strip.size()), 0, 0, 1, &done,
                            &used, &percent, &consumed) |
           (done ^ 1u);
  }
  tmsize_t decodeLibtiff() {
    return TIFFReadEncodedStrip(tif, 0, libtiffOut.data(),
                                static_cast<tmsize_t>(libtiffOut.size()));
  }
  // Both decoders give the same page.
  bool same() {
    if (decodeOurs() != 0 || decodeLibtiff() <= 0) return false;
    const uint32_t bpr = (kWidth + 7) / 8;
    for (uint32_t y = 0; y < kHeight; ++y) {
      const uint32_t* words = framed.data() + static_cast<size_t>(y + 32) * (stride / 4) + 1;
      for (uint32_t b = 0; b < bpr; ++b) {
        const uint8_t ours = static_cast<uint8_t>(words[b / 4] >> (24 - 8 * (b % 4)));
        if (ours != libtiffOut[static_cast<size_t>(y) * bpr + b]) return false;
      }
    }
    return true;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Our T.6 decoder and libtiff's TIFFReadEncodedStrip on the same strip.
void BM_CcittT6Page(benchmark::State& st) {
  Fixture& f = fixture();
  runPair(
      st, [&] { benchmark::DoNotOptimize(f.decodeOurs()); },
      [&] { benchmark::DoNotOptimize(f.decodeLibtiff()); });
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * f.strip.size());
}
BENCHMARK(BM_CcittT6Page)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Fixture& f = fixture();
  if (!f.same()) {
    std::fprintf(stderr, "the decoders disagree on the page\n");
    return 1;
  }
  std::printf("page %u x %u, G4 strip of %zu bytes; ours/peer = our time / libtiff's\n", kWidth,
              kHeight, f.strip.size());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
