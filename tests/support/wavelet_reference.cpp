// wavelet_reference.cpp: see wavelet_reference.h.  Deliberately slow and literal.

#include "tests/support/wavelet_reference.h"

#include <algorithm>

namespace waveref {

namespace {

// Whole-sample mirror: s[-k] = s[k], s[n - 1 + k] = s[n - 1 - k], repeated for short lines; a
// one-sample line has no high-pass neighbours (0).
bool mirror(int32_t k, int32_t n, int32_t* at) {
  if (n == 1) {
    *at = 0;
    return k % 2 == 0;
  }
  while (k < 0 || k > n - 1) k = k < 0 ? -k : 2 * (n - 1) - k;
  *at = k;
  return true;
}

int16_t wrap16(int32_t v) {
  return static_cast<int16_t>(v);
}

void synthesiseLine(std::vector<int16_t>& line) {
  const int32_t n = static_cast<int32_t>(line.size()), half = (n + 1) / 2;
  std::vector<int16_t> s(n);
  for (int32_t i = 0; i < half; ++i) s[2 * i] = line[i];
  for (int32_t i = 0; half + i < n; ++i) s[2 * i + 1] = line[half + i];
  auto S = [&](int32_t k) -> int32_t {
    int32_t at = 0;
    return mirror(k, n, &at) ? s[at] : 0;
  };
  for (int32_t p = 0; p < n; ++p) {
    int32_t total;
    if (p % 2 == 0) {
      total = 25837 * S(p) - 12366 * wrap16(S(p - 1) + S(p + 1)) -
              1333 * wrap16(S(p - 2) + S(p + 2)) + 781 * wrap16(S(p - 3) + S(p + 3)) + 16384;
    } else {
      total = 27941 * S(p) + 13700 * wrap16(S(p - 1) + S(p + 1)) -
              3624 * wrap16(S(p - 2) + S(p + 2)) - 2114 * wrap16(S(p - 3) + S(p + 3)) +
              1239 * wrap16(S(p - 4) + S(p + 4)) + 16384;
    }
    line[p] = static_cast<int16_t>(total >> 15);
  }
}

uint8_t clampByte(int32_t v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

void synthesiseLevel(std::vector<int16_t>& plane, int32_t stride, int32_t w, int32_t h) {
  std::vector<int16_t> line;
  for (int32_t y = 0; y < h; ++y) {
    line.assign(plane.begin() + size_t(y) * stride, plane.begin() + size_t(y) * stride + w);
    synthesiseLine(line);
    std::copy(line.begin(), line.end(), plane.begin() + size_t(y) * stride);
  }
  for (int32_t x = 0; x < w; ++x) {
    line.resize(h);
    for (int32_t y = 0; y < h; ++y) line[y] = plane[size_t(y) * stride + x];
    synthesiseLine(line);
    for (int32_t y = 0; y < h; ++y) plane[size_t(y) * stride + x] = line[y];
  }
}

Pixels decodeReference(const waveenc::PictureStream& stream, int32_t width, int32_t height,
                       int32_t channels, int32_t* rowsFilled) {
  Pixels out{width, height, channels, std::vector<uint8_t>(size_t(width) * height * channels, 0)};
  int32_t y0 = 0;
  for (size_t i = 0; i < stream.strips.size(); ++i) {
    std::vector<waveenc::Plane> planes = stream.strips[i].decoded;
    for (size_t c = 0; c < planes.size(); ++c) {
      std::vector<int32_t> ws{planes[c].width}, hs{planes[c].height};
      for (int32_t l = 1; l < stream.levels[i][c]; ++l) {
        ws.push_back((ws.back() + 1) / 2);
        hs.push_back((hs.back() + 1) / 2);
      }
      for (int32_t l = stream.levels[i][c] - 1; l >= 0; --l) {
        synthesiseLevel(planes[c].values, planes[c].width, ws[l], hs[l]);
      }
    }
    const int32_t rows = planes[0].height, w = planes[0].width;
    // Pixels of strip row r.
    auto pixel = [&](int32_t c, int32_t x, int32_t r) -> uint8_t {
      int32_t y = planes[0].at(x, r);
      if (channels == 1) return clampByte(y);
      int32_t cb = clampByte(planes[1].at(x / 2, r / 2)) - 128;
      int32_t cr = clampByte(planes[2].at(x / 2, r / 2)) - 128;
      int32_t term = c == 0   ? (45940 * cr + 16384) >> 15
                     : c == 1 ? (-11276 * cb - 23400 * cr + 16384) >> 15
                              : (58064 * cb + 16384) >> 15;
      return clampByte(static_cast<int16_t>(y + term));
    };
    const int32_t skip = i == 0 ? 0 : 4;
    for (int32_t c = 0; c < channels; ++c) {
      for (int32_t r = 0; r < rows; ++r) {
        for (int32_t x = 0; x < w; ++x) {
          if (r < skip) {
            uint8_t& o = out.at(c, x, y0 - 4 + r);
            o = static_cast<uint8_t>((o + pixel(c, x, r)) >> 1);
          } else {
            out.at(c, x, y0 + r - skip) = pixel(c, x, r);
          }
        }
      }
    }
    y0 += rows - skip;
  }
  if (rowsFilled != nullptr) *rowsFilled = y0;
  return out;
}

std::vector<uint8_t> huffmanBytes(const std::string& bits) {
  std::vector<uint8_t> out;
  uint32_t acc = 0, n = 0;
  auto bit = [&](uint32_t b) {
    acc = acc << 1 | b;
    if (++n == 8) {
      out.push_back(static_cast<uint8_t>(acc));
      if (acc == 0xFF) out.push_back(0);
      acc = n = 0;
    }
  };
  for (char ch : bits) {
    if (ch == '0' || ch == '1') bit(ch == '1');
  }
  while (n != 0) bit(1);
  return out;
}

}  // namespace waveref
