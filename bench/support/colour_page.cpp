// colour_page.cpp: the benchmarks' colour page (see colour_page.h).

#include "bench/support/colour_page.h"

#include <cstddef>

std::vector<uint8_t> makeColourPage() {
  std::vector<uint8_t> rgb(static_cast<size_t>(kPageWidth) * kPageHeight * 3);
  uint32_t noise = 12345;
  for (uint32_t y = 0; y < kPageHeight; ++y) {
    for (uint32_t x = 0; x < kPageWidth; ++x) {
      noise = noise * 1664525u + 1013904223u;
      uint8_t* p = &rgb[(static_cast<size_t>(y) * kPageWidth + x) * 3];
      const bool stroke = (y % 40) < 28 && ((x / 3 + y / 7) % 11) < 2;
      const bool photo = y > kPageHeight / 2 && x > kPageWidth / 3;
      if (stroke) {
        p[0] = p[1] = p[2] = 20;
      } else if (photo) {
        p[0] = static_cast<uint8_t>(x * 255 / kPageWidth + ((noise >> 27) & 15));
        p[1] = static_cast<uint8_t>(y * 255 / kPageHeight + ((noise >> 23) & 15));
        p[2] = static_cast<uint8_t>(((x + y) >> 3) + ((noise >> 19) & 15));
      } else {
        p[0] = 250;
        p[1] = 248;
        p[2] = static_cast<uint8_t>(240 + (x >> 9));
      }
    }
  }
  return rgb;
}
