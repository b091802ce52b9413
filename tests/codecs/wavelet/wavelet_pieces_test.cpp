// The wavelet codec's pieces that no stream selects: the AC Huffman tables and their run/value
// decoding, the product-table form of the 9/7 synthesis, the other synthesis routines chosen
// by flag bits, and the arithmetic-decoding entry points.

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/wavelet/wavelet.h"
#include "codecs/wavelet/wavelet_internal.h"
#include "codecs/wavelet/wavelet_tables.h"
#include "tests/support/jpegfixture.h"
#include "tests/support/wavelet_reference.h"

namespace {

// ---- AC tables ----

// libjpeg's typical tables (those jpeg_set_defaults installs) are the codec's four.
TEST(WaveletAcCodes, TablesAreLibjpegsTypicalTables) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  cinfo.in_color_space = JCS_YCbCr;
  cinfo.input_components = 3;
  jpeg_set_defaults(&cinfo);
  const struct {
    const JHUFF_TBL* theirs;
    const WaveHuffSpec* ours;
  } pairs[] = {{cinfo.dc_huff_tbl_ptrs[0], &kWaveDcLuminance},
               {cinfo.dc_huff_tbl_ptrs[1], &kWaveDcChrominance},
               {cinfo.ac_huff_tbl_ptrs[0], &kWaveAcLuminance},
               {cinfo.ac_huff_tbl_ptrs[1], &kWaveAcChrominance}};
  for (const auto& p : pairs) {
    ASSERT_NE(p.theirs, nullptr);
    int32_t total = 0;
    for (int32_t len = 1; len <= 16; ++len) {
      EXPECT_EQ(p.theirs->bits[len], p.ours->bits[len - 1]) << len;
      total += p.theirs->bits[len];
    }
    ASSERT_EQ(total, p.ours->count);
    for (int32_t i = 0; i < total; ++i) EXPECT_EQ(p.theirs->huffval[i], p.ours->values[i]) << i;
  }
  jpeg_destroy_compress(&cinfo);
}

struct Cursor {
  std::vector<uint8_t> bytes;
  size_t at = 0;
};

uint32_t readCursor(IPWState*, void* handle, void* buffer, uint32_t count) {
  auto* c = static_cast<Cursor*>(handle);
  if (count > c->bytes.size() - c->at) return kIpDecodeError;
  memcpy(buffer, c->bytes.data() + c->at, count);
  c->at += count;
  return kIpOk;
}

struct AcCase {
  const char* name;
  int32_t component;
  const char* bits;  // codes and their value bits, most significant first
  std::vector<std::pair<int32_t, int16_t>> want;  // run, value
};

// Codes worked out from the tables' counts per length (T.81 Annex C), each with its value bits.
const AcCase kAcCases[] = {
    {"luminance sizes and runs",
     0,
     "1011 0110  01 11  1100 1  1010  11111111001",
     {{0, -9}, {0, 3}, {1, 1}, {1024, 0}, {15, 0}}},
    // 0xFA is the last code of length 16 (1111111111111110); value 10 bits, 1000000000.
    {"luminance longest code", 0, "1111111111111110 1000000000  00 0", {{15, 512}, {0, -1}}},
    {"chrominance",
     1,
     "00  01 1  01 0  1111111010  1011 1  100 00",
     {{1024, 0}, {0, 1}, {0, -1}, {15, 0}, {1, 1}, {0, -3}}},
    {"chrominance of component 2", 2, "1111111010 00", {{15, 0}, {1024, 0}}},
};

TEST(WaveletAcCodes, HandBuiltCodesDecode) {
  for (const AcCase& c : kAcCases) {
    CountedState state;
    Cursor cursor{waveref::huffmanBytes(c.bits)};
    cursor.bytes.insert(cursor.bytes.end(), 2, 0);  // the reader reads up to two bytes ahead
    WdHuffReader reader;
    ASSERT_EQ(i_wdHuffInit(&reader, state, readCursor, &cursor), 0u);
    ASSERT_EQ(i_wdSelectHuffTables(&reader, c.component), 0u);
    for (size_t i = 0; i < c.want.size(); ++i) {
      int32_t run = -1;
      int16_t value = -1;
      ASSERT_EQ(ip_wdDecodeAC(&reader, &run, &value), 0u) << c.name << " " << i;
      EXPECT_EQ(run, c.want[i].first) << c.name << " " << i;
      EXPECT_EQ(value, c.want[i].second) << c.name << " " << i;
    }
  }
  // A stream that ends answers the read callback's code.
  CountedState state;
  Cursor empty;
  WdHuffReader reader;
  i_wdHuffInit(&reader, state, readCursor, &empty);
  int32_t run = 0;
  int16_t value = 0;
  EXPECT_EQ(ip_wdDecodeAC(&reader, &run, &value), kIpDecodeError);
}

