// Tests of binary morphology against Leptonica: dilation, erosion (hit-or-miss), opening,
// closing and the closing with margins, for every predefined structuring element, at both word
// sizes, on images whose set pixels touch the borders and whose frames are full of set pixels.
//
// Conventions compared like with like:
//  - Pixels outside the image count as 0 for both operations here.  That is Leptonica's
//    asymmetric boundary condition (its default, set explicitly below): its erosion clears the
//    strips that a hit's shift leaves uncovered.  Under its symmetric condition it would treat
//    them as 1 and the two would differ at the borders by design.
//  - Element (row i, column j) with origin (cx, cy) stands for the offset (j - cx, i - cy) in both
//    libraries, and both apply dilation unreflected.  The Leptonica elements are built here with
//    the same origin as ours; Leptonica's brick builders would put the origin of an even brick at
//    its upper middle (w / 2) where ours lies at (w - 1) / 2, so they are not used.
//  - Leptonica's pixErode, pixOpen and pixClose look at hits only; our erosion also honours
//    misses, which is Leptonica's pixHMT.  For elements with misses the expected results are
//    therefore composed: erosion = pixHMT, opening = pixDilate(pixHMT), closing =
//    pixHMT(pixDilate), safe closing the same on an image bordered by the element's size.

#include <leptonica/allheaders.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imagelib/pixr.h"
#include "imagelib/strel.h"
#include "tests/imagelib/ipfixture.h"

namespace {

uint8_t* imageRow(pixr* p, int32_t y) {
  return p->data + int64_t(p->frame + y) * p->bytesPerLine + p->frame / 8;
}

int32_t wordsOf(int32_t width) {
  return (width + 31) / 32;
}

uint32_t lastMask(int32_t width) {
  const int32_t r = width % 32;
  return r == 0 ? ~0u : ~0u << (32 - r);
}

// Fills p's image area from l (same size) and sets every other bit of p's buffer: frame, row
// padding beyond it, everything.
void fromLeptonica(IPWState* state, PIX* l, pixr* p) {
  const int32_t fh = p->height + 2 * p->frame;
  memset(p->data, 0xFF, size_t(fh) * p->bytesPerLine);
  const int32_t wpl = pixGetWpl(l), n = wordsOf(p->width);
  for (int32_t y = 0; y < p->height; ++y) memcpy(imageRow(p, y), pixGetData(l) + y * wpl, 4 * n);
  ASSERT_EQ(0u, w_fillFrame(state, p, 1));
}

// "" when p's image area equals l, else where they first differ.
std::string difference(pixr* p, PIX* l) {
  if (int32_t(pixGetWidth(l)) != p->width || int32_t(pixGetHeight(l)) != p->height) return "size";
  const int32_t wpl = pixGetWpl(l), n = wordsOf(p->width);
  for (int32_t y = 0; y < p->height; ++y) {
    const uint8_t* ours = imageRow(p, y);
    for (int32_t k = 0; k < n; ++k) {
      uint32_t a;
      memcpy(&a, ours + 4 * k, 4);
      uint32_t b = pixGetData(l)[y * wpl + k];
      const uint32_t mask = k == n - 1 ? lastMask(p->width) : ~0u;
      if (((a ^ b) & mask) != 0) {
        return "row " + std::to_string(y) + " word " + std::to_string(k);
      }
    }
  }
  return "";
}

// True when every frame pixel of p is 0.
bool frameClear(pixr* p) {
  for (int32_t y = -p->frame; y < p->height + p->frame; ++y) {
    for (int32_t x = -p->frame; x < p->width + p->frame; ++x) {
      const bool inside = x >= 0 && y >= 0 && x < p->width && y < p->height;
      if (!inside && pixelAt(p, x, y) != 0) return false;
    }
  }
  return true;
}

SEL* toSel(const Strel* s) {
  SEL* sel = selCreate(s->height, s->width, nullptr);
  selSetOrigin(sel, s->originY, s->originX);
  for (int32_t i = 0; i < s->height; ++i) {
    for (int32_t j = 0; j < s->width; ++j) selSetElement(sel, i, j, s->rows[i][j]);
  }
  return sel;
}

bool hasMiss(const Strel* s) {
  for (int32_t i = 0; i < s->height; ++i) {
    for (int32_t j = 0; j < s->width; ++j) {
      if (s->rows[i][j] == kStrelMiss) return true;
    }
  }
  return false;
}

// Test images: random fields of two densities with every border line set, and blocks.
PIX* testImage(int32_t w, int32_t h, int kind, std::mt19937& rng) {
  PIX* l = pixCreate(w, h, 1);
  std::bernoulli_distribution dense(0.55), sparse(0.07);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      bool on = false;
      if (kind == 0) on = dense(rng);
      if (kind == 1) on = sparse(rng) || x == 0 || y == 0 || x == w - 1 || y == h - 1;
      if (kind == 2) on = ((x / 7) + (y / 5)) % 3 != 0 || (x == w - 1 && y % 2 == 0);
      if (on) pixSetPixel(l, x, y, 1);
    }
  }
  return l;
}

