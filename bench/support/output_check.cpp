// output_check.cpp: see output_check.h.

#include "bench/support/output_check.h"

#include <cstdio>
#include <cstring>

namespace {

bool differed = false;

}  // namespace

bool checkOnly(int* argc, char** argv) {
  bool found = false;
  int kept = 0;
  for (int i = 0; i < *argc; ++i) {
    if (i > 0 && strcmp(argv[i], "--check") == 0) {
      found = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
  return found;
}

void noteOutputs(const std::string& pair, bool same, const std::string& detail, bool comparable) {
  if (!comparable) {
    std::printf("outputs of %s: not compared byte for byte: %s\n", pair.c_str(), detail.c_str());
    return;
  }
  if (!same) differed = true;
  std::printf("outputs of %s: %s%s%s\n", pair.c_str(), same ? "the same bytes" : "DIFFER",
              detail.empty() ? "" : ": ", detail.c_str());
}

int outputsStatus() {
  return differed ? 1 : 0;
}
