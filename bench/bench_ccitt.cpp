// bench_ccitt: T.6 strip decoding of a 2480 x 3508 page of text (A4 at 300 dpi) beside
// libtiff's TIFFReadEncodedStrip on the same strip, and their ratio: from the two benchmarks,
// and from decoding the page with both in turn (best of 50 each), which a changing load on
// the machine does not tilt.
//
// The page is rendered here: lines of words of glyphs built from stems, bars, bowls and
// diagonals, so the coded rows hold what text gives (vertical modes along stems, horizontal
// modes where strokes start, long white runs in margins and between lines).  libtiff writes it
// as one Group 4 strip; both decoders read that strip from memory.

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codecs/ccitt/ccitt.h"

namespace {

constexpr uint32_t kWidth = 2480;
constexpr uint32_t kHeight = 3508;

struct MemFile {
  std::vector<uint8_t> data;
  uint64_t pos = 0;
};

tmsize_t memRead(thandle_t h, void* buf, tmsize_t size) {
  auto* f = static_cast<MemFile*>(h);
  const uint64_t left = f->pos < f->data.size() ? f->data.size() - f->pos : 0;
  const uint64_t n = left < static_cast<uint64_t>(size) ? left : static_cast<uint64_t>(size);
  if (n > 0) std::memcpy(buf, f->data.data() + f->pos, n);
  f->pos += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t memWrite(thandle_t h, void* buf, tmsize_t size) {
  auto* f = static_cast<MemFile*>(h);
  if (f->pos + size > f->data.size()) f->data.resize(f->pos + size);
  std::memcpy(f->data.data() + f->pos, buf, static_cast<size_t>(size));
  f->pos += size;
  return size;
}
toff_t memSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemFile*>(h);
  f->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? f->pos + off : f->data.size() + off;
  return f->pos;
}
int memClose(thandle_t) {
  return 0;
}
toff_t memSize(thandle_t h) {
  return static_cast<MemFile*>(h)->data.size();
}
int memMap(thandle_t h, void** base, toff_t* size) {
  auto* f = static_cast<MemFile*>(h);
  *base = f->data.data();
  *size = f->data.size();
  return 1;
}
void memUnmap(thandle_t, void*, toff_t) {}

TIFF* openMem(MemFile* f, const char* mode) {
  TIFFSetWarningHandler(nullptr);
  return TIFFClientOpen("page", mode, f, memRead, memWrite, memSeek, memClose, memSize, memMap,
                        memUnmap);
}

// A page of text: packed rows, most significant bit first, 1 black.
std::vector<uint8_t> renderPage() {
  const uint32_t bpr = (kWidth + 7) / 8;
  std::vector<uint8_t> page(static_cast<size_t>(bpr) * kHeight, 0);
  auto set = [&](int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= static_cast<int32_t>(kWidth) || y >= static_cast<int32_t>(kHeight))
      return;
    page[static_cast<size_t>(y) * bpr + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
  };
  std::mt19937 rng(20240601);
  // 40 glyph shapes: a 24 x 44 cell, x-height rows 14 to 36, ascenders from 0, descenders to 44.
  constexpr int32_t kCellW = 24, kCellH = 44, kTop = 14, kBase = 36;
  std::vector<std::vector<uint8_t>> glyphs;
  for (int g = 0; g < 40; ++g) {
    std::vector<uint8_t> cell(kCellW * kCellH, 0);
    const uint32_t parts = rng() | 1u;
    const int32_t gw = 14 + static_cast<int32_t>(rng() % 8);
    const double t = 3.5;
    const bool ascender = rng() % 3 == 0, descender = rng() % 5 == 0;
    for (int32_t y = 0; y < kCellH; ++y) {
      for (int32_t x = 0; x < gw; ++x) {
        const bool inX = y >= kTop && y < kBase;
        bool on = false;
        if ((parts & 1) && x < t && (inX || (ascender && y < kBase))) on = true;
        if ((parts & 2) && x >= gw - t && (inX || (descender && y >= kTop))) on = true;
        if ((parts & 4) && y >= kTop && y < kTop + t) on = true;
        if ((parts & 8) && y >= (kTop + kBase) / 2 - 1 && y < (kTop + kBase) / 2 + 2) on = true;
        if ((parts & 16) && y >= kBase - t && y < kBase) on = true;
        if (parts & 32) {  // a bowl
          const double cx = gw / 2.0, cy = (kTop + kBase) / 2.0;
          const double r = std::hypot((x - cx) / (gw / 2.0), (y - cy) / ((kBase - kTop) / 2.0));
          if (std::fabs(r - 0.85) < 0.22) on = true;
        }
        if ((parts & 64) && inX) {  // a diagonal
          const double d = std::fabs((x - 0.5) * (kBase - kTop) - (y - kTop) * gw) /
                           std::hypot(gw, kBase - kTop);
          if (d < t / 2) on = true;
        }
        cell[y * kCellW + x] = on;
      }
    }
    glyphs.push_back(cell);
  }
  // 62 lines of words between margins of 150 pixels.
  for (int32_t line = 0; line < 62; ++line) {
    const int32_t y0 = 150 + line * 52;
    if (y0 + kCellH > static_cast<int32_t>(kHeight) - 150) break;
    int32_t x = 150;
    const int32_t right = static_cast<int32_t>(kWidth) - 150 - (line % 7 == 6 ? 900 : 0);
    while (x < right - kCellW) {
      const int32_t letters = 2 + static_cast<int32_t>(rng() % 9);
      for (int32_t i = 0; i < letters && x < right - kCellW; ++i) {
        const auto& cell = glyphs[rng() % glyphs.size()];
        for (int32_t gy = 0; gy < kCellH; ++gy) {
          for (int32_t gx = 0; gx < kCellW; ++gx) {
            if (cell[gy * kCellW + gx]) set(x + gx, y0 + gy);
          }
        }
        x += 20 + static_cast<int32_t>(rng() % 6);
      }
      x += 22;
    }
  }
  return page;
}

struct Fixture {
  MemFile file;
  TIFF* tif = nullptr;
  std::vector<uint8_t> strip;
  std::vector<uint8_t> libtiffOut;
  std::vector<uint8_t> state;
  std::vector<uint32_t> framed;  // (width + 64) / 32 words a row, height + 64 rows
  uint32_t stride = 0;

