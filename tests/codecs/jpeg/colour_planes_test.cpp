// YCbCr component rows into word-order RGB planes: the vector kernel (where the processor has
// it) and the one-pixel path (always) against a transcription of libjpeg's fancy upsampling and
// colour conversion, at every width from 1 to 130 and each sampling the glue hands over, with
// the bytes beyond the row's pixels left as they were.

#include "codecs/jpeg/colour_planes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr uint8_t kSentinel = 0x5A;
constexpr uint32_t kRepeatsAfter = 48;  // edge repeats after a subsampled chroma row

// libjpeg's tables (jdcolor.c): 16 fractional bits, FIX(c) = c * 65536 rounded.
int64_t fix(double c) {
  return static_cast<int64_t>(c * 65536.0 + 0.5);
}

uint8_t rangeLimit(int64_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// libjpeg's fancy upsampling of one chroma row (jdsample.c, h2v1 and h2v2), as output samples
// 0 .. 2 cw - 1; without horizontal subsampling the row itself.
std::vector<int32_t> upsampleRow(const std::vector<uint8_t>& near, const std::vector<uint8_t>& far,
                                 bool halfWidth, bool halfHeight) {
  const int32_t cw = static_cast<int32_t>(near.size());
  std::vector<int32_t> out;
  if (!halfWidth) {
    out.assign(near.begin(), near.end());
    return out;
  }
  if (!halfHeight) {
    for (int32_t c = 0; c < cw; ++c) {
      const int32_t v = near[c] * 3;
      const int32_t left = c == 0 ? near[0] : near[c - 1];
      const int32_t right = c == cw - 1 ? near[cw - 1] : near[c + 1];
      out.push_back(c == 0 ? near[0] : (v + left + 1) >> 2);
      out.push_back(c == cw - 1 ? near[cw - 1] : (v + right + 2) >> 2);
    }
    return out;
  }
  std::vector<int32_t> sum(cw);
  for (int32_t c = 0; c < cw; ++c) sum[c] = near[c] * 3 + far[c];
  for (int32_t c = 0; c < cw; ++c) {
    const int32_t last = c == 0 ? sum[0] : sum[c - 1];
    const int32_t next = c == cw - 1 ? sum[cw - 1] : sum[c + 1];
    out.push_back(c == 0 ? (sum[0] * 4 + 8) >> 4 : (sum[c] * 3 + last + 8) >> 4);
    out.push_back(c == cw - 1 ? (sum[c] * 4 + 7) >> 4 : (sum[c] * 3 + next + 7) >> 4);
  }
  return out;
}

struct Sampling {
  const char* name;
  bool halfWidth, halfHeight;
};

constexpr Sampling kSamplings[] = {
    {"1x1", false, false}, {"2x1", true, false}, {"2x2", true, true}};

// One row's inputs laid out as the contract asks: luma of exactly width samples, chroma with
// the sample before and (subsampled) the 48 repeats after, and planes whose bytes beyond the
// row's pixels hold a sentinel.
struct RowCase {
  uint32_t width;
  Sampling sampling;
  std::vector<uint8_t> luma;
  std::vector<uint8_t> chroma[4];  // cb near, cb far, cr near, cr far: [before, samples, after]
  uint32_t chromaWidth;

  RowCase(uint32_t w, const Sampling& s, std::mt19937& random) : width(w), sampling(s) {
    chromaWidth = s.halfWidth ? (w + 1) / 2 : w;
    luma.resize(w);
    for (uint8_t& v : luma) v = static_cast<uint8_t>(random());
    for (auto& c : chroma) {
      c.assign(1 + chromaWidth + (s.halfWidth ? kRepeatsAfter : 0), 0);
      for (uint32_t i = 0; i < chromaWidth; ++i) c[1 + i] = static_cast<uint8_t>(random());
      c[0] = c[1];
      for (size_t i = 1 + chromaWidth; i < c.size(); ++i) c[i] = c[chromaWidth];
    }
    if (!s.halfHeight) {
      chroma[1] = chroma[0];
      chroma[3] = chroma[2];
    }
  }

  std::vector<uint8_t> samples(int k) const {
    return std::vector<uint8_t>(chroma[k].begin() + 1, chroma[k].begin() + 1 + chromaWidth);
  }

  // The planes libjpeg's formulas give, in word order, sentinel beyond the pixels.
  std::vector<std::vector<uint8_t>> expected() const {
    const std::vector<int32_t> cb =
        upsampleRow(samples(0), samples(1), sampling.halfWidth, sampling.halfHeight);
    const std::vector<int32_t> cr =
        upsampleRow(samples(2), samples(3), sampling.halfWidth, sampling.halfHeight);
    std::vector<std::vector<uint8_t>> p(3, std::vector<uint8_t>(planeBytes(), kSentinel));
    for (uint32_t x = 0; x < width; ++x) {
      const int64_t y = luma[x], cbq = cb[x] - 128, crq = cr[x] - 128;
      const int64_t half = int64_t{1} << 15;
      p[0][x ^ 3] = rangeLimit(y + ((fix(1.40200) * crq + half) >> 16));
      p[1][x ^ 3] = rangeLimit(y + ((-fix(0.34414) * cbq + half - fix(0.71414) * crq) >> 16));
      p[2][x ^ 3] = rangeLimit(y + ((fix(1.77200) * cbq + half) >> 16));
    }
    return p;
  }

  size_t planeBytes() const { return (width + 3) / 4 * 4 + 64; }

  template <typename Convert>
  std::vector<std::vector<uint8_t>> run(Convert convert) const {
    std::vector<std::vector<uint8_t>> p(3, std::vector<uint8_t>(planeBytes(), kSentinel));
    IwPlaneRow row{};
    row.luma = luma.data();
    row.cbNear = chroma[0].data() + 1;
    row.cbFar = chroma[1].data() + 1;
    row.crNear = chroma[2].data() + 1;
    row.crFar = chroma[3].data() + 1;
    for (int c = 0; c < 3; ++c) row.planes[c] = p[c].data();
    row.width = width;
    row.halfWidth = sampling.halfWidth;
    row.halfHeight = sampling.halfHeight;
    convert(row);
    return p;
  }
};

TEST(ColourPlanes, BothPathsGiveLibjpegsPixelsAtEveryWidthUpTo130) {
  std::mt19937 random(29);
  const bool vector = iw_hasPlaneKernels();
  if (!vector) std::printf("no AVX-512 VBMI here: the vector kernel is not run\n");
  for (const Sampling& s : kSamplings) {
    for (uint32_t width = 1; width <= 130; ++width) {
      // The library filters subsampled chroma rows of more than 2 samples only.
      if (s.halfWidth && (width + 1) / 2 <= 2) continue;
      const RowCase c(width, s, random);
      const auto want = c.expected();
      EXPECT_EQ(c.run([](const IwPlaneRow& r) { iw_planesFromComponentsScalar(r, 0); }), want)
          << "one pixel at a time, sampling " << s.name << ", width " << width;
      if (vector) {
        EXPECT_EQ(c.run([](const IwPlaneRow& r) { iw_planesFromComponents(r); }), want)
            << "vector kernel, sampling " << s.name << ", width " << width;
      }
    }
  }
}

TEST(ColourPlanes, ExtremeSamplesClampAtBothEnds) {
  // Saturated luma with chroma at both ends drives every channel past 0 and 255.
  std::mt19937 random(7);
  for (const Sampling& s : kSamplings) {
    for (uint32_t width : {3u, 64u, 67u, 127u}) {
      RowCase c(width, s, random);
      for (uint32_t x = 0; x < width; ++x) c.luma[x] = x % 2 == 0 ? 0 : 255;
      for (int k = 0; k < 4; ++k) {
        for (uint8_t& v : c.chroma[k]) v = k < 2 ? 255 : 0;
      }
      const auto want = c.expected();
      EXPECT_EQ(c.run([](const IwPlaneRow& r) { iw_planesFromComponentsScalar(r, 0); }), want);
      if (iw_hasPlaneKernels()) {
        EXPECT_EQ(c.run([](const IwPlaneRow& r) { iw_planesFromComponents(r); }), want)
            << "sampling " << s.name << ", width " << width;
      }
    }
  }
}

}  // namespace
