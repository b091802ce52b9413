// fuzz_wavelet_seeds: writes the wavelet fuzz seeds (a control byte, then a stream from the
// test encoder) into the directory it is given.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/waveenc/waveenc.h"

// Encodes six small synthetic pictures that differ in size, channels, levels and strip height, and
// saves them as seed0.wav to seed5.wav, each with its control byte in front. The exit code is 2
// for wrong arguments and 1 as soon as one file fails.
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fuzz_wavelet_seeds DIR\n");
    return 2;
  }
  struct Seed {
    int32_t width, height, channels, levels, stripRows;
    uint8_t control;
  } seeds[] = {{16, 12, 1, 2, 64, 0},    {33, 20, 3, 3, 12, 1},  {9, 40, 1, 5, 10, 0x80},
               {24, 24, 3, 4, 24, 0x0B}, {5, 3, 3, 1, 64, 0x40}, {64, 32, 1, 4, 20, 0x31}};
  int n = 0;
  for (const Seed& s : seeds) {
    waveenc::Picture pic = waveenc::testPicture(s.width, s.height, s.channels);
    std::vector<uint8_t> bytes{s.control};
    std::vector<uint8_t> stream = waveenc::encodePicture(pic, s.levels, s.stripRows, 8).bytes;
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++) + ".wav";
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return 1;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs whether or not the write succeeded, and its result counts because buffered bytes
    // may fail only when flushed.
    if (fclose(f) != 0 || !ok) return 1;
  }
  printf("%d seeds\n", n);
  return 0;
}