// ---- planes ----

std::vector<int16_t> randomPlane(uint32_t& seed, size_t n, int32_t range, bool wide) {
  std::vector<int16_t> plane(n);
  for (int16_t& v : plane) {
    seed = seed * 1103515245 + 12345;
    v = static_cast<int16_t>(
        wide && (seed >> 8) % 5 == 0 ? (seed >> 12) : int32_t((seed >> 16) % (2 * range)) - range);
  }
  return plane;
}

int32_t maxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  int32_t d = 0;
  for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(a[i] - b[i]));
  return d;
}

// The strip decoder's synthesis of one level, in place.
void filterForm(IPWState* state, int32_t w, int32_t h, int32_t stride,
                std::vector<int16_t>& plane) {
  std::vector<int16_t> line(size_t(std::max(w, h)) + 32), scratch(size_t(w) * h);
  ASSERT_EQ(i_wdInverseTransform(state, w, h, stride, kWaveOddTaps, kWaveEvenTaps, line.data(),
                                 scratch.data(), plane.data()),
            0u);
}

// The product tables hold tap x (i - 256); through them the synthesis gives the direct one's
// result for every size and value (table hits, and values past the tables, 16-bit pair sums
// that wrap).
TEST(WaveletProductTables, SynthesisEqualsTheDirectForm) {
  CountedState state;
  int32_t* tables = nullptr;
  ASSERT_EQ(i_wdMakeMulTables(state, kWaveOddTaps, kWaveEvenTaps, &tables), 0u);
  EXPECT_EQ(tables[0], 27941 * -256);
  EXPECT_EQ(tables[256], 0);
  EXPECT_EQ(tables[4 * kWaveMulTableSize + 512], 1239 * 256);
  EXPECT_EQ(tables[8 * kWaveMulTableSize + 255], -781);
  uint32_t seed = 99;
  const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {1, 7}, {7, 1}, {2, 3},   {4, 4},
                                               {5, 9}, {9, 5}, {8, 8}, {37, 23}, {64, 3}};
  for (bool wide : {false, true}) {
    for (auto [w, h] : sizes) {
      const int32_t stride = w + 2;
      std::vector<int16_t> direct = randomPlane(seed, size_t(stride) * h, 200, wide);
      std::vector<int16_t> looked = direct;
      ASSERT_NO_FATAL_FAILURE(filterForm(state, w, h, stride, direct));
      std::vector<int16_t> line(size_t(std::max(w, h)) + 32), scratch(size_t(w) * h);
      ASSERT_EQ(i_wdInverseTransformLut(state, w, h, stride, tables, line.data(), scratch.data(),
                                        looked.data()),
                0u);
      EXPECT_EQ(looked, direct) << w << " x " << h << (wide ? " wide" : "");
    }
  }
  ip_freeHeader(state, tables);
  state.failAllocation(1);
  EXPECT_EQ(i_wdMakeMulTables(state, kWaveOddTaps, kWaveEvenTaps, &tables), kIpNoMemory);
  EXPECT_EQ(tables, nullptr);
  EXPECT_EQ(state.liveBlocks(), 0);
}

// ---- the other synthesis routines ----

// The analyses the integer and 4-tap routines invert, written from their lifting steps, on one
// line (low half, then high half, as the planes hold it).
void analyse13x7(std::vector<int32_t>& v) {
  const int32_t n = int32_t(v.size()), half = (n + 1) / 2;
  if (n < 2) return;
  std::vector<int32_t> x(size_t(n) + 8);
  int32_t* s = x.data() + 4;
  auto at = [&](int32_t k) { return s[wdMirrored(k, n)]; };
  for (int32_t i = 0; i < n; ++i) s[i] = v[i];
  for (int32_t p = 1; p < n; p += 2) {
    s[p] -= (9 * (at(p - 1) + at(p + 1)) - (at(p - 3) + at(p + 3)) + 8) >> 4;
  }
  for (int32_t p = 0; p < n; p += 2) {
    s[p] += (9 * (at(p - 1) + at(p + 1)) - (at(p - 3) + at(p + 3)) + 16) >> 5;
  }
  for (int32_t i = 0; i < n; ++i) v[(i & 1) == 0 ? i / 2 : half + i / 2] = s[i];
}

