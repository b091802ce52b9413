// bench_rasterop.cpp: the raster operation on a bilevel A4 page at 300 dpi (2480 x 3508), beside
// Leptonica's pixRasterop doing the same work, in interleaved rounds (ours / Leptonica); the
// two results are compared after every pair's rounds.
//
// Rows: aligned copy, clear, shifted copy, OR and XOR (aligned and shifted), and as a floor the
// same rows copied or filled with one memcpy or memset per row (ours / the floor).

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "bench/support/pair.h"
#include "imagelib/pixr.h"

namespace {

constexpr int32_t kWidth = 2480;
constexpr int32_t kHeight = 3508;

struct Work {
  const char* name;
  uint32_t fn;  // the truth table: our op is fn << 1, Leptonica's op is fn
  bool source;
  int32_t sx, dx;
};

const Work kWork[] = {
    {"copy_aligned", 12, true, 0, 0}, {"clear", 0, false, 0, 0},
    {"copy_shifted", 12, true, 0, 5}, {"or_aligned", 14, true, 0, 0},
    {"xor_aligned", 6, true, 0, 0},   {"or_shifted", 14, true, 3, 0},
    {"xor_shifted", 6, true, 0, 13},
};

struct Pages {
  IPWState* state = nullptr;
  pixr* src = nullptr;
  pixr* dst = nullptr;
  PIX* lsrc = nullptr;
  PIX* ldst = nullptr;

  Pages() {
    w_createState(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, 200, nullptr, nullptr, &state);
    w_setMmxFlag(state, 0);  // the reader's layout
    w_createPixr(state, kWidth, kHeight, 1, 300u << 16, 300u << 16, 32, &src);
    w_createPixr(state, kWidth, kHeight, 1, 300u << 16, 300u << 16, 32, &dst);
    lsrc = pixCreate(kWidth, kHeight, 1);
    ldst = pixCreate(kWidth, kHeight, 1);
    std::mt19937 rng(7);
    const int32_t words = pixGetWpl(lsrc);
    for (int32_t y = 0; y < kHeight; ++y) {
      uint32_t* ours = reinterpret_cast<uint32_t*>(src->data + (y + 32) * src->bytesPerLine) + 1;
      uint32_t* theirs = pixGetData(lsrc) + y * words;
      for (int32_t i = 0; i < words; ++i) ours[i] = theirs[i] = rng();
    }
  }
  ~Pages() {
    w_destroyPixr(state, &src);
    w_destroyPixr(state, &dst);
    pixDestroy(&lsrc);
    pixDestroy(&ldst);
    w_destroyState(&state);
  }
};

Pages& pages() {
  static Pages p;
  return p;
}

void runOurs(Pages& p, const Work& w) {
  w_rasterop(p.state, w.sx, 0, w.source ? p.src : nullptr, w.fn << 1, w.dx, 0, kWidth - 16, kHeight,
             p.dst);
  benchmark::ClobberMemory();
}

void runLeptonica(Pages& p, const Work& w) {
  pixRasterop(p.ldst, w.dx, 0, kWidth - 16, kHeight, int32_t(w.fn), w.source ? p.lsrc : nullptr,
              w.sx, 0);
  benchmark::ClobberMemory();
}

// Both destinations start equal and take the same operations, so they stay equal.
bool sameResult(Pages& p) {
  const int32_t words = pixGetWpl(p.ldst);
  for (int32_t y = 0; y < kHeight; ++y) {
    const uint32_t* ours =
        reinterpret_cast<const uint32_t*>(p.dst->data + (y + 32) * p.dst->bytesPerLine) + 1;
    if (memcmp(ours, pixGetData(p.ldst) + y * words, 4 * size_t(words)) != 0) return false;
  }
  return true;
}

void pair(benchmark::State& s, const Work& w) {
  Pages& p = pages();
  runPair(
      s, [&] { runOurs(p, w); }, [&] { runLeptonica(p, w); });
  if (!sameResult(p)) s.SkipWithError("the results differ");
  s.SetBytesProcessed(int64_t(s.iterations()) * kHeight * kWidth / 8);
}

// The floor: the same rows moved or filled by plain block copies and fills, one per row.
void blockRows(Pages& p, bool copy) {
  // Taken from the record, so that the compiler calls the library instead of inlining a fixed
  // length block instruction.
  const size_t bytes = static_cast<size_t>(p.dst->width - 16) / 8;
  {
    for (int32_t y = 0; y < kHeight; ++y) {
      uint8_t* d = p.dst->data + (y + 32) * p.dst->bytesPerLine + 4;
      if (copy) {
        memcpy(d, p.src->data + (y + 32) * p.src->bytesPerLine + 4, bytes);
      } else {
        memset(d, 0, bytes);
      }
    }
    benchmark::ClobberMemory();
  }
}

// Ours beside the floor: the aligned copy beside memcpy, the clear beside memset.
void floorPair(benchmark::State& s, bool copy) {
  Pages& p = pages();
  const Work& w = copy ? kWork[0] : kWork[1];
  runPair(
      s, [&] { runOurs(p, w); }, [&] { blockRows(p, copy); });
  s.SetBytesProcessed(int64_t(s.iterations()) * kHeight * kWidth / 8);
}

}  // namespace

int main(int argc, char** argv) {
  for (const Work& w : kWork) {
    benchmark::RegisterBenchmark((std::string("leptonica/") + w.name).c_str(), pair, w)
        ->Iterations(10 * kPairRounds)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
  for (bool copy : {true, false}) {
    benchmark::RegisterBenchmark(copy ? "floor/memcpy_rows" : "floor/memset_rows", floorPair, copy)
        ->Iterations(10 * kPairRounds)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  std::printf("ours/peer = our time / Leptonica's pixRasterop (floor: / plain memcpy or memset)\n");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