  Fixture() {
    const std::vector<uint8_t> page = renderPage();
    TIFF* w = openMem(&file, "w");
    TIFFSetField(w, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(w, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(w, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(w, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(w, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(w, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(w, TIFFTAG_ROWSPERSTRIP, kHeight);
    const uint32_t bpr = (kWidth + 7) / 8;
    std::vector<uint8_t> row(bpr);
    for (uint32_t y = 0; y < kHeight; ++y) {
      std::memcpy(row.data(), page.data() + static_cast<size_t>(y) * bpr, bpr);
      TIFFWriteScanline(w, row.data(), y, 0);
    }
    TIFFClose(w);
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

void BM_CcittT6Page(benchmark::State& st) {
  Fixture& f = fixture();
  for (auto _ : st) benchmark::DoNotOptimize(f.decodeOurs());
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * f.strip.size());
}
BENCHMARK(BM_CcittT6Page)->Unit(benchmark::kMillisecond);

void BM_LibtiffT6Page(benchmark::State& st) {
  Fixture& f = fixture();
  for (auto _ : st) benchmark::DoNotOptimize(f.decodeLibtiff());
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * f.strip.size());
}
BENCHMARK(BM_LibtiffT6Page)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the ratio: the median when repetitions are
// asked for, else the single run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string& name = r.run_name.function_name;
      if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !median.count(name)) {
        single[name] = r.real_accumulated_time / r.iterations;
      } else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        median[name] = r.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double time(const std::string& name) const {
    auto m = median.find(name);
    if (m != median.end()) return m->second;
    auto s = single.find(name);
    return s != single.end() ? s->second : 0;
  }

 private:
  std::map<std::string, double> single;
  std::map<std::string, double> median;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Fixture& f = fixture();
  if (!f.same()) {
    std::fprintf(stderr, "the decoders disagree on the page\n");
    return 1;
  }
  std::printf("page %u x %u, G4 strip of %zu bytes\n", kWidth, kHeight, f.strip.size());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.time("BM_CcittT6Page");
  const double theirs = reporter.time("BM_LibtiffT6Page");
  if (ours > 0 && theirs > 0) {
    std::printf("ratio of the benchmarks above: libtiff time / our time = %.2f\n", theirs / ours);
  }
  // The two benchmarks run one after the other, so a change of load on the machine between
  // them moves their ratio; decoding the page with both in turn, best of 50 each, does not.
  double bestOurs = 1e30, bestTheirs = 1e30;
  for (int round = 0; round < 50; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(f.decodeOurs());
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(f.decodeLibtiff());
    const auto t2 = std::chrono::steady_clock::now();
    bestOurs = std::min(bestOurs, std::chrono::duration<double, std::milli>(t1 - t0).count());
    bestTheirs = std::min(bestTheirs, std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  std::printf("alternating, best of 50: ours %.3f ms, libtiff %.3f ms, ratio %.2f\n", bestOurs,
              bestTheirs, bestTheirs / bestOurs);
  benchmark::Shutdown();
  return 0;
}
