// fuzz_ld_seeds DIR: writes the LD fuzzer's seeds: header bytes (width, rows, feeding, buffer
// row, piece seed) and strips from the test encoder over images and options that reach every
// code kind.

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ldenc.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fuzz_ld_seeds DIR\n");
    return 2;
  }
  struct Seed {
    uint32_t width, rows, changeEvery;
    uint8_t feed;
    ldenc::Options options;
  };
  const Seed seeds[] = {{64, 16, 3, 0, {}},
                        {77, 20, 4, 1, {}},
                        {300, 9, 5, 2, {false, false, 1}},
                        {2100, 4, 2, 3 | 64, {true, false, 300}},
                        {640, 30, 9, 2 | (3 << 2), {true, true, 2}}};
  int n = 0;
  for (const Seed& s : seeds) {
    ldenc::CellImage c(s.width, s.rows);
    std::mt19937 rng(s.width);
    for (uint32_t y = 0; y < s.rows; ++y) {
      for (uint32_t k = 0; k < c.cellsPerRow(); ++k) {
        c.at(k, y) =
            y > 0 && rng() % s.changeEvery != 0 ? c.at(k, y - 1) : static_cast<uint8_t>(rng() % 47);
      }
    }
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(s.width), static_cast<uint8_t>(s.width >> 8),
                                  static_cast<uint8_t>(s.rows), s.feed, 7};
    const std::vector<uint8_t> strip = ldenc::encodeStrip(c, 0, s.rows, s.options);
    bytes.insert(bytes.end(), strip.begin(), strip.end());
    const std::string path = std::string(argv[1]) + "/ld" + std::to_string(n++);
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return 1;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  printf("%d seeds\n", n);
  return 0;
}
