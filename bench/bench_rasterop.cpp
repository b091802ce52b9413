// bench_rasterop.cpp: the raster operation on a bilevel A4 page at 300 dpi (2480 x 3508), beside
// Leptonica's pixRasterop doing the same work, with the ratio of the two times printed at the
// end (ours / theirs: below 1 is faster).
//
// Rows: aligned copy, clear, shifted copy, OR and XOR (aligned and shifted), and as a floor the
// same rows copied or filled with one memcpy or memset per row.

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>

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

void ours(benchmark::State& s, const Work& w) {
  Pages& p = pages();
  for (auto _ : s) {
    w_rasterop(p.state, w.sx, 0, w.source ? p.src : nullptr, w.fn << 1, w.dx, 0, kWidth - 16,
               kHeight, p.dst);
    benchmark::ClobberMemory();
  }
  s.SetBytesProcessed(int64_t(s.iterations()) * kHeight * kWidth / 8);
}

void theirs(benchmark::State& s, const Work& w) {
  Pages& p = pages();
  for (auto _ : s) {
    pixRasterop(p.ldst, w.dx, 0, kWidth - 16, kHeight, int32_t(w.fn), w.source ? p.lsrc : nullptr,
                w.sx, 0);
    benchmark::ClobberMemory();
  }
  s.SetBytesProcessed(int64_t(s.iterations()) * kHeight * kWidth / 8);
}

// The floor: the same rows moved or filled by plain block copies and fills, one per row.
void blockRows(benchmark::State& s, bool copy) {
  Pages& p = pages();
  // Taken from the record, so that the compiler calls the library instead of inlining a fixed
  // length block instruction.
  const size_t bytes = static_cast<size_t>(p.dst->width - 16) / 8;
  for (auto _ : s) {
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
  s.SetBytesProcessed(int64_t(s.iterations()) * kHeight * kWidth / 8);
}

// Collects each run's time per iteration so that the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  for (const Work& w : kWork) {
    benchmark::RegisterBenchmark((std::string("ours/") + w.name).c_str(), ours, w)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("leptonica/") + w.name).c_str(), theirs, w)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("floor/memcpy_rows", blockRows, true)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("floor/memset_rows", blockRows, false)
      ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-16s %12s %12s %8s\n", "work", "ours us", "leptonica us", "ratio");
  for (const Work& w : kWork) {
    const auto a = reporter.times.find(std::string("ours/") + w.name);
    const auto b = reporter.times.find(std::string("leptonica/") + w.name);
    if (a == reporter.times.end() || b == reporter.times.end()) continue;
    std::printf("%-16s %12.1f %12.1f %8.2f\n", w.name, a->second, b->second, a->second / b->second);
  }
  const auto copyFloor = reporter.times.find("floor/memcpy_rows");
  const auto fillFloor = reporter.times.find("floor/memset_rows");
  const auto copy = reporter.times.find("ours/copy_aligned");
  const auto clear = reporter.times.find("ours/clear");
  if (copyFloor != reporter.times.end() && copy != reporter.times.end()) {
    std::printf("aligned copy / memcpy of the rows: %.2f\n", copy->second / copyFloor->second);
  }
  if (fillFloor != reporter.times.end() && clear != reporter.times.end()) {
    std::printf("clear / memset of the rows: %.2f\n", clear->second / fillFloor->second);
  }
  benchmark::Shutdown();
  return 0;
}
