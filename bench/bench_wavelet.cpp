// bench_wavelet: the benchmarks' A4 colour page brought to 100 dpi (827 x 1169, each pixel the
// mean of a 3 x 3 block) decoded from a wavelet stream, as the VUDA reader decodes a wavelet
// layer (into a framed three-channel pixr), beside our JPEG layer decode of the same picture
// (the strip glue in mode 3, planes in word order, libjpeg quality 75).
//
// The pair's counters give ours / peer (below 1: the wavelet decoder is faster).  The main
// program prints the stream sizes and the peak memory of each decode, measured in a child
// process (maximum resident size above that of a child that decodes nothing).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/support/colour_page.h"
#include "bench/support/jpeg_stream.h"
#include "bench/support/pair.h"
#include "codecs/jpeg/strip_glue.h"
#include "codecs/wavelet/wavelet.h"
#include "imagelib/pixr.h"
#include "tools/waveenc/waveenc.h"

namespace {

constexpr int32_t kWidth = (kPageWidth + 2) / 3;
constexpr int32_t kHeight = kPageHeight / 3;

waveenc::Picture pageAt100Dpi() {
  const std::vector<uint8_t> rgb = makeColourPage();
  waveenc::Picture p{kWidth, kHeight, 3, std::vector<uint8_t>(size_t(kWidth) * kHeight * 3)};
  for (int32_t c = 0; c < 3; ++c) {
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        int32_t sum = 0, n = 0;
        for (int32_t dy = 0; dy < 3; ++dy) {
          for (int32_t dx = 0; dx < 3 && 3 * x + dx < int32_t(kPageWidth); ++dx, ++n) {
            sum += rgb[((size_t(3 * y + dy) * kPageWidth) + 3 * x + dx) * 3 + c];
          }
        }
        p.at(c, x, y) = static_cast<uint8_t>((sum + n / 2) / n);
      }
    }
  }
  return p;
}

struct Fixture {
  IPWState state{};
  waveenc::Picture picture = pageAt100Dpi();
  std::vector<uint8_t> wavelet;
  std::vector<uint8_t> jpeg;
  pixr* target = nullptr;
  std::vector<std::vector<uint8_t>> planes;

  Fixture() {
    i_initState(&state, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr, 200, nullptr, nullptr, sizeof state);
    wavelet = waveenc::encodePicture(picture, 5, 128, 16).bytes;
    jpeg = compressJpeg();
    w_createMultiPixr(&state, kWidth, kHeight, 8, 0, 0, kPixrFrame, 3, kPixrColorRgb, nullptr,
                      &target);
    planes.assign(3, std::vector<uint8_t>(size_t(kWidth + 3) / 4 * 4 * kHeight));
  }

  std::vector<uint8_t> compressJpeg() const {
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        for (int32_t c = 0; c < 3; ++c) rgb[(size_t(y) * kWidth + x) * 3 + c] = picture.at(c, x, y);
      }
    }
    return encodeRgbJpeg(rgb, kWidth, kHeight, 75);
  }

  struct Cursor {
    const std::vector<uint8_t>* bytes;
    size_t at;
  };

  static uint32_t waveRead(IPWState*, void* handle, void* buffer, uint32_t count) {
    auto* c = static_cast<Cursor*>(handle);
    if (count > c->bytes->size() - c->at) return kIpDecodeError;
    memcpy(buffer, c->bytes->data() + c->at, count);
    c->at += count;
    return kIpOk;
  }

  static uint32_t jpegRead(IPWState*, void* handle, void* buffer, uint32_t count,
                           uint32_t* bytesRead) {
    auto* c = static_cast<Cursor*>(handle);
    size_t n = std::min<size_t>(count, c->bytes->size() - c->at);
    memcpy(buffer, c->bytes->data() + c->at, n);
    c->at += n;
    *bytesRead = static_cast<uint32_t>(n);
    return 0;
  }

  uint32_t decodeWavelet() {
    Cursor cursor{&wavelet, 0};
    return iw_dwaveDecodeToPixr(&state, waveRead, &cursor, &target);
  }

  uint32_t decodeJpeg() {
    IWJpegDecoder decoder;
    memset(&decoder, 0, sizeof decoder);
    Cursor cursor{&jpeg, 0};
    uint32_t w = 0, h = 0, n = 0;
    iw_djpegSetBufferedImage(&state, &decoder, 0);
    uint32_t code =
        iw_djpegStart(&state, &decoder, jpegRead, &cursor, 0, 3, 1.0, &w, &h, &n, 0, 0, nullptr);
    IwJpegRows rows = nullptr;
    uint32_t perRead = 0;
    if (code == 0) code = iw_djpegAllocRows(&state, &decoder, 0, &rows);
    if (code == 0) code = iw_djpegGetRowsPerRead(&state, &decoder, &perRead);
    const size_t stride = size_t(kWidth + 3) / 4 * 4;
    for (uint32_t y = 0; code == 0 && y < h; y += perRead) {
      for (uint32_t p = 0; p < 3; ++p) {
        for (uint32_t r = 0; r < perRead && y + r < h; ++r) {
          rows[p][r] = planes[p].data() + (y + r) * stride;
        }
      }
      code = iw_djpegReadRows(&state, &decoder, rows);
    }
    if (rows != nullptr) iw_djpegFreeRows(&state, &decoder, 0, rows);
    if (code == 0) code = iw_djpegFinish(&state, &decoder);
    if (code != 0) {
      jpeg_destroy_decompress(&decoder.cinfo);
      iw_djpegFreeErrorMgr(&state, &decoder);
    }
    return code;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_WaveletBesideJpegGlue(benchmark::State& st) {
  Fixture& f = fixture();
  uint32_t code = 0;
  runPair(
      st, [&] { code |= f.decodeWavelet(); }, [&] { code |= f.decodeJpeg(); });
  if (code != 0) st.SkipWithError("decode failed");
  st.SetItemsProcessed(st.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_WaveletBesideJpegGlue)
    ->Iterations(kPairRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The peak resident size of a child that runs the decode once, in KiB.
long childPeak(Fixture& f, int which) {
  pid_t pid = fork();
  if (pid == 0) {
    uint32_t code = which == 1 ? f.decodeWavelet() : which == 2 ? f.decodeJpeg() : 0;
    _exit(code == 0 ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || status != 0) return -1;
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Fixture& f = fixture();
  std::printf(
      "A4 at 100 dpi, %d x %d colour: wavelet stream %zu bytes, JPEG (quality 75) %zu "
      "bytes\n",
      kWidth, kHeight, f.wavelet.size(), f.jpeg.size());
  benchmark::RunSpecifiedBenchmarks();
  const long base = childPeak(f, 0), wave = childPeak(f, 1), jpg = childPeak(f, 2);
  std::printf("peak memory above an idle child: wavelet %ld KiB, JPEG glue %ld KiB\n", wave - base,
              jpg - base);
  benchmark::Shutdown();
  return 0;
}