constexpr int32_t kSizes[][2] = {{1, 1},  {3, 2},   {7, 5},   {31, 33},
                                 {32, 8}, {33, 19}, {64, 40}, {97, 61}};

class MorphVsLeptonica : public IpTest, public ::testing::WithParamInterface<int> {};

TEST_P(MorphVsLeptonica, PredefinedElementsMatchLeptonica) {
  plat_forceWordSize(GetParam());
  resetMorphBoundaryCondition(ASYMMETRIC_MORPH_BC);
  ASSERT_EQ(0u, w_makeStdStrels(state));
  ASSERT_EQ(0u, w_makeStdStrels2(state));
  std::vector<int32_t> ids;
  for (int32_t id = 1; id <= 56; ++id) ids.push_back(id);
  ids.push_back(64);
  ids.push_back(65);

  std::mt19937 rng(77 + GetParam());
  int64_t compared = 0;
  for (const auto& size : kSizes) {
    for (int kind = 0; kind < 3; ++kind) {
      PIX* image = testImage(size[0], size[1], kind, rng);
      pixr* src = make(size[0], size[1], 1);
      fromLeptonica(state, image, src);
      if (GetParam() == 8) {
        ASSERT_EQ(src->bytesPerLine % 8, 0);
      }
      for (int32_t id : ids) {
        SCOPED_TRACE("element " + std::to_string(id) + ", image " + std::to_string(size[0]) +
                     " x " + std::to_string(size[1]) + " kind " + std::to_string(kind));
        Strel* s = nullptr;
        ASSERT_EQ(0u, w_getStrel(state, id, &s));
        SEL* sel = toSel(s);
        const bool misses = hasMiss(s);

        PIX* dil = pixDilate(nullptr, image, sel);
        PIX* ero = pixHMT(nullptr, image, sel);
        PIX* opened = pixDilate(nullptr, ero, sel);
        PIX* closed = pixHMT(nullptr, dil, sel);
        PIX* bordered = pixAddBorderGeneral(image, s->width, s->width, s->height, s->height, 0);
        PIX* bd = pixDilate(nullptr, bordered, sel);
        PIX* bc = pixHMT(nullptr, bd, sel);
        PIX* safe = pixRemoveBorderGeneral(bc, s->width, s->width, s->height, s->height);
        if (!misses) {
          // Without misses the composed results are Leptonica's own operations.
          PIX* e = pixErode(nullptr, image, sel);
          PIX* o = pixOpen(nullptr, image, sel);
          PIX* c = pixClose(nullptr, image, sel);
          PIX* cs = pixCloseSafe(nullptr, image, sel);
          int same = 0;
          pixEqual(e, ero, &same);
          EXPECT_TRUE(same);
          pixEqual(o, opened, &same);
          EXPECT_TRUE(same);
          pixEqual(c, closed, &same);
          EXPECT_TRUE(same);
          pixEqual(cs, safe, &same);
          EXPECT_TRUE(same);
          pixDestroy(&e);
          pixDestroy(&o);
          pixDestroy(&c);
          pixDestroy(&cs);
        }

        struct Op {
          const char* name;
          PIX* expected;
          uint32_t (*run)(IPWState*, pixr*, Strel*, pixr**);
        };
        const Op ops[] = {{"dilate", dil, w_dilateBinary},
                          {"erode", ero, w_erodeBinary},
                          {"open", opened, w_openBinary},
                          {"close", closed, w_closeBinary},
                          {"safe close", safe, [](IPWState* st, pixr* p, Strel* e, pixr** o) {
                             return w_closeBinarySafe(st, p, e, 0, 0, o);
                           }}};
        for (const Op& op : ops) {
          pixr* out = nullptr;
          ASSERT_EQ(0u, op.run(state, src, s, &out)) << op.name;
          EXPECT_EQ("", difference(out, op.expected)) << op.name;
          EXPECT_TRUE(frameClear(out)) << op.name;
          w_destroyPixr(state, &out);
          ++compared;
        }
        pixDestroy(&dil);
        pixDestroy(&ero);
        pixDestroy(&opened);
        pixDestroy(&closed);
        pixDestroy(&bordered);
        pixDestroy(&bd);
        pixDestroy(&bc);
        pixDestroy(&safe);
        selDestroy(&sel);
      }
      pixDestroy(&image);
    }
  }
  EXPECT_EQ(compared, int64_t(std::size(kSizes)) * 3 * int64_t(ids.size()) * 5);
}

INSTANTIATE_TEST_SUITE_P(WordSizes, MorphVsLeptonica, ::testing::Values(4, 8),
                         [](const ::testing::TestParamInfo<int>& word) {
                           return "leptonica_word" + std::to_string(word.param);
                         });

}  // namespace
