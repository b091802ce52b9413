// fuzz_reader_seeds: writes the reader fuzzer's seeds (docwriter's documents) into a directory.

#include <cstdio>

#include "tools/docwriter/seeds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fuzz_reader_seeds DIR\n");
    return 2;
  }
  int n = docwriter::writeSeeds(argv[1]);
  if (n < 0) return 1;
  printf("%d seeds\n", n);
  return 0;
}
