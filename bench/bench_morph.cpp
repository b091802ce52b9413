// bench_morph: dilation and erosion of a 2480 x 3508 page (A4 at 300 dpi) by the 3 x 3 brick
// (predefined element 41) beside Leptonica's fastest routines for the same element: the brick
// routines (pixDilateBrick, pixErodeBrick, separable) and the DWA brick routines
// (pixDilateBrickDwa, pixErodeBrickDwa), in interleaved rounds (ours / Leptonica).
//
// The page holds lines of text-like marks: letter cells of stems, bars and dots between wide
// margins.  Both sides reuse their output image, so the figures are of the operation alone;
// every peer's result is checked equal to ours before anything is timed.

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "bench/support/pair.h"
#include "imagelib/pixr.h"
#include "imagelib/strel.h"
#include "imagelib/wordio.h"

namespace {

constexpr int32_t kWidth = 2480;
constexpr int32_t kHeight = 3508;

// A page of text-like marks as a Leptonica image.
PIX* renderPage() {
  PIX* page = pixCreate(kWidth, kHeight, 1);
  std::mt19937 rng(4242);
  for (int32_t y0 = 200; y0 + 40 < kHeight - 200; y0 += 50) {
    for (int32_t x0 = 180; x0 + 24 < kWidth - 180; x0 += 26) {
      if (rng() % 7 == 0) continue;  // a space between words
      const uint32_t parts = rng();
      const int32_t w = 12 + static_cast<int32_t>(rng() % 10);
      if (parts & 1) pixRasterop(page, x0, y0 + 8, 3, 24, PIX_SET, nullptr, 0, 0);
      if (parts & 2) pixRasterop(page, x0 + w - 3, y0 + 12, 3, 20, PIX_SET, nullptr, 0, 0);
      if (parts & 4) pixRasterop(page, x0, y0 + 12, w, 3, PIX_SET, nullptr, 0, 0);
      if (parts & 8) pixRasterop(page, x0, y0 + 29, w, 3, PIX_SET, nullptr, 0, 0);
      if (parts & 16) pixRasterop(page, x0 + w / 2, y0, 3, 40, PIX_SET, nullptr, 0, 0);
      if (parts & 32) pixRasterop(page, x0 + w / 2 - 1, y0 + 2, 4, 4, PIX_SET, nullptr, 0, 0);
    }
  }
  return page;
}

struct Fixture {
  IPWState* state = nullptr;
  Strel* brick = nullptr;
  pixr* src = nullptr;
  pixr* out = nullptr;
  PIX* page = nullptr;
  PIX* lepOut = nullptr;
  SEL* sel = nullptr;

  Fixture() {
    w_createState(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, 0, nullptr, nullptr, &state);
    w_makeStdStrels(state);
    w_getStrel(state, 41, &brick);
    page = renderPage();
    w_createPixr(state, kWidth, kHeight, 1, 300u << 16, 300u << 16, kPixrFrame, &src);
    const int32_t wpl = pixGetWpl(page);
    for (int32_t y = 0; y < kHeight; ++y) {
      memcpy(src->data + int64_t(32 + y) * src->bytesPerLine + 4, pixGetData(page) + y * wpl,
             4 * size_t(wpl));
    }
    sel = selCreateBrick(3, 3, 1, 1, SEL_HIT);
    lepOut = pixCreateTemplate(page);
    resetMorphBoundaryCondition(ASYMMETRIC_MORPH_BC);
  }
  ~Fixture() {
    w_destroyPixr(state, &out);
    w_destroyPixr(state, &src);
    w_destroyState(&state);
    pixDestroy(&page);
    pixDestroy(&lepOut);
    selDestroy(&sel);
  }

  uint32_t ours(bool erode) {
    return erode ? w_erodeBinary(state, src, brick, &out) : w_dilateBinary(state, src, brick, &out);
  }
  // Leptonica's brick routine (dwa false) or DWA brick routine (dwa true).
  PIX* leptonica(bool erode, bool dwa) {
    if (dwa)
      return erode ? pixErodeBrickDwa(lepOut, page, 3, 3) : pixDilateBrickDwa(lepOut, page, 3, 3);
    return erode ? pixErodeBrick(lepOut, page, 3, 3) : pixDilateBrick(lepOut, page, 3, 3);
  }
  bool same(bool erode, bool dwa) {
    if (ours(erode) != 0 || leptonica(erode, dwa) == nullptr) return false;
    const int32_t wpl = pixGetWpl(lepOut);
    const uint32_t last = kWidth % 32 == 0 ? ~0u : ~0u << (32 - kWidth % 32);
    for (int32_t y = 0; y < kHeight; ++y) {
      const uint8_t* row = out->data + int64_t(32 + y) * out->bytesPerLine + 4;
      for (int32_t k = 0; k < wpl; ++k) {
        const uint32_t a = load32(row + 4 * k);
        const uint32_t mask = k == wpl - 1 ? last : ~0u;
        if (((a ^ pixGetData(lepOut)[y * wpl + k]) & mask) != 0) return false;
      }
    }
    return true;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// range(0): 0 dilation, 1 erosion; range(1): 0 Leptonica's brick routine, 1 its DWA routine.
void BM_Brick3x3(benchmark::State& st) {
  Fixture& f = fixture();
  const bool erode = st.range(0) != 0, dwa = st.range(1) != 0;
  runPair(
      st, [&] { benchmark::DoNotOptimize(f.ours(erode)); },
      [&] { benchmark::DoNotOptimize(f.leptonica(erode, dwa)); });
  st.SetLabel(std::string(erode ? "erode" : "dilate") + (dwa ? " vs pixBrickDwa" : " vs pixBrick"));
}
BENCHMARK(BM_Brick3x3)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(4 * kPairRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Fixture& f = fixture();
  for (bool erode : {false, true}) {
    for (bool dwa : {false, true}) {
      if (!f.same(erode, dwa)) {
        std::fprintf(stderr, "the two libraries disagree on the page\n");
        return 1;
      }
    }
  }
  std::printf("page %d x %d, 3 x 3 brick; ours/peer = our time / Leptonica's\n", kWidth, kHeight);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