void analyseTwoTen(std::vector<int32_t>& v) {
  const int32_t n = int32_t(v.size()), half = (n + 1) / 2, highs = n - half;
  std::vector<int32_t> s(half), t(highs);
  for (int32_t i = 0; i < highs; ++i) {
    s[i] = (v[2 * i] + v[2 * i + 1]) >> 1;
    t[i] = v[2 * i] - v[2 * i + 1];
  }
  if (half > highs) s[half - 1] = v[n - 1];
  auto at = [&](int32_t j) { return s[std::clamp(j, 0, half - 1)]; };
  for (int32_t i = 0; i < half; ++i) v[i] = s[i];
  for (int32_t i = 0; i < highs; ++i) {
    v[half + i] = t[i] + ((22 * (at(i + 1) - at(i - 1)) - 3 * (at(i + 2) - at(i - 2)) + 32) >> 6);
  }
}

void analyseD4(std::vector<int32_t>& v) {
  const int32_t n = int32_t(v.size()), half = (n + 1) / 2, highs = n - half;
  if (n < 2) return;
  std::vector<double> d1(highs), s1(half);
  for (int32_t i = 0; i < highs; ++i) d1[i] = v[2 * i + 1] - 1.732051 * v[2 * i];
  auto d = [&](int32_t j) { return d1[std::clamp(j, 0, highs - 1)]; };
  for (int32_t i = 0; i < half; ++i) s1[i] = v[2 * i] + 0.433013 * d(i) - 0.066987 * d(i - 1);
  for (int32_t i = 0; i < half; ++i) v[i] = int32_t(std::lround(s1[i] / 0.517638));
  for (int32_t i = 0; i < highs; ++i) {
    v[half + i] = int32_t(std::lround((d1[i] + s1[std::min(i + 1, half - 1)]) / 1.931852));
  }
}

using Analysis = void (*)(std::vector<int32_t>&);

// Columns first, then rows: the synthesis undoes rows first, then columns.
void analysePlane(Analysis a, std::vector<int16_t>& plane, int32_t stride, int32_t w, int32_t h) {
  std::vector<int32_t> line;
  for (int32_t x = 0; x < w; ++x) {
    line.assign(size_t(h), 0);
    for (int32_t y = 0; y < h; ++y) line[y] = plane[size_t(y) * stride + x];
    a(line);
    for (int32_t y = 0; y < h; ++y) plane[size_t(y) * stride + x] = int16_t(line[y]);
  }
  for (int32_t y = 0; y < h; ++y) {
    line.assign(plane.begin() + size_t(y) * stride, plane.begin() + size_t(y) * stride + w);
    a(line);
    for (int32_t x = 0; x < w; ++x) plane[size_t(y) * stride + x] = int16_t(line[x]);
  }
}

struct RoundTrip {
  const char* name;
  uint32_t flags;
  Analysis analysis;
  int32_t smallest;   // the shortest line the analysis is written for
  int32_t tolerance;  // 0: exact
};

// Each routine rebuilds the plane its analysis made from a random picture: the integer
// liftings exactly, the floating-point one to the rounding of its coefficients.  Flags that
// hold several bits choose in the documented order.
TEST(WaveletSynthesisByType, InvertsItsAnalysis) {
  const RoundTrip cases[] = {
      {"13/7", kWaveSynthesis13x7, analyse13x7, 1, 0},
      {"13/7 before the others", kWaveSynthesis13x7 | kWaveSynthesisD4 | kWaveSynthesisTwoTen,
       analyse13x7, 1, 0},
      {"two-ten", kWaveSynthesisTwoTen, analyseTwoTen, 1, 0},
      {"4-tap", kWaveSynthesisD4, analyseD4, 2, 2},
      {"4-tap before two-ten", kWaveSynthesisD4 | kWaveSynthesisTwoTen, analyseD4, 2, 2},
  };
  CountedState state;
  uint32_t seed = 7;
  for (const RoundTrip& c : cases) {
    for (int32_t w = c.smallest; w <= 9; ++w) {
      for (int32_t h = c.smallest; h <= 9; h += (h < 4 ? 1 : 5)) {
        const int32_t stride = w + 1;
        std::vector<int16_t> picture = randomPlane(seed, size_t(stride) * h, 1000, false);
        std::vector<int16_t> plane = picture;
        analysePlane(c.analysis, plane, stride, w, h);
        ASSERT_EQ(i_wdInverseTransformByType(state, c.flags, w, h, stride, plane.data()), 0u);
        EXPECT_LE(maxDifference(plane, picture), c.tolerance) << c.name << " " << w << "x" << h;
      }
    }
  }
  EXPECT_EQ(state.liveBlocks(), 0);
}

