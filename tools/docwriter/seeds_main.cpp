// fuzz_doclayer_seeds: writes the document-layer fuzz seeds into the directory it is given.

#include <cstdio>

#include "tools/docwriter/seeds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fuzz_doclayer_seeds DIR\n");
    return 2;
  }
  int n = docwriter::writeSeeds(argv[1]);
  if (n < 0) return 1;
  printf("%d seeds\n", n);
  return 0;
}
