// bench_own_codecs: the system's own bilevel codecs on a 2480 x 3508 page of text (A4 at 300
// dpi) beside our T.6 decoder on the same page, in interleaved rounds (ours / T.6):
//
//   BM_TokenPage  the page cut into symbols (its connected black areas, identical ones shared),
//                 one dictionary block of MMR-coded collective bitmaps and one strip placing
//                 them; a round decodes the dictionary into a new record and the strip into a
//                 cleared page, beside the T.6 strip of the same page.
//   BM_LdPage     the page as LD cells (each 8 x 8 block the nearest fill pattern), one strip,
//                 beside the T.6 strip of the pixels those cells draw.
//
// Every decoder must give its page before anything is timed.  The working memory of each side
// (decoder state, record, output buffer) is printed with the figures.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/support/pair.h"
#include "bench/support/text_page.h"
#include "codecs/ccitt/ccitt.h"
#include "codecs/ld/ld.h"
#include "codecs/token/token.h"
#include "faxenc.h"
#include "imagelib/ipwstate.h"
#include "ldenc.h"
#include "tokenenc.h"

namespace {

constexpr uint32_t kWidth = kPageWidth;
constexpr uint32_t kHeight = kPageHeight;
constexpr uint32_t kStride = (kWidth + 64 + 31) / 32 * 4;

uint64_t gRecordBytes = 0, gRecordPeak = 0;

void* recordAlloc(void*, IPWState*, uint32_t size, uint32_t) {
  gRecordBytes += size;
  if (gRecordBytes > gRecordPeak) gRecordPeak = gRecordBytes;
  return malloc(size);
}
void recordFree(void*, IPWState*, void* block, uint32_t size) {
  gRecordBytes -= size;
  free(block);
}

// A framed 1-bit page and the T.6 decoder beside it.
struct Page {
  std::vector<uint32_t> words = std::vector<uint32_t>(size_t{kStride / 4} * (kHeight + 64), 0);
  uint8_t* base() { return reinterpret_cast<uint8_t*>(words.data()); }
  bool same(const faxenc::Bitmap& want) const {
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        const uint32_t w = words[size_t{y + 32} * (kStride / 4) + 1 + x / 32];
        if (((w >> (31 - x % 32)) & 1) !=
            want.at(static_cast<int32_t>(x), static_cast<int32_t>(y))) {
          return false;
        }
      }
    }
    return true;
  }
};

struct T6 {
  std::vector<uint8_t> strip, state;
  Page page;
  explicit T6(const faxenc::Bitmap& b) : strip(faxenc::encodeT6(b)) {
    uint32_t size = 0;
    i_getCCITTDecStateSize(nullptr, kWidth + 64, &size);
    state.resize(size);
    i_initCCITTDecState(nullptr, reinterpret_cast<CCITTDecodeState*>(state.data()), kWidth + 64, 1,
                        2, static_cast<int32_t>(size));
  }
  uint32_t decode() {
    uint32_t done = 0, used = 0, percent = 0, consumed = 0;
    return i_decodeMMRStrip(nullptr, reinterpret_cast<CCITTDecodeState*>(state.data()), page.base(),
                            32, kHeight, kStride, 0, strip.data(),
                            static_cast<uint32_t>(strip.size()), 0, 0, 1, &done, &used, &percent,
                            &consumed) |
           (done ^ 1u);
  }
};

faxenc::Bitmap textPage() {
  const std::vector<uint8_t> rows = renderPage();
  faxenc::Bitmap b(kWidth, kHeight);
  const uint32_t bpr = (kWidth + 7) / 8;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      b.at(static_cast<int32_t>(x), static_cast<int32_t>(y)) =
          (rows[size_t{y} * bpr + x / 8] >> (7 - x % 8)) & 1;
    }
  }
  return b;
}