// Lines worked out by hand from the steps (one row, so every column is one sample: the
// integer routines keep it, the 4-tap one scales it by 0.517638 x 1.366026 = 0.707107).
TEST(WaveletSynthesisByType, HandWorkedLines) {
  const struct {
    uint32_t flags;
    std::vector<int16_t> in, want;
  } cases[] = {
      // even: 10 - (9 (0 + 0) - 0 + 16) >> 5 = 10; odd 0: (9 (10 + 20) - (20 + 20) + 8) >> 4.
      {kWaveSynthesis13x7, {10, 20, 0, 0}, {10, 14, 20, 21}},
      // predict (22 (20 - 10) - 3 (20 - 10) + 32) >> 6 = 3, t = -3: 10 - 1 = 9, 9 + 3 = 12.
      {kWaveSynthesisTwoTen, {10, 20, 0, 0}, {9, 12, 19, 22}},
      // Odd: s = 10, 20, 30; predict 1 is (22 (30 - 10) - 3 (30 - 10) + 32) >> 6 = 6, t = -6:
      // 20 - 3 = 17, 17 + 6 = 23; the lone last low-pass value is its sample.
      {kWaveSynthesisTwoTen, {10, 20, 30, 0, 0}, {9, 12, 17, 23, 30}},
      // d2 = 193.1852, d1 = [193.1852, 0]: x = -70.711, 70.711, 12.941, 22.414 by rows.
      {kWaveSynthesisD4, {0, 0, 100, 0}, {-50, 50, 9, 16}},
  };
  CountedState state;
  for (const auto& c : cases) {
    std::vector<int16_t> plane = c.in;
    ASSERT_EQ(i_wdInverseTransformByType(state, c.flags, int32_t(plane.size()), 1,
                                         int32_t(plane.size()), plane.data()),
              0u);
    EXPECT_EQ(plane, c.want) << c.flags;
  }
}

// The 9/7 lifting steps compute the filter form's synthesis up to rounding, every size; and a
// constant 4 x 4 low band of 64 in an 8 x 8 level comes out at each routine's gain: 32 for
// the 9/7 and 4-tap forms (1 / sqrt 2 per direction), 64 for the integer ones.
TEST(WaveletSynthesisByType, LiftingAgreesWithTheFilterFormAndGains) {
  CountedState state;
  uint32_t seed = 2024;
  for (int32_t w = 1; w <= 12; ++w) {
    for (int32_t h = 1; h <= 12; ++h) {
      const int32_t stride = w + 3;
      std::vector<int16_t> filter = randomPlane(seed, size_t(stride) * h, 500, false);
      std::vector<int16_t> lifted = filter;
      ASSERT_NO_FATAL_FAILURE(filterForm(state, w, h, stride, filter));
      ASSERT_EQ(i_wdInverseTransformByType(state, 0, w, h, stride, lifted.data()), 0u);
      EXPECT_LE(maxDifference(lifted, filter), 2) << w << " x " << h;
    }
  }
  const struct {
    uint32_t flags;
    int16_t want;
  } gains[] = {
      {0, 32}, {kWaveSynthesisD4, 32}, {kWaveSynthesis13x7, 64}, {kWaveSynthesisTwoTen, 64}};
  for (const auto& g : gains) {
    std::vector<int16_t> plane(64, 0);
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 4; ++x) plane[size_t(y) * 8 + x] = 64;
    }
    ASSERT_EQ(i_wdInverseTransformByType(state, g.flags, 8, 8, 8, plane.data()), 0u);
    EXPECT_EQ(plane, std::vector<int16_t>(64, g.want)) << g.flags;
  }
  std::vector<int16_t> plane(64, 1);
  state.failAllocation(1);
  EXPECT_EQ(i_wdInverseTransformByType(state, 0, 8, 8, 8, plane.data()), kIpNoMemory);
  EXPECT_EQ(plane, std::vector<int16_t>(64, 1));
  EXPECT_EQ(state.liveBlocks(), 0);
}

// ---- arithmetic decoding ----

}  // namespace
