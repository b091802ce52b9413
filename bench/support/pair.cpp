// pair.cpp: interleaved rounds of ours and a peer (see pair.h).

#include "bench/support/pair.h"

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The processor time the calling thread spends in f, its page faults included: on a machine
// that other work shares, time the thread waits for a processor is not counted against either
// side.
double secondsOf(const std::function<void()>& f) {
  const double t0 = threadSeconds();
  f();
  return threadSeconds() - t0;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

void runPair(benchmark::State& state, const std::function<void()>& ours,
             const std::function<void()>& peer) {
  std::vector<double> oursTimes, peerTimes;
  bool peerFirst = false;
  for (auto _ : state) {
    double o = 0, p = 0;
    if (peerFirst) {
      p = secondsOf(peer);
      o = secondsOf(ours);
    } else {
      o = secondsOf(ours);
      p = secondsOf(peer);
    }
    peerFirst = !peerFirst;
    oursTimes.push_back(o);
    peerTimes.push_back(p);
    state.SetIterationTime(o);
  }
  const double o = median(oursTimes), p = median(peerTimes);
  state.counters["ours_ms"] = o * 1e3;
  state.counters["peer_ms"] = p * 1e3;
  state.counters["ours/peer"] = p > 0 ? o / p : 0;
}