struct TokenFixture {
  faxenc::Bitmap pixels = textPage();
  std::vector<uint8_t> dictionary, strip;
  size_t symbols = 0, instances = 0;
  IPWState* state = nullptr;
  Page page;
  T6 t6{pixels};
  TokenFixture() {
    std::vector<tokenenc::Placement> places;
    std::vector<tokenenc::Dictionary> dicts = {tokenenc::symbolsFromPage(pixels, &places)};
    dicts[0].mmr = true;
    symbols = dicts[0].symbols.size();
    instances = places.size();
    dictionary = tokenenc::encodeDictionary(dicts[0]);
    tokenenc::StripOptions o;
    o.stripSize = 4;
    strip = tokenenc::encodeStrip(dicts, places, kWidth, kHeight, o);
    w_createState(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, 0, nullptr, nullptr, &state);
  }
  uint32_t decode() {
    TCCompressionInfo* info = nullptr;
    uint32_t rc = i_createTCCompressionInfo(state, &info, recordAlloc, recordFree, nullptr);
    if (rc != 0) return rc;
    rc = i_decodeTokenDictionary(state, info, dictionary.data(),
                                 static_cast<uint32_t>(dictionary.size()), 0, 1);
    std::memset(page.base(), 0, page.words.size() * 4);
    if (rc == 0) {
      rc = i_decodeTokenStrip(state, info, strip.data(), static_cast<uint32_t>(strip.size()),
                              page.base(), kWidth + 64, kHeight + 64, kStride);
    }
    i_destroyTCCompressionInfo(state, info);
    return rc;
  }
};

struct LdFixture {
  ldenc::CellImage cells = ldenc::cellsFromPixels(textPage());
  faxenc::Bitmap pixels = ldenc::render(cells, kHeight);
  std::vector<uint8_t> strip = ldenc::encodeStrip(cells, 0, kHeight);
  std::vector<uint8_t> state;
  Page page;
  T6 t6{pixels};
  LdFixture() {
    uint32_t size = 0;
    i_getLDStateSize(nullptr, kWidth + 64, &size);
    state.resize(size);
    i_initLDState(nullptr, reinterpret_cast<LDDecodeState*>(state.data()), kWidth + 64, size);
  }
  uint32_t decode() {
    uint32_t done = 0, used = 0, percent = 0, consumed = 0;
    return i_decodeLDStrip(nullptr, reinterpret_cast<LDDecodeState*>(state.data()), page.base(), 32,
                           kHeight, kStride, strip.data(), static_cast<uint32_t>(strip.size()), 0,
                           0, 1, &done, &used, &percent, &consumed) |
           (done ^ 1u);
  }
};

TokenFixture& tokens() {
  static TokenFixture f;
  return f;
}
LdFixture& ld() {
  static LdFixture f;
  return f;
}

void BM_TokenPage(benchmark::State& st) {
  TokenFixture& f = tokens();
  runPair(
      st, [&] { benchmark::DoNotOptimize(f.decode()); },
      [&] { benchmark::DoNotOptimize(f.t6.decode()); });
}
BENCHMARK(BM_TokenPage)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LdPage(benchmark::State& st) {
  LdFixture& f = ld();
  runPair(
      st, [&] { benchmark::DoNotOptimize(f.decode()); },
      [&] { benchmark::DoNotOptimize(f.t6.decode()); });
}
BENCHMARK(BM_LdPage)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TokenFixture& t = tokens();
  LdFixture& l = ld();
  if (t.decode() != 0 || !t.page.same(t.pixels) || t.t6.decode() != 0 ||
      !t.t6.page.same(t.pixels) || l.decode() != 0 || !l.page.same(l.pixels) ||
      l.t6.decode() != 0 || !l.t6.page.same(l.pixels)) {
    std::fprintf(stderr, "a decoder does not give its page\n");
    return 1;
  }
  const size_t pageBytes = t.page.words.size() * 4;
  std::printf("page %u x %u; ours/peer = our time / our T.6 decoder's on the same page\n", kWidth,
              kHeight);
  std::printf(
      "token: %zu symbols, %zu instances, dictionary %zu + strip %zu bytes; T.6 %zu bytes\n",
      t.symbols, t.instances, t.dictionary.size(), t.strip.size(), t.t6.strip.size());
  std::printf("LD: strip %zu bytes; T.6 of its pixels %zu bytes\n", l.strip.size(),
              l.t6.strip.size());
  std::printf(
      "working memory: page %zu bytes each; token record peak %llu bytes; LD state %zu; "
      "T.6 state %zu\n",
      pageBytes, static_cast<unsigned long long>(gRecordPeak), l.state.size(), t.t6.state.size());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
