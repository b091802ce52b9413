// pair.h: timing our routine beside a peer's, and the figure every pair of benchmarks prints.
//
// A pair runs as one Google Benchmark whose every iteration is one round: ours and the peer
// each run once, in alternating order (the peer first on every other round), so a change of
// load, caches or frequency favours neither side.  Each is timed on its own in the processor
// time of the thread, page faults included: time spent waiting for a processor on a shared
// machine counts for neither.  The benchmark's own time is ours; its counters are the medians
// of both sides and their ratio, ours / peer (below 1: ours is faster).  The counters are
// printed with every run, so the ratio is there with --benchmark_repetitions too.
//
//   runPair, kPairRounds

#ifndef MRC_BENCH_SUPPORT_PAIR_H_
#define MRC_BENCH_SUPPORT_PAIR_H_

#include <benchmark/benchmark.h>

#include <functional>

// Rounds a pair runs at least (set with ->Iterations(kPairRounds)->UseManualTime()).
inline constexpr int kPairRounds = 15;

void runPair(benchmark::State& state, const std::function<void()>& ours,
             const std::function<void()>& peer);

#endif  // MRC_BENCH_SUPPORT_PAIR_H_
