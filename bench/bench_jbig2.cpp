// bench_jbig2: a 2480 x 3508 page of text decoded by the library beside jbig2dec's decode of
// the same embedded stream, in interleaved rounds (ours / jbig2dec), with the peak memory each
// side holds while it decodes.  range(0) picks the stream: 0 about 20,000 symbol instances of one
// Huffman symbol dictionary on the standard tables, its collective bitmaps uncompressed; 1 the
// same with MMR-coded collective bitmaps; 2 the whole page as one MMR-coded generic region (the
// MMR decoder's own figure).
//
// Both decoders must give the same page, and it must be the page the stream describes, before
// anything is timed.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

extern "C" {
#include <jbig2.h>
}

#include "bench/support/pair.h"
#include "bench/support/text_page.h"
#include "jb2enc.h"
#include "jbig2/jb2.h"

namespace {

// Bytes held by each side's allocations, and the most they ever held.
struct Usage {
  size_t now = 0;
  size_t peak = 0;
  void add(size_t n) {
    now += n;
    if (now > peak) peak = now;
  }
};
Usage gOurs, gPeer;

// Every counted block carries its size in front.
constexpr size_t kHead = 16;
void* countedAlloc(Usage& u, size_t n) {
  auto* p = static_cast<uint8_t*>(malloc(n + kHead));
  if (p == nullptr) return nullptr;
  std::memcpy(p, &n, sizeof n);
  u.add(n);
  return p + kHead;
}
void countedFree(Usage& u, void* block) {
  if (block == nullptr) return;
  auto* p = static_cast<uint8_t*>(block) - kHead;
  size_t n = 0;
  std::memcpy(&n, p, sizeof n);
  u.now -= n;
  free(p);
}
void* countedRealloc(Usage& u, void* block, size_t n) {
  if (block == nullptr) return countedAlloc(u, n);
  auto* p = static_cast<uint8_t*>(block) - kHead;
  size_t old = 0;
  std::memcpy(&old, p, sizeof old);
  auto* q = static_cast<uint8_t*>(realloc(p, n + kHead));
  if (q == nullptr) return nullptr;
  std::memcpy(q, &n, sizeof n);
  u.now -= old;
  u.add(n);
  return q + kHead;
}

const VekMemFuncs kOursCounted = {[](uint32_t n) { return countedAlloc(gOurs, n); },
                                  [](void* p) { countedFree(gOurs, p); },
                                  [](uint32_t c, uint32_t n) {
                                    void* p = countedAlloc(gOurs, uint64_t{c} * n);
                                    if (p != nullptr) std::memset(p, 0, uint64_t{c} * n);
                                    return p;
                                  },
                                  [](void* p, uint32_t n) { return countedRealloc(gOurs, p, n); }};

Jbig2Allocator gPeerAllocator = {
    [](Jbig2Allocator*, size_t n) { return countedAlloc(gPeer, n); },
    [](Jbig2Allocator*, void* p) { countedFree(gPeer, p); },
    [](Jbig2Allocator*, void* p, size_t n) { return countedRealloc(gPeer, p, n); }};

constexpr int kStreams = 3;

struct Fixture {
  jb2enc::TextPage page;
  std::vector<uint8_t> streams[kStreams];
  std::vector<uint8_t> stream;  // the one being timed

  Fixture() {
    for (int k = 0; k < 2; ++k) {
      jb2enc::TextPageOptions o;
      o.width = static_cast<int32_t>(kPageWidth);
      o.height = static_cast<int32_t>(kPageHeight);
      o.symbols = 120;
      o.instances = 20000;
      o.mmr = k == 1;
      page = jb2enc::textPage(o);
      streams[k] = page.dictionary;
      streams[k].insert(streams[k].end(), page.page.begin(), page.page.end());
    }
    jb2enc::PageInfo info;
    info.width = kPageWidth;
    info.height = kPageHeight;
    jb2enc::Bytes& generic = streams[2];
    jb2enc::putSegment(generic, jb2enc::header(0, kJb2PageInformation), jb2enc::pageInfoData(info));
    jb2enc::putSegment(generic, jb2enc::header(1, kJb2ImmediateGenericRegion),
                       jb2enc::genericMmrData(page.expected, {kPageWidth, kPageHeight, 0, 0, 0}));
    jb2enc::putSegment(generic, jb2enc::header(2, kJb2EndOfPage), {});
    stream = streams[0];
  }

