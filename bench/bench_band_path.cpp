// bench_band_path: the band path's two heaviest operations on a 2480 x 3508 text page (A4 at
// 300 dpi), in interleaved rounds beside a peer (ours / peer, below 1: ours is faster):
//
//  - scale-to-grey by 1/2, 1/3 and 1/4 (w_scaleToGrayArb, 4-bit output) beside Leptonica's
//    pixScaleToGray2, pixScaleToGray3 and pixScaleToGray4 (8-bit output) of the same page.
//    Like with like: Leptonica builds its tables and its output in every call, so ours does too
//    (area-map and column tables, output image, scaling, all released again); the label states
//    how far the two outputs agree (ours level v shown as 17 v; the windows differ: ours of
//    output pixel x covers source columns f x - f / 2 .. , Leptonica's f x .. f x + f - 1);
//  - MRC composition of a 64-row band (1-bit mask from the page, 8-bit foreground and
//    background of one and of three channels, output reused) beside a plain memcpy of the same
//    output bytes; the label gives both in pixels per second.
//
// Peak memory: each side's working set is printed beside the figures (ours: tables and output;
// Leptonica: its output), and the process's peak resident size at the end.

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/support/pair.h"
#include "bench/support/text_page.h"
#include "imagelib/pixr.h"

namespace {

constexpr int32_t kWidth = static_cast<int32_t>(kPageWidth);
constexpr int32_t kHeight = static_cast<int32_t>(kPageHeight);
constexpr int32_t kBandRows = 64;

// Swaps the bytes of every word: packed rows to library rows.
uint32_t swapWord(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

struct Fixture {
  IPWState* state = nullptr;
  pixr* page = nullptr;
  PIX* lept = nullptr;
  // Scale-to-grey: factor 2, 3, 4 at index 0, 1, 2.
  AreaMapTable* areaMap[3] = {};
  ScaleToGrayArbTable* columns[3] = {};
  pixr* grey[3] = {};
  // Composition.
  pixr* fg[2] = {};
  pixr* bg[2] = {};
  pixr* band[2] = {};
  std::vector<uint8_t> copyFrom, copyTo;

  Fixture() {
    w_createState(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, 0, nullptr, nullptr, &state);
    w_setMmxFlag(state, 0);  // as the reader sets up its states
    const std::vector<uint8_t> rows = renderPage();
    const size_t packed = (kPageWidth + 7) / 8;
    w_createPixr(state, kWidth, kHeight, 1, 300u << 16, 300u << 16, kPixrFrame, &page);
    lept = pixCreate(kWidth, kHeight, 1);
    const int32_t wpl = pixGetWpl(lept);
    std::vector<uint8_t> padded(4 * size_t(wpl), 0);
    for (int32_t y = 0; y < kHeight; ++y) {
      std::memcpy(padded.data(), rows.data() + size_t(y) * packed, packed);
      uint32_t* line = pixGetData(lept) + size_t(y) * wpl;
      uint8_t* ours = page->data + int64_t(32 + y) * page->bytesPerLine + 4;
      for (int32_t k = 0; k < wpl; ++k) {
        line[k] = swapWord(padded.data() + 4 * k);
        std::memcpy(ours + 4 * k, &line[k], 4);
      }
    }
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t f = i + 2, tw = kWidth / f, th = kHeight / f;
      w_makeAreaMapTable(state, tw, kWidth, th, kHeight, 4, 8, 3, &areaMap[i]);
      w_makeScaleToGrayArbTable(state, areaMap[i], 0, tw, tw, page, &columns[i]);
      w_createPixr(state, tw, th, 4, 150u << 16, 150u << 16, kPixrFrame, &grey[i]);
    }
    uint32_t seed = 7;
    for (int32_t k = 0; k < 2; ++k) {
      const int32_t channels = k == 0 ? 1 : 3;
      const uint32_t space = channels == 3 ? kPixrColorRgb : kPixrColorSingle;
      w_createMultiPixr(state, kWidth, kHeight, 8, 300u << 16, 300u << 16, kPixrFrame, channels,
                        space, nullptr, &fg[k]);
      w_createMultiPixr(state, kWidth, kHeight, 8, 300u << 16, 300u << 16, kPixrFrame, channels,
                        space, nullptr, &bg[k]);
      for (pixr* p : {fg[k], bg[k]}) {
        for (int32_t c = 0; c < channels; ++c) {
          pixr* ch = channels == 1 ? p : p->channels[c];
          for (int32_t y = 0; y < kHeight; ++y) {
            uint8_t* row = ch->data + int64_t(32 + y) * ch->bytesPerLine + 32;
            for (int32_t x = 0; x < kWidth; ++x) {
              seed = seed * 1664525u + 1013904223u;  // a cheap generator: the page is large
              row[x] = static_cast<uint8_t>(seed >> 24);
            }
          }
        }
      }
      w_grayBinarySelBand(state, bg[k], fg[k], page, 0, kBandRows, &band[k]);
    }
    copyFrom.resize(bandBytes(1));
    copyTo.resize(bandBytes(1));
  }
  ~Fixture() {
    for (int32_t i = 0; i < 3; ++i) {
      w_freeAreaMapTable(state, &areaMap[i]);
      w_freeScaleToGrayArbTable(state, &columns[i]);
      w_destroyPixr(state, &grey[i]);
    }
    for (int32_t k = 0; k < 2; ++k) {
      w_destroyPixr(state, &fg[k]);
      w_destroyPixr(state, &bg[k]);
      w_destroyPixr(state, &band[k]);
    }
    w_destroyPixr(state, &page);
    w_destroyState(&state);
    pixDestroy(&lept);
  }
  // The output bytes of one composed band: its image rows in every channel.
  size_t bandBytes(int32_t k) const {
    const pixr* ch = band[k]->channelCount == 1 ? band[k] : band[k]->channels[0];
    return size_t(band[k]->channelCount == 0 ? 1 : band[k]->channelCount) * kBandRows *
           size_t(ch->bytesPerLine);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Our reduction by f as Leptonica's is made: both tables, the output, the scaling, and all of
// it released; the output is handed to keep (when given) before it is destroyed.
uint32_t scaleToGreyOnce(Fixture& f, int32_t factor, const std::function<void(pixr*)>& keep = {}) {
  const int32_t tw = kWidth / factor, th = kHeight / factor;
  AreaMapTable* areaMap = nullptr;
  ScaleToGrayArbTable* columns = nullptr;
  pixr* grey = nullptr;
  uint32_t rc = w_makeAreaMapTable(f.state, tw, kWidth, th, kHeight, 4, 8, 3, &areaMap);
  if (rc == 0) rc = w_makeScaleToGrayArbTable(f.state, areaMap, 0, tw, tw, f.page, &columns);
  if (rc == 0) {
    rc = w_createPixrNoInit(f.state, tw, th, 4, (300u / factor) << 16, (300u / factor) << 16,
                            kPixrFrame, &grey);
  }
  if (rc == 0) rc = w_scaleToGrayArb(f.state, f.page, 0, areaMap, columns, grey);
  if (rc == 0 && keep) keep(grey);
  w_destroyPixr(f.state, &grey);
  w_freeScaleToGrayArbTable(f.state, &columns);
  w_freeAreaMapTable(f.state, &areaMap);
  return rc;
}

// Mean absolute difference of ours (17 v) and Leptonica's output, over 0 .. 255, and the share
// of pixels within one of our levels (17) of each other.
std::string agreement(Fixture& f, int32_t factor, PIX* (*peer)(PIX*)) {
  PIX* g = peer(f.lept);
  double sum = 0;
  int64_t near = 0, n = 0;
  scaleToGreyOnce(f, factor, [&](pixr* ours) {
    const int32_t w = std::min<int32_t>(ours->width, pixGetWidth(g));
    const int32_t h = std::min<int32_t>(ours->height, pixGetHeight(g));
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = ours->data + int64_t(32 + y) * ours->bytesPerLine + 16;
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t v = (row[(x / 2) ^ 3] >> ((x & 1) == 0 ? 4 : 0)) & 15u;
        l_uint32 p = 0;
        pixGetPixel(g, x, y, &p);
        const int d = std::abs(int(17 * v) - int(p));
        sum += d;
        near += d <= 17 ? 1 : 0;
        ++n;
      }
    }
  });
  pixDestroy(&g);
  char text[96];
  std::snprintf(text, sizeof text, "outputs: mean difference %.1f of 255, %.1f%% within one level",
                n > 0 ? sum / n : 0.0, n > 0 ? 100.0 * near / n : 0.0);
  return text;
}

// range(0): the reduction factor 2, 3 or 4.
void BM_ScaleToGrey(benchmark::State& st) {
  Fixture& f = fixture();
  const int32_t i = static_cast<int32_t>(st.range(0)) - 2;
  PIX* (*peer)(PIX*) = i == 0 ? pixScaleToGray2 : i == 1 ? pixScaleToGray3 : pixScaleToGray4;
  runPair(
      st, [&] { benchmark::DoNotOptimize(scaleToGreyOnce(f, i + 2)); },
      [&] {
        PIX* g = peer(f.lept);
        benchmark::DoNotOptimize(g);
        pixDestroy(&g);
      });
  const int32_t tw = kWidth / (i + 2), th = kHeight / (i + 2);
  const double ourKiB =
      (double(f.grey[i]->bytesPerLine) * (th + 64) + 4.0 * f.areaMap[i]->entries + 8.0 * tw) / 1024;
  const double peerKiB = double(tw) * th / 1024;
  st.SetLabel("1/" + std::to_string(i + 2) + " vs pixScaleToGray" + std::to_string(i + 2) +
              ", tables and output made in every call, memory ours " + std::to_string(int(ourKiB)) +
              " KiB, peer " + std::to_string(int(peerKiB)) + " KiB; " + agreement(f, i + 2, peer));
}
BENCHMARK(BM_ScaleToGrey)
    ->DenseRange(2, 4)
    ->Iterations(2 * kPairRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// range(0): 0 grey, 1 RGB foreground and background.
void BM_ComposeBand(benchmark::State& st) {
  Fixture& f = fixture();
  const int32_t k = static_cast<int32_t>(st.range(0));
  const size_t bytes = f.bandBytes(k);
  f.copyFrom.resize(bytes);
  f.copyTo.resize(bytes);
  const int32_t first = kHeight / 2;  // a band of text, composed again each round like the copy
  runPair(
      st,
      [&] {
        benchmark::DoNotOptimize(
            w_grayBinarySelBand(f.state, f.bg[k], f.fg[k], f.page, first, kBandRows, &f.band[k]));
      },
      [&] {
        std::memcpy(f.copyTo.data(), f.copyFrom.data(), bytes);
        benchmark::DoNotOptimize(f.copyTo.data());
        benchmark::ClobberMemory();
      });
  const double pixels = double(kWidth) * kBandRows;
  const double ours = st.counters["ours_ms"], peer = st.counters["peer_ms"];
  st.counters["ours_Mpx/s"] = ours > 0 ? pixels / ours / 1e3 : 0;
  st.counters["memcpy_Mpx/s"] = peer > 0 ? pixels / peer / 1e3 : 0;
  st.SetLabel(std::string(k == 0 ? "grey" : "RGB") + " band of 64 rows vs memcpy of " +
              std::to_string(bytes / 1024) + " KiB");
}
BENCHMARK(BM_ComposeBand)
    ->DenseRange(0, 1)
    ->Iterations(10 * kPairRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Fixture& f = fixture();
  std::printf("page %d x %d; ours/peer = our time / the peer's\n", kWidth, kHeight);
  (void)f;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident size %ld MiB\n", usage.ru_maxrss / 1024);
  return 0;
}
