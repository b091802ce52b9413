// Tests of the raster engine and the validating raster operation: a differential test against
// Leptonica's pixRasterop (the same truth tables, Leptonica's op being our op >> 1, and the same
// most-significant-bit-first 32-bit row words), the engine's edge cases, rectangles far outside
// the images, and the logic operations.

#include <leptonica/allheaders.h>

#include <climits>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "imagelib/pixr.h"
#include "tests/imagelib/ipfixture.h"

namespace {

// Words of the framed area of a one-channel record: row r, word i.
uint32_t* framedRow(pixr* p, int32_t r) {
  return reinterpret_cast<uint32_t*>(p->data + int64_t(r) * p->bytesPerLine);
}

// A Leptonica image holding the framed area of p, word for word.
PIX* toLeptonica(pixr* p) {
  const int32_t fw = p->width + 2 * p->frame, fh = p->height + 2 * p->frame;
  PIX* l = pixCreate(fw, fh, p->depth);
  const int32_t wpl = pixGetWpl(l);
  for (int32_t r = 0; r < fh; ++r) memcpy(pixGetData(l) + r * wpl, framedRow(p, r), 4 * wpl);
  return l;
}

void fillRandom(pixr* p, std::mt19937& rng) {
  const int32_t fh = p->height + 2 * p->frame;
  for (int32_t r = 0; r < fh; ++r) {
    for (int32_t i = 0; i < p->bytesPerLine / 4; ++i) framedRow(p, r)[i] = rng();
  }
}

struct Rect {
  int32_t x, y, w, h;
};

// Leptonica's own clipping of a rectangle in framed coordinates, for the functions that it
// draws without looking at the source (and so without clipping by it).
void clipBoth(Rect& d, int32_t& sx, int32_t& sy, int32_t dw, int32_t dh, int32_t sw, int32_t sh) {
  if (d.x < 0) sx -= d.x, d.w += d.x, d.x = 0;
  if (sx < 0) d.x -= sx, d.w += sx, sx = 0;
  if (d.x + d.w > dw) d.w = dw - d.x;
  if (sx + d.w > sw) d.w = sw - sx;
  if (d.y < 0) sy -= d.y, d.h += d.y, d.y = 0;
  if (sy < 0) d.y -= sy, d.h += sy, sy = 0;
  if (d.y + d.h > dh) d.h = dh - d.y;
  if (sy + d.h > sh) d.h = sh - sy;
}

// Depth and word size: the layout of 8-byte words moves the data pointer and pads the rows.
class RasterVsLeptonica : public IpTest,
                          public ::testing::WithParamInterface<std::tuple<int32_t, int32_t>> {};

TEST_P(RasterVsLeptonica, RasteropMatchesLeptonicaPixRasterop) {
  const int32_t depth = std::get<0>(GetParam());
  plat_forceWordSize(std::get<1>(GetParam()));
  std::mt19937 rng(1234 + depth);
  auto uniform = [&](int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
  };
  int64_t cases = 0;
  for (int32_t frame : {0, 32}) {
    for (int32_t trial = 0; trial < 3; ++trial) {
      pixr* dst = make(uniform(1, 140), uniform(1, 30), depth, frame);
      pixr* src = make(uniform(1, 140), uniform(1, 30), depth, trial == 1 ? 32 - frame : frame);
      fillRandom(src, rng);
      const int32_t dfw = dst->width + 2 * frame, dfh = dst->height + 2 * frame;
      const int32_t g = src->frame;
      const int32_t sfw = src->width + 2 * g, sfh = src->height + 2 * g;
      PIX* lsrc = toLeptonica(src);
      std::vector<uint8_t> before(size_t(dfh) * dst->bytesPerLine);
      for (int32_t k = 0; k < 80; ++k) {
        fillRandom(dst, rng);
        memcpy(before.data(), dst->data, before.size());
        const Rect r{uniform(-dst->width / 2 - 45, dst->width + 45),
                     uniform(-dst->height / 2 - 45, dst->height + 45), uniform(-4, dst->width + 70),
                     uniform(-4, dst->height + 70)};
        const int32_t sx = uniform(-src->width / 2 - 45, src->width + 45);
        const int32_t sy = uniform(-src->height / 2 - 45, src->height + 45);
        for (uint32_t fn = 0; fn < 16; ++fn) {
          for (int withSource = 0; withSource < 2; ++withSource) {
            for (uint32_t noClip = 0; noClip < 2; ++noClip) {
              const uint32_t colour = (k & 1) != 0 ? 32u : 0u;
              const uint32_t op = (fn << 1) | noClip | (withSource ? 0 : colour);
              memcpy(dst->data, before.data(), before.size());
              PIX* ldst = toLeptonica(dst);

              // Ours.
              ASSERT_LE(w_rasterop(state, sx, sy, withSource ? src : nullptr, op, r.x, r.y, r.w,
                                   r.h, dst),
                        2u);

              // Leptonica, in framed coordinates.  A clipped operation is first cut at the
              // image areas' left and top edges, which Leptonica does not know.
              Rect d = r;
              int32_t lsx = sx, lsy = sy;
              if (noClip == 0) {
                if (d.x < 0) lsx -= d.x, d.w += d.x, d.x = 0;
                if (d.y < 0) lsy -= d.y, d.h += d.y, d.y = 0;
                if (withSource) {
                  if (lsx < 0) d.x -= lsx, d.w += lsx, lsx = 0;
                  if (lsy < 0) d.y -= lsy, d.h += lsy, lsy = 0;
                }
              }
              d.x += frame, d.y += frame;
              lsx += g, lsy += g;
              if (!withSource) lsx = d.x, lsy = d.y;  // the constant lies under the rectangle
              const bool usesSource = fn != 0 && fn != 5 && fn != 10 && fn != 15;
              PIX* constant = nullptr;
              PIX* from = lsrc;
              if (!withSource) {
                constant = pixCreate(dfw, dfh, depth);
                if (colour != 0) pixSetAll(constant);
                from = constant;
              }
              if (d.w > 0 && d.h > 0) {
                if (usesSource) {
                  pixRasterop(ldst, d.x, d.y, d.w, d.h, int32_t(fn), from, lsx, lsy);
                } else {
                  const int32_t fw = withSource ? sfw : dfw, fh = withSource ? sfh : dfh;
                  clipBoth(d, lsx, lsy, dfw, dfh, fw, fh);
                  if (d.w > 0 && d.h > 0) {
                    pixRasterop(ldst, d.x, d.y, d.w, d.h, int32_t(fn), nullptr, 0, 0);
                  }
                }
              }
              if (constant != nullptr) pixDestroy(&constant);

              // Every word of the framed rows as Leptonica has it; the rest of our rows as it
              // was.
              const int32_t wpl = pixGetWpl(ldst);
              for (int32_t row = 0; row < dfh; ++row) {
                const uint32_t* ours = framedRow(dst, row);
                const uint32_t* theirs = pixGetData(ldst) + row * wpl;
                for (int32_t i = 0; i < wpl; ++i) {
                  ASSERT_EQ(theirs[i], ours[i])
                      << "depth " << depth << " frame " << frame << " fn " << fn << " src "
                      << withSource << " noclip " << noClip << " rect " << r.x << "," << r.y << " "
                      << r.w << "x" << r.h << " from " << sx << "," << sy << " row " << row
                      << " word " << i;
                }
                ASSERT_EQ(
                    0, memcmp(ours + wpl, before.data() + size_t(row) * dst->bytesPerLine + 4 * wpl,
                              dst->bytesPerLine - 4 * wpl));
              }
              pixDestroy(&ldst);
              ++cases;
            }
          }
        }
      }
      pixDestroy(&lsrc);
      drop(dst);
      drop(src);
    }
  }
  EXPECT_EQ(2 * 3 * 80 * 64, cases);
}

INSTANTIATE_TEST_SUITE_P(DepthsAndWordSizes, RasterVsLeptonica,
                         ::testing::Combine(::testing::Values(1, 2, 4, 8, 16),
                                            ::testing::Values(4, 8)));

TEST_F(IpTest, EngineEdgeCases) {
  pixr* p = make(64, 8, 1);
  const int32_t line = p->bytesPerLine;
  auto engine = [&](int32_t x, int32_t y, int32_t w, int32_t h, uint32_t op) {
    return i_rasterop(state, p->data, 128, 72, 32, 32, x, y, w, h, 1, line, op, nullptr, 0, 0, 0, 0,
                      0, 0, 0, 0);
  };
  EXPECT_EQ(0u, engine(0, 0, 0, 5, kRopSet));
  EXPECT_EQ(kIpBadParam, engine(0, 0, -1, 5, kRopSet));
  EXPECT_EQ(kIpBadParam, engine(-20, 0, 10, 5, kRopSet));
  EXPECT_EQ(0u, engine(-10, 0, 10, 5, kRopSet));
  EXPECT_EQ(0u, engine(100, 0, 10, 5, kRopSet));  // starts right of the framed area
  for (int32_t x = -32; x < 96; ++x) EXPECT_EQ(0u, pixelAt(p, x, 0)) << x;
  EXPECT_EQ(kIpBadDepth, i_rasterop(state, p->data, 128, 72, 32, 32, 0, 0, 4, 4, 32, line, kRopSet,
                                    nullptr, 0, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(kIpBadDepth, i_rasterop(state, p->data, 128, 72, 32, 32, 0, 0, 4, 4, 8, line, kRopSrc,
                                    p->data, 128, 72, 0, 0, 32, 32, 4, line));

  // Without clipping, x = -32 reaches the framed area's first column; x = -40 loses 8 columns.
  EXPECT_EQ(0u, engine(-32, 0, 10, 1, kRopSet | kRopNoClip));
  EXPECT_EQ(1u, pixelAt(p, -32, 0));
  EXPECT_EQ(1u, pixelAt(p, -23, 0));
  EXPECT_EQ(0u, pixelAt(p, -22, 0));
  EXPECT_EQ(0u, engine(-40, 1, 10, 1, kRopSet | kRopNoClip));
  EXPECT_EQ(1u, pixelAt(p, -32, 1));
  EXPECT_EQ(1u, pixelAt(p, -31, 1));
  EXPECT_EQ(0u, pixelAt(p, -30, 1));

  // Op 20 changes nothing; op 24 without a source clears, 24 + 32 sets.
  pixr* g = make(16, 4, 8);
  for (int32_t x = 0; x < 16; ++x) setPixelAt(g, x, 0, 0x55);
  EXPECT_EQ(0u, w_rasterop(state, 0, 0, nullptr, kRopDst, 0, 0, 16, 1, g));
  EXPECT_EQ(0x55u, pixelAt(g, 7, 0));
  EXPECT_EQ(0u, w_rasterop(state, 0, 0, nullptr, kRopSrc | kRopOnes, 2, 0, 3, 1, g));
  for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(x >= 2 && x < 5 ? 0xFFu : 0x55u, pixelAt(g, x, 0));
  EXPECT_EQ(0u, w_rasterop(state, 0, 0, nullptr, kRopSrc, 0, 0, 16, 1, g));
  EXPECT_EQ(0u, pixelAt(g, 3, 0));

  // A copy of a rectangle one row down onto itself repeats its first row.
  for (int32_t x = 0; x < 16; ++x) setPixelAt(g, x, 0, uint32_t(x * 9));
  EXPECT_EQ(0u, w_rasterop(state, 1, 0, g, kRopSrc, 1, 1, 13, 3, g));
  for (int32_t y = 1; y < 4; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      EXPECT_EQ(x >= 1 && x < 14 ? uint32_t(x * 9) : 0u, pixelAt(g, x, y)) << x << "," << y;
    }
  }
}

TEST_F(IpTest, ShiftedCopyWritesExactlyItsColumns) {
  pixr* src = make(80, 2, 1);
  pixr* dst = make(80, 2, 1);
  for (int32_t x = 0; x < 80; ++x) setPixelAt(src, x, 0, 1);
  for (int32_t x = 0; x < 80; ++x) setPixelAt(dst, x, 1, 1);
  ASSERT_EQ(0u, w_rasterop(state, 3, 0, src, kRopSrc, 5, 0, 40, 2, dst));
  for (int32_t x = -32; x < 112; ++x) {
    EXPECT_EQ(x >= 5 && x < 45 ? 1u : 0u, pixelAt(dst, x, 0)) << x;
    EXPECT_EQ(x >= 0 && x < 80 && !(x >= 5 && x < 45) ? 1u : 0u, pixelAt(dst, x, 1)) << x;
  }
}

TEST_F(IpTest, ChannelsOfTheValidatingRasterop) {
  pixr* rgb = make(10, 4, 8, kPixrFrame, 3);
  pixr* grey = make(10, 4, 8);
  EXPECT_EQ(kIpChannelsDiffer, w_rasterop(state, 0, 0, grey, kRopSrc, 0, 0, 4, 4, rgb));
  EXPECT_EQ(kIpChannelsDiffer, w_rasterop(state, 0, 0, rgb, kRopSrc, 0, 0, 4, 4, grey));
  ASSERT_EQ(0u, w_rasterop(state, 0, 0, nullptr, kRopSet, 1, 1, 2, 2, rgb));
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(0xFFu, pixelAt(rgb->channels[c], 2, 2));
    EXPECT_EQ(0u, pixelAt(rgb->channels[c], 3, 2));
  }
  grey->depth = 12;  // a depth the validator knows but the engine does not
  EXPECT_EQ(kIpBadDepth, w_rasterop(state, 0, 0, nullptr, kRopSet, 0, 0, 1, 1, grey));
  grey->depth = 8;
}

// Rectangles far outside the images, with exactly sized buffers, so that the sanitizer sees any
// access past the framed area.
TEST_F(IpTest, RectanglesFarOutsideStayInsideTheBuffers) {
  plat_forceWordSize(4);  // data at the buffer's start
  for (int32_t frame : {0, 32}) {
    for (int32_t depth : {1, 8, 16}) {
      const int32_t w = 50, h = 20;
      int32_t line = 0;
      uint32_t size = 0;
      ASSERT_EQ(0u, i_calcLineSizes(state, w, h, depth, frame, &line, &size));
      const size_t exact = size_t(line) * (h + 2 * frame);
      std::vector<uint8_t*> blocks;
      pixr* img[2] = {};
      for (auto& p : img) {
        blocks.push_back(static_cast<uint8_t*>(malloc(exact)));
        memset(blocks.back(), 0x5A, exact);
        ASSERT_EQ(0u, w_makePixrHeader(state, w, h, depth, 0, 0, frame, blocks.back(), &p));
        ASSERT_EQ(blocks.back(), p->data);
      }
      const Rect far[] = {{w + 40, 0, 30, h},       {0, h + 40, w, 30},
                          {w + 40, h + 40, 30, 30}, {w - 5, h - 5, 100, 100},
                          {-100, -100, 400, 400},   {w + 2 * frame - 1, 0, 8, 8}};
      for (const Rect& r : far) {
        for (uint32_t op :
             {kRopSet, kRopSet | kRopNoClip, kRopSrc, kRopSrc | kRopNoClip, kRopXor | kRopNoClip}) {
          const bool src = (op >> 1) == (kRopSrc >> 1) || (op >> 1) == (kRopXor >> 1);
          const uint32_t rc = w_rasterop(state, r.x - 3, r.y + 2, src ? img[1] : nullptr, op, r.x,
                                         r.y, r.w, r.h, img[0]);
          EXPECT_LE(rc, 2u);
          EXPECT_EQ(
              0u,
              w_rasterop(state, r.x, r.y, img[0], op, r.x - 7, r.y - 1, r.w, r.h, img[1]) & ~2u);
        }
      }
      for (auto& p : img) w_destroyPixrHeader(state, &p);
      for (uint8_t* b : blocks) free(b);
    }
  }
}

TEST_F(IpTest, LogicOperations) {
  pixr* src = make(20, 6, 1);
  pixr* dst = make(30, 10, 1);
  ASSERT_EQ(0u, w_rasterop(state, 0, 0, nullptr, kRopSet, 0, 0, 20, 6, src));
  ASSERT_EQ(0u, w_rasterop(state, 0, 0, nullptr, kRopSet, 0, 0, 30, 10, dst));
  EXPECT_EQ(kIpBadParam, w_logicOp(state, src, 7, dst));
  ASSERT_EQ(0u, w_logicOp(state, src, 4, dst));  // dst AND NOT src
  EXPECT_EQ(0u, pixelAt(dst, 19, 5));
  EXPECT_EQ(1u, pixelAt(dst, 20, 5));
  ASSERT_EQ(0u, w_logicOp(state, src, 5, dst));  // copy, the rest cleared
  for (int32_t y = 0; y < 10; ++y) {
    for (int32_t x = 0; x < 30; ++x) {
      EXPECT_EQ(x < 20 && y < 6 ? 1u : 0u, pixelAt(dst, x, y)) << x << "," << y;
    }
  }
  pixr* grey = make(20, 6, 8);
  EXPECT_EQ(kIpDimensionsDiffer, w_logicOp(state, grey, 1, dst));
  pixr* rgb = make(20, 6, 8, kPixrFrame, 3);
  EXPECT_EQ(kIpChannelsDiffer, w_logicOp(state, grey, 1, rgb));
  EXPECT_EQ(kIpNullPointer, w_logicOp(state, nullptr, 1, rgb));
  pixr* unframed = make(20, 6, 8, 0);
  EXPECT_EQ(kIpPixrNeedsFrame, w_logicOp(state, unframed, 1, grey));
}

}  // namespace