  // Our decode; the page is handed to check (when given) before it is freed.
  int32_t decodeOurs(bool counted, const std::function<bool(const VekImage*)>& check = {}) {
    VekState* state = nullptr;
    int32_t rc =
        VekState_create(&state, counted ? &kOursCounted : nullptr, nullptr, nullptr, nullptr, 0, 0);
    if (rc != 0) return rc;
    VekImage* out = nullptr;
    rc = jb2DecodePage(state, stream.data(), static_cast<uint32_t>(stream.size()), 0, kPageWidth,
                       kPageHeight, &out);
    if (rc == 0 && check && !check(out)) rc = -1;
    imFree(out);
    VekState_destroy(&state);
    return rc;
  }
  int decodePeer(bool counted, const std::function<bool(const Jbig2Image*)>& check = {}) {
    Jbig2Ctx* ctx = jbig2_ctx_new(counted ? &gPeerAllocator : nullptr, JBIG2_OPTIONS_EMBEDDED,
                                  nullptr, nullptr, nullptr);
    if (ctx == nullptr) return -1;
    int rc = jbig2_data_in(ctx, stream.data(), stream.size());
    jbig2_complete_page(ctx);
    Jbig2Image* image = jbig2_page_out(ctx);
    if (image == nullptr) rc = -1;
    if (rc >= 0 && check && !check(image)) rc = -1;
    if (image != nullptr) jbig2_release_page(ctx, image);
    jbig2_ctx_free(ctx);
    return rc;
  }
  // Both pages equal the page the stream describes.
  bool same() {
    const auto& want = page.expected;
    const bool ours = decodeOurs(false, [&](const VekImage* im) {
                        for (int32_t y = 0; y < want.height; ++y) {
                          for (int32_t x = 0; x < want.width; ++x) {
                            if (((im->rows[y][x / 32] >> (31 - x % 32)) & 1) != want.at(x, y))
                              return false;
                          }
                        }
                        return true;
                      }) == 0;
    const bool peer = decodePeer(false, [&](const Jbig2Image* im) {
                        for (int32_t y = 0; y < want.height; ++y) {
                          const uint8_t* row = im->data + static_cast<size_t>(y) * im->stride;
                          for (int32_t x = 0; x < want.width; ++x) {
                            if (((row[x / 8] >> (7 - x % 8)) & 1) != want.at(x, y)) return false;
                          }
                        }
                        return true;
                      }) >= 0;
    return ours && peer;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The library's segment loop and jbig2dec's embedded decode of the same stream.
void BM_Jbig2TextPage(benchmark::State& st) {
  Fixture& f = fixture();
  f.stream = f.streams[st.range(0)];
  runPair(
      st, [&] { benchmark::DoNotOptimize(f.decodeOurs(false)); },
      [&] { benchmark::DoNotOptimize(f.decodePeer(false)); });
  gOurs = Usage{};
  gPeer = Usage{};
  f.decodeOurs(true);
  f.decodePeer(true);
  st.counters["ours_peak_MiB"] = static_cast<double>(gOurs.peak) / (1 << 20);
  st.counters["peer_peak_MiB"] = static_cast<double>(gPeer.peak) / (1 << 20);
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * f.stream.size());
}
BENCHMARK(BM_Jbig2TextPage)
    ->DenseRange(0, kStreams - 1)
    ->Iterations(kPairRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Fixture& f = fixture();
  for (int k = 0; k < kStreams; ++k) {
    f.stream = f.streams[k];
    if (!f.same()) {
      std::fprintf(stderr, "the decoders disagree on page %d\n", k);
      return 1;
    }
  }
  std::printf(
      "page %u x %u, 20000 instances, streams of %zu, %zu (MMR symbols) and %zu (MMR generic "
      "region) bytes; ours/peer = our time / jbig2dec's\n",
      kPageWidth, kPageHeight, f.streams[0].size(), f.streams[1].size(), f.streams[2].size());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
