// text_page.cpp: the benchmarks' page of text (see text_page.h).

#include "bench/support/text_page.h"

#include <cmath>
#include <cstring>
#include <random>

#include "tools/memtiff/memtiff.h"

std::vector<uint8_t> renderPage() {
  const uint32_t bpr = (kPageWidth + 7) / 8;
  std::vector<uint8_t> page(static_cast<size_t>(bpr) * kPageHeight, 0);
  auto set = [&](int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= static_cast<int32_t>(kPageWidth) ||
        y >= static_cast<int32_t>(kPageHeight))
      return;
    page[static_cast<size_t>(y) * bpr + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
  };
  std::mt19937 rng(20240601);
  // 40 glyph shapes: a 24 x 44 cell, x-height rows 14 to 36, ascenders from 0, descenders to 44.
  constexpr int32_t kCellW = 24, kCellH = 44, kTop = 14, kBase = 36;
  std::vector<std::vector<uint8_t>> glyphs;
  for (int g = 0; g < 40; ++g) {
    std::vector<uint8_t> cell(kCellW * kCellH, 0);
    const uint32_t parts = rng() | 1u;
    const int32_t gw = 14 + static_cast<int32_t>(rng() % 8);
    const double t = 3.5;
    const bool ascender = rng() % 3 == 0, descender = rng() % 5 == 0;
    for (int32_t y = 0; y < kCellH; ++y) {
      for (int32_t x = 0; x < gw; ++x) {
        const bool inX = y >= kTop && y < kBase;
        bool on = false;
        if ((parts & 1) && x < t && (inX || (ascender && y < kBase))) on = true;
        if ((parts & 2) && x >= gw - t && (inX || (descender && y >= kTop))) on = true;
        if ((parts & 4) && y >= kTop && y < kTop + t) on = true;
        if ((parts & 8) && y >= (kTop + kBase) / 2 - 1 && y < (kTop + kBase) / 2 + 2) on = true;
        if ((parts & 16) && y >= kBase - t && y < kBase) on = true;
        if (parts & 32) {  // a bowl
          const double cx = gw / 2.0, cy = (kTop + kBase) / 2.0;
          const double r = std::hypot((x - cx) / (gw / 2.0), (y - cy) / ((kBase - kTop) / 2.0));
          if (std::fabs(r - 0.85) < 0.22) on = true;
        }
        if ((parts & 64) && inX) {  // a diagonal
          const double d = std::fabs((x - 0.5) * (kBase - kTop) - (y - kTop) * gw) /
                           std::hypot(gw, kBase - kTop);
          if (d < t / 2) on = true;
        }
        cell[y * kCellW + x] = on;
      }
    }
    glyphs.push_back(cell);
  }
  // 62 lines of words between margins of 150 pixels.
  for (int32_t line = 0; line < 62; ++line) {
    const int32_t y0 = 150 + line * 52;
    if (y0 + kCellH > static_cast<int32_t>(kPageHeight) - 150) break;
    int32_t x = 150;
    const int32_t right = static_cast<int32_t>(kPageWidth) - 150 - (line % 7 == 6 ? 900 : 0);
    while (x < right - kCellW) {
      const int32_t letters = 2 + static_cast<int32_t>(rng() % 9);
      for (int32_t i = 0; i < letters && x < right - kCellW; ++i) {
        const auto& cell = glyphs[rng() % glyphs.size()];
        for (int32_t gy = 0; gy < kCellH; ++gy) {
          for (int32_t gx = 0; gx < kCellW; ++gx) {
            if (cell[gy * kCellW + gx]) set(x + gx, y0 + gy);
          }
        }
        x += 20 + static_cast<int32_t>(rng() % 6);
      }
      x += 22;
    }
  }
  return page;
}

std::vector<uint8_t> writeTextPageG4(uint32_t rowsPerStrip) {
  return writeBilevelTiff(PackedBitmap{kPageWidth, kPageHeight, renderPage()},
                          COMPRESSION_CCITTFAX4, 0, rowsPerStrip, 300.0);
}
