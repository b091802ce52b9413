// Library state: creation, hooks, the yield countdown and abort codes, the report text.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "imagelib/ipwstate.h"
#include "imagelib/strel.h"

namespace {

// Checks a library state from outside, through callbacks that log to a Recorder. makeState passes
// the Recorder's address as the user pointer of both allocation classes, the error hook and the
// yield hook, so one object collects everything the state does. The state keeps that address, so
// the Recorder must outlive it; the tests declare it first and destroy the state before it leaves
// scope. Allocation counts are compared with free counts only after a state is gone or its
// creation has failed.
struct Recorder {
  int allocs = 0;
  int frees = 0;
  int yields = 0;
  uint32_t yieldAnswer = 0;
  uint32_t abortAt = 0;  // answer yieldAnswer from this call on (1-based); 0: always
  std::vector<std::string> reports;
};

void* recAlloc(size_t size, uint32_t, void* user) {
  ++static_cast<Recorder*>(user)->allocs;
  return malloc(size);
}
void* recCalloc(size_t n, size_t size, uint32_t, void* user) {
  ++static_cast<Recorder*>(user)->allocs;
  return calloc(n, size);
}
// Leaves the counters alone: resizing a live block still leaves one block to free, so allocs and
// frees can balance.
void* recRealloc(void* p, size_t size, uint32_t, void*) {
  return realloc(p, size);
}
void recFree(void* p, uint32_t, void* user) {
  ++static_cast<Recorder*>(user)->frees;
  free(p);
}
int32_t recError(void* arg, const char* text) {
  // Stores a copy, so the text can be examined after the library's buffer is gone.
  static_cast<Recorder*>(arg)->reports.emplace_back(text);
  return 0;
}
uint32_t recYield(void* arg) {
  auto* r = static_cast<Recorder*>(arg);
  ++r->yields;
  if (r->abortAt != 0 && static_cast<uint32_t>(r->yields) < r->abortAt) return 0;
  return r->yieldAnswer;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; a failed creation
// therefore shows up in the caller as a null state.
IPWState* makeState(Recorder& rec, uint32_t interval, bool withYield) {
  IPWState* state = nullptr;
  EXPECT_EQ(w_createState(recAlloc, recCalloc, recRealloc, recFree, &rec, recAlloc, recCalloc,
                          recRealloc, recFree, &rec, recError, &rec, interval,
                          withYield ? recYield : nullptr, &rec, &state),
            0u);
  return state;
}

TEST(LibraryState, CreateUsesClassZeroHooksAndDestroyReleasesEverything) {
  Recorder rec;
  IPWState* state = makeState(rec, 200, false);
  ASSERT_NE(state, nullptr);
  EXPECT_GT(rec.allocs, 0);
  // 7 is neither default, so a getter that returned 0 without writing its output would be caught.
  uint32_t flag = 7;
  EXPECT_EQ(w_getMmxFlag(state, &flag), 0u);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(w_getMorphClearFlag(state, &flag), 0u);
  EXPECT_EQ(flag, 0u);
  EXPECT_NE(state->strelMgr, nullptr);
  EXPECT_EQ(w_destroyState(&state), 0u);
  EXPECT_EQ(state, nullptr);
  EXPECT_EQ(rec.allocs, rec.frees);
}

TEST(LibraryState, AlreadySetOutputIsRefusedWithoutCallingAnything) {
  Recorder rec;
  // Any non-null value will do here; the Recorder's address is merely a handy one and is not a
  // real state.
  IPWState* state = reinterpret_cast<IPWState*>(&rec);
  EXPECT_EQ(w_createState(recAlloc, recCalloc, recRealloc, recFree, &rec, recAlloc, recCalloc,
                          recRealloc, recFree, &rec, recError, &rec, 1, recYield, &rec, &state),
            2u);
  EXPECT_EQ(rec.allocs, 0);
  EXPECT_EQ(rec.yields, 0);
  EXPECT_TRUE(rec.reports.empty());
}

TEST(LibraryState, YieldAbortDuringCreationIsReportedAndLeavesNothing) {
  Recorder rec;
  // With an interval of 1 the first poll inside creation already calls back, and the answer 5
  // becomes creation's return code.
  rec.yieldAnswer = 5;
  IPWState* state = nullptr;
  EXPECT_EQ(w_createState(recAlloc, recCalloc, recRealloc, recFree, &rec, recAlloc, recCalloc,
                          recRealloc, recFree, &rec, recError, &rec, 1, recYield, &rec, &state),
            5u);
  EXPECT_EQ(state, nullptr);
  EXPECT_EQ(rec.allocs, rec.frees);
  ASSERT_EQ(rec.reports.size(), 1u);
  EXPECT_NE(rec.reports[0].find("Error: 5"), std::string::npos);
}

TEST(LibraryState, YieldCountdownCallsEveryIntervalPolls) {
  struct Case {
    uint32_t interval;
    int polls;
    int expectedCalls;
  };
  // With interval 3, calls fall on polls 3, 6 and 9, so 9 polls give three calls and 8 give two;
  // 199 polls stop one short of 200.
  for (Case c : {Case{1, 7, 7}, Case{3, 9, 3}, Case{3, 8, 2}, Case{200, 199, 0}}) {
    Recorder rec;
    IPWState* state = makeState(rec, c.interval, false);
    ASSERT_EQ(w_setYieldFunc(state, c.interval, recYield, &rec), 0u);
    // Drops calls made while the callback was being installed, so only the loop's polls count.
    rec.yields = 0;
    for (int i = 0; i < c.polls; ++i) ip_yieldCheck(state);
    EXPECT_EQ(rec.yields, c.expectedCalls) << "interval " << c.interval;
    w_setYieldFunc(state, 0, nullptr, nullptr);
    w_destroyState(&state);
  }
}

TEST(LibraryState, SettingTheYieldFunctionRestartsTheCount) {
  Recorder rec;
  IPWState* state = makeState(rec, 3, false);
  ASSERT_EQ(i_setYieldFunc(state, 3, recYield, &rec), 0u);
  ip_yieldCheck(state);
  ip_yieldCheck(state);
  // Two polls are already counted; without a restart the next one would be the third and would
  // call back.
  ASSERT_EQ(i_setYieldFunc(state, 3, recYield, &rec), 0u);
  ip_yieldCheck(state);
  ip_yieldCheck(state);
  EXPECT_EQ(rec.yields, 0);
  ip_yieldCheck(state);
  EXPECT_EQ(rec.yields, 1);
  i_setYieldFunc(state, 0, nullptr, nullptr);
  w_destroyState(&state);
}

TEST(LibraryState, WithoutCallbackTheCountdownStays) {
  Recorder rec;
  IPWState* state = makeState(rec, 4, false);
  for (int i = 0; i < 10; ++i) ip_yieldCheck(state);
  EXPECT_EQ(state->yieldCountdown, 4u);
  w_destroyState(&state);
}

TEST(LibraryState, YieldAnswerIsPassedThroughAndReported) {
  Recorder rec;
  IPWState* state = makeState(rec, 1, false);
  rec.yieldAnswer = 5;
  ASSERT_EQ(i_setYieldFunc(state, 1, recYield, &rec), 0u);
  uint32_t flag = 0;
  // The getter polls on entry, so even a plain read can return the callback's code instead of 0.
  EXPECT_EQ(w_getMmxFlag(state, &flag), 5u);
  ASSERT_EQ(rec.reports.size(), 1u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. The line number after it is left open.
  EXPECT_EQ(rec.reports[0].rfind("--RIVuzu Error-- File:src\\utils1.cpp Line:", 0), 0u);
  EXPECT_NE(rec.reports[0].find(" Error: 5\n"), std::string::npos);
  // Removed first, so that destruction cannot be answered with 5.
  i_setYieldFunc(state, 0, nullptr, nullptr);
  w_destroyState(&state);
}

TEST(LibraryState, InitStateChecksSizeAndSetsDefaults) {
  uint32_t size = 0;
  ASSERT_EQ(i_getStateSize(&size), 0u);
  EXPECT_EQ(size, sizeof(IPWState));
  IPWState s{};
  auto init = [&](int32_t stateSize) {
    return i_initState(&s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, 9, nullptr, nullptr, stateSize);
  };
  // One byte short of the structure is refused.
  EXPECT_EQ(init(static_cast<int32_t>(size) - 1), 2u);
  EXPECT_EQ(init(static_cast<int32_t>(size)), 0u);
  // Null hooks passed at initialisation are replaced by defaults, unlike in i_setMemFuncs, which
  // keeps the nulls.
  EXPECT_NE(s.alloc0, nullptr);
  EXPECT_NE(s.free1, nullptr);
  EXPECT_EQ(s.mmxFlag, 1u);
  EXPECT_EQ(s.morphClearFlag, 0u);
  EXPECT_EQ(s.yieldCountdown, 9u);
  EXPECT_EQ(i_initState(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 1000),
            121u);
}

TEST(LibraryState, AccessorsCheckTheirArguments) {
  Recorder rec;
  IPWState* state = makeState(rec, 200, false);
  IpErrorFn fn = nullptr;
  EXPECT_EQ(w_getErrorFunc(state, &fn, nullptr), 118u);
  EXPECT_EQ(rec.reports.size(), 1u);
  EXPECT_EQ(w_setMmxFlag(nullptr, 0), 121u);
  EXPECT_EQ(w_setMemFuncs(state, 2, nullptr, nullptr, nullptr, nullptr, nullptr), 2u);
  // Setting hooks stores them exactly, nulls included.
  IPWState copy = *state;
  // Applied to a copy, so the real state keeps the hooks it needs to be destroyed.
  EXPECT_EQ(i_setMemFuncs(&copy, 1, nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(copy.alloc1, nullptr);
  w_destroyState(&state);
}

TEST(LibraryState, ReportTextIsCutAtNinetyNineCharacters) {
  Recorder rec;
  IPWState* state = makeState(rec, 200, false);
  // Longer than the whole report may be, so the cut must happen whatever else the text holds.
  std::string longName(300, 'x');
  wp_reportError(state, longName.c_str(), 12, 3);
  ASSERT_EQ(rec.reports.size(), 1u);
  EXPECT_EQ(rec.reports[0].size(), 99u);
  w_destroyState(&state);
}

}  // namespace
