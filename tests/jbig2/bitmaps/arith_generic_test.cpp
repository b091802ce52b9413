// The arithmetic generic-region templates over the MQ decoder of this library (every decision
// 6, a set pixel): the contexts they form, checked pixel by pixel against the template
// figures, typical prediction, the bitmap's edges and padding, and the template dispatch.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "jbig2/jb2.h"
#include "tests/jbig2/support/page_decoders.h"

namespace {

struct Px {
  int dx, dy;  // dy 99: adaptive pixel number dx
};
constexpr int kAt = 99;

// Context bit 0 first (T.88 Figures 3 to 6).
const std::vector<Px> kFigures[4] = {
    {{-1, 0},
     {-2, 0},
     {-3, 0},
     {-4, 0},
     {0, kAt},
     {2, -1},
     {1, -1},
     {0, -1},
     {-1, -1},
     {-2, -1},
     {1, kAt},
     {2, kAt},
     {1, -2},
     {0, -2},
     {-1, -2},
     {3, kAt}},
    {{-1, 0},
     {-2, 0},
     {-3, 0},
     {0, kAt},
     {2, -1},
     {1, -1},
     {0, -1},
     {-1, -1},
     {-2, -1},
     {2, -2},
     {1, -2},
     {0, -2},
     {-1, -2}},
    {{-1, 0}, {-2, 0}, {0, kAt}, {1, -1}, {0, -1}, {-1, -1}, {-2, -1}, {1, -2}, {0, -2}, {-1, -2}},
    {{-1, 0}, {-2, 0}, {-3, 0}, {-4, 0}, {0, kAt}, {1, -1}, {0, -1}, {-1, -1}, {-2, -1}, {-3, -1}},
};

struct Bits {
  int width, height;
  std::vector<uint8_t> px;
  int at(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? 0 : px[static_cast<size_t>(y) * width + x];
  }
};

unsigned referenceContext(int tmpl, const Bits& b, const int8_t* at, int x, int y) {
  unsigned c = 0;
  for (size_t k = 0; k < kFigures[tmpl].size(); ++k) {
    const Px& p = kFigures[tmpl][k];
    const int v = p.dy == kAt ? b.at(x + at[p.dx], y + at[4 + p.dx]) : b.at(x + p.dx, y + p.dy);
    c |= static_cast<unsigned>(v) << k;
  }
  return c;
}

struct Decode {
  std::vector<std::string> reports;
  VekState* state = jb2test::newState(&reports);
  VekImage* image = nullptr;
  Decode(int w, int h) { imNewAt0(state, kImTagPacked, w, h, &image); }
  ~Decode() {
    imFree(image);
    VekState_destroy(&state);
  }
  void load(const Bits& b) {
    for (int y = 0; y < b.height; ++y) {
      for (int x = 0; x < b.width; ++x) {
        if (b.at(x, y)) image->rows[y][x / 32] |= 0x80000000u >> (x % 32);
      }
    }
  }
  int pixel(int x, int y) const { return (image->rows[y][x / 32] >> (31 - x % 32)) & 1; }
  std::vector<unsigned> tracedContexts() const {
    std::vector<unsigned> out;
    for (const std::string& r : reports) {
      unsigned c = 0;
      if (std::sscanf(r.c_str(), "-2: (%x)", &c) == 1) out.push_back(c);
    }
    return out;
  }
};

TEST(ArithGenericTemplates, ContextsFollowTheTemplateFigures) {
  std::mt19937 rng(19);
  for (int tmpl = 0; tmpl < 4; ++tmpl) {
    for (int mode : {0, kJb2ArithTypicalPrediction}) {
      for (int trial = 0; trial < 6; ++trial) {
        const int w = 1 + static_cast<int>(rng() % 70), h = 1 + static_cast<int>(rng() % 6);
        // Random adaptive pixels, also right of and below the current pixel: the decoders
        // read whatever the bitmap holds there, 0 outside it.
        uint8_t t[9] = {static_cast<uint8_t>(tmpl)};
        for (int k = 1; k < 9; ++k) t[k] = static_cast<uint8_t>(static_cast<int>(rng() % 9) - 4);
        Bits b{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
        for (uint8_t& p : b.px) p = rng() & 1;
        Decode run(w, h);
        run.load(b);
        MqDecoder mq{};
        std::vector<uint8_t> contexts(65536);
        jb2ArithDecodeGenericTemplate(run.image, t, contexts.data(), &mq, mode);

        // The same decode by the figures: decision 6 sets each pixel; with typical prediction
        // 6 toggles the row flag, so every other row repeats the row above (row 0 is kept).
        std::vector<unsigned> expected;
        unsigned ltp = 0;
        for (int y = 0; y < h; ++y) {
          if (mode != 0) {
            ltp ^= 6;
            if (ltp != 0) {
              for (int x = 0; x < w && y > 0; ++x) b.px[y * w + x] = b.px[(y - 1) * w + x];
              continue;
            }
          }
          for (int x = 0; x < w; ++x) {
            expected.push_back(referenceContext(tmpl, b, reinterpret_cast<int8_t*>(t + 1), x, y));
            b.px[y * w + x] = 1;
          }
        }
        ASSERT_EQ(run.tracedContexts(), expected)
            << "template " << tmpl << " mode " << mode << " " << w << "x" << h;
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) ASSERT_EQ(run.pixel(x, y), b.at(x, y)) << x << "," << y;
        }
      }
    }
  }
}

TEST(ArithGenericTemplates, WrappedWordsPaddingAndUnknownTemplates) {
  std::vector<std::string> reports;
  VekState* state = jb2test::newState(&reports);
  Jb2File* file = nullptr;
  jb2NewFile(nullptr, nullptr, state, &file);
  MqDecoder mq{};
  // 37 pixels in rows 3 words apart: the pixels are set, the padding and the third word of
  // each row are not touched.
  std::vector<uint32_t> words(2 * 3, 0x00000A0Au);
  uint8_t t[9] = {1, 3, 0, 0, 0, static_cast<uint8_t>(-1), 0, 0, 0};
  ASSERT_EQ(jb2ArithDecodeGeneric(words.data(), 37, 2, 3, t, nullptr, file, &mq), kJb2Ok);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(words[y * 3], 0xFFFFFFFFu);
    EXPECT_EQ(words[y * 3 + 1], 0xF8000A0Au);
    EXPECT_EQ(words[y * 3 + 2], 0x00000A0Au);
  }
  // A template above 3 leaves the bitmap as it was and still answers 0.
  std::vector<uint32_t> same(4, 0x12345678u);
  uint8_t five[9] = {5};
  std::vector<uint8_t> contexts(1024);
  EXPECT_EQ(jb2ArithDecodeGeneric(same.data(), 64, 2, 2, five, contexts.data(), file, &mq), kJb2Ok);
  EXPECT_EQ(same, std::vector<uint32_t>(4, 0x12345678u));
  jb2FreeFile(file);
  VekState_destroy(&state);
}

}  // namespace
