// output_check.h: the comparison of a pair's two outputs, as a test.
//
// A benchmark whose two sides should produce the same bytes compares them once before it is
// timed; `BENCH --check` does only that and exits 1 when a pair differs, so the test suite
// fails when a bench's sides drift apart.  Where the two sides cannot be compared byte for byte
// (two codings of one picture), the bench says why and prints what it compares instead.
//
//   checkOnly, noteOutputs, outputsStatus

#ifndef MRC_BENCH_SUPPORT_OUTPUT_CHECK_H_
#define MRC_BENCH_SUPPORT_OUTPUT_CHECK_H_

#include <string>

// Whether the arguments ask for the comparison only (--check, removed from them).
bool checkOnly(int* argc, char** argv);

// Prints whether pair's two outputs are the same bytes (detail says where they differ, or why
// they cannot be compared when comparable is false) and keeps a difference for outputsStatus.
void noteOutputs(const std::string& pair, bool same, const std::string& detail = "",
                 bool comparable = true);

// 0 when every comparable pair noted had the same bytes, else 1.
int outputsStatus();

#endif  // MRC_BENCH_SUPPORT_OUTPUT_CHECK_H_
