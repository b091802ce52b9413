// The Image operations whose edge cases the renders reach only end to end, held directly: the
// values each type conversion gives, the refusals by name, the bilevel value tables, the
// palette's white, nearest palette colours, the sampling path a size takes, the blit codes, the
// mask-layer composition and the scale work state's tables.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imagelib/pixr.h"
#include "reader/api/vu_api.h"
#include "reader/images/image.h"

namespace {

class ImageOps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VU_CreateInstance(nullptr, nullptr, &inst_), 0);
    in_ = FindInstance(inst_);
  }
  void TearDown() override { VU_DestroyInstance(inst_); }
  Image* Make(uint32_t w, uint32_t h, uint32_t type, uint32_t dpi = 300) {
    uint32_t id = 0;
    EXPECT_EQ(VU_CreateImage(inst_, w, h, dpi, dpi, type, &id), 0);
    return FindHandleAs<Image>(id);
  }
  pixr* Channel(Image* image, int32_t c) {
    pixr* p = image->library();
    if (p->channelCount > 1) w_getPixrChannel(in_->state(), p, c, &p);
    return p;
  }
  // The nibble of a 4-bit pixel: byte k of a row lies at k ^ 3, the left pixel high.
  static uint8_t* nibbleByte(pixr* p, int32_t x, int32_t y) {
    return p->data + int64_t(32 + y) * p->bytesPerLine + 16 + ((x / 2) ^ 3);
  }
  // Every channel of pixel (x, y) set to v.
  void Set(Image* image, int32_t x, int32_t y, uint32_t v) {
    for (int32_t c = 0; c < std::max<int32_t>(1, image->library()->channelCount); ++c) {
      pixr* p = Channel(image, c);
      if (p->depth == 4) {
        uint8_t* b = nibbleByte(p, x, y);
        *b = static_cast<uint8_t>(x % 2 == 0 ? (*b & 0x0F) | v << 4 : (*b & 0xF0) | v);
      } else {
        w_setPixel(in_->state(), p, x, y, v);
      }
    }
  }
  uint32_t Get(Image* image, int32_t x, int32_t y, int32_t c = 0) {
    pixr* p = Channel(image, c);
    if (p->depth == 4) {
      const uint8_t b = *nibbleByte(p, x, y);
      return x % 2 == 0 ? b >> 4 : b & 15u;
    }
    uint32_t v = 0;
    w_getPixel(in_->state(), p, x, y, &v);
    return v;
  }
  // The call's answer under a fresh error frame.
  template <typename Call>
  int32_t Answer(Call call) {
    in_->ClearError();
    return call();
  }
  uint32_t inst_ = 0;
  ImagingInstance* in_ = nullptr;
};

// One pixel of value v in a source type converted (as a copy) to a target type.
TEST_F(ImageOps, EachConversionGivesItsValues) {
  struct Case {
    const char* what;
    uint32_t from, value, to, flags, want;
  };
  const Case cases[] = {
      {"bilevel black to 8-bit grey", kImageBilevel, 1, kImageGray8, 0, 0},
      {"bilevel white to 8-bit grey", kImageBilevel, 0, kImageGray8, 0, 255},
      {"bilevel black to 4-bit grey", kImageBilevel, 1, kImageGray4, 0, 0},
      {"bilevel white to 4-bit grey", kImageBilevel, 0, kImageGray4, 0, 15},
      {"4-bit grey 5 to 8 bits", kImageGray4, 5, kImageGray8, 0, 85},
      {"8-bit grey 200 to 4 bits", kImageGray8, 200, kImageGray4, 0, 12},
      {"8-bit grey 247 to the palette", kImageGray8, 247, kImagePalette8, 0, 246},
      {"8-bit grey 248 to the palette", kImageGray8, 248, kImagePalette8, 0, 215},
      {"4-bit grey 4 to the palette", kImageGray4, 4, kImagePalette4, 0, 8},
      {"4-bit grey 11 to the palette", kImageGray4, 11, kImagePalette4, 0, 7},
      {"white RGB, weighted sum", kImageRgb24, 255, kImageGray8, 0, 254},
      {"white RGB, green channel", kImageRgb24, 255, kImageGray8, 4, 255},
  };
  for (const Case& c : cases) {
    Image* image = Make(4, 2, c.from);
    Set(image, 1, 0, c.value);
    Image* out = nullptr;
    ASSERT_EQ(Answer([&] { return image->ConvertType(c.to, c.flags, 0, 0, nullptr, &out); }), 0)
        << c.what;
    ASSERT_NE(out, nullptr) << c.what;
    EXPECT_EQ(out->type(), c.to) << c.what;
    EXPECT_EQ(Get(out, 1, 0), c.want) << c.what;
    delete out;
  }
}

TEST_F(ImageOps, WhatIsNotProvidedIsRefusedByName) {
  struct Case {
    const char* what;
    uint32_t type;
    std::function<int32_t(Image*)> call;
    int32_t want;
  };
  const uint8_t palette[768] = {};
  const uint8_t grey[3] = {128, 128, 128};
  const Case cases[] = {
      {"8-bit grey to bilevel", kImageGray8,
       [](Image* i) {
         Image* o = nullptr;
         const int32_t rc = i->ConvertType(kImageBilevel, 0, 0, 0, nullptr, &o);
         delete o;
         return rc;
       },
       ZK_RESULT_NOTIMPLEMENTED},
      {"grey to a palette with a caller palette", kImageGray8,
       [&](Image* i) {
         Image* o = nullptr;
         return i->ConvertType(kImagePalette8, 0, 0, 0, palette, &o);
       },
       ZK_RESULT_NOTIMPLEMENTED},
      {"a copy in its own type", kImageGray8,
       [](Image* i) {
         Image* o = nullptr;
         return i->ConvertGrayDepth(kImageGray8, 0, &o);
       },
       ZK_RESULT_BADPARAM},
      {"its own type in place", kImageGray8,
       [](Image* i) { return i->ConvertType(kImageGray8, 0, 0, 0, nullptr, nullptr); }, 0},
      {"cutting in place", kImageGray8,
       [](Image* i) {
         return i->CutRegion({1, 1, 2, 2}, nullptr);
       },
       ZK_RESULT_NOTIMPLEMENTED},
      {"a smoothed size of grey", kImageGray8,
       [](Image* i) {
         Image* o = nullptr;
         return i->ScaleToSize(8, 8, 1, &o);
       },
       ZK_RESULT_NOTIMPLEMENTED},
      {"a smoothed size of bilevel samples", kImageBilevel,
       [](Image* i) {
         Image* o = nullptr;
         const int32_t rc = i->ScaleToSize(8, 8, 1, &o);
         delete o;
         return rc;
       },
       0},
      {"a fill neither black nor white", kImageGray8,
       [&](Image* i) { return i->FillRect(nullptr, grey, nullptr); }, ZK_RESULT_NOTIMPLEMENTED},
      {"binarizing grey", kImageGray8,
       [](Image* i) {
         Image* o = nullptr;
         return i->Binarize(0, 1, &o);
       },
       ZK_RESULT_NOTIMPLEMENTED},
      {"binarizing bilevel", kImageBilevel,
       [](Image* i) {
         Image* o = nullptr;
         return i->Binarize(0, 1, &o);
       },
       ZK_RESULT_INTERNALERROR},
      {"binarizing in mode 3", kImageGray8,
       [](Image* i) {
         Image* o = nullptr;
         return i->Binarize(0, 3, &o);
       },
       ZK_RESULT_INTERNALERROR},
  };
  for (const Case& c : cases) {
    Image* image = Make(4, 4, c.type);
    EXPECT_EQ(Answer([&] { return c.call(image); }), c.want) << c.what;
  }
  // A refused caller palette is answered, not recorded.
  Image* image = Make(4, 4, kImageGray4);
  Image* out = nullptr;
  in_->ClearError();
  EXPECT_EQ(image->ConvertType(kImagePalette4, 0, 0, 0, palette, &out), ZK_RESULT_NOTIMPLEMENTED);
  EXPECT_EQ(in_->GetError(), 0);
  EXPECT_EQ(Make(2, 2, kImageGray8)->PaletteSize(), 0u);
  EXPECT_EQ(Make(2, 2, kImageRgb24)->PaletteSize(), 0u);
}

// Entry 0 of a bilevel value table stands for black pixels, entry 1 for white; 0 out is black.
TEST_F(ImageOps, BilevelValueTables) {
  struct Case {
    uint8_t table[2];
    uint32_t black, white;  // what a black and a white pixel become (1 black)
  };
  const Case cases[] = {{{0, 1}, 1, 0}, {{1, 0}, 0, 1}, {{0, 0}, 1, 1}, {{1, 1}, 0, 0}};
  for (const Case& c : cases) {
    Image* image = Make(9, 2, kImageBilevel);
    Set(image, 0, 0, 1);
    Image* out = nullptr;
    ASSERT_EQ(Answer([&] { return image->ApplyLut(c.table, &out); }), 0);
    EXPECT_EQ(Get(out, 0, 0), c.black) << int(c.table[0]) << int(c.table[1]);
    EXPECT_EQ(Get(out, 8, 1), c.white) << int(c.table[0]) << int(c.table[1]);
    EXPECT_EQ(Get(image, 0, 0), 1u);  // a copy leaves the source
    delete out;
  }
}

TEST_F(ImageOps, ThePalettesWhiteAndTheNearestColours) {
  Image* dark = Make(2, 1, kImagePalette8);
  std::vector<uint8_t> black(768, 0);
  ASSERT_EQ(Answer([&] { return dark->SetPalette(black.data()); }), 0);
  Set(dark, 0, 0, 255);
  dark->MapWhiteToPaletteIndex(dark->library());
  EXPECT_EQ(Get(dark, 0, 0), 0u);  // no entry brighter than the first
  Image* plain = Make(2, 1, kImagePalette8);
  Set(plain, 0, 0, 255);
  plain->MapWhiteToPaletteIndex(plain->library());
  EXPECT_EQ(Get(plain, 0, 0), 215u);  // the default palette's white
  Image* four = Make(2, 1, kImagePalette4);
  Set(four, 0, 0, 15);
  four->MapWhiteToPaletteIndex(four->library());
  EXPECT_EQ(Get(four, 0, 0), 15u);

  const uint8_t colours[] = {10, 10, 10, 100, 90, 80};
  const uint8_t palette[] = {0, 0, 0, 20, 20, 20, 100, 90, 80, 100, 90, 80};
  uint8_t out[2] = {9, 9};
  MatchPaletteColors(colours, 2, palette, 4, out);
  EXPECT_EQ(out[0], 0);  // two equally near entries: the lower index
  EXPECT_EQ(out[1], 2);  // present twice: the first
}

// 100 x 100 to 200 x 200 replicates, to 50 x 50 subsamples (bilevel: not provided), to other
// sizes (also its own) rescales; every result keeps the source resolution.
TEST_F(ImageOps, ASizeTakesItsSamplingPath) {
  struct Case {
    uint32_t type, w, h;
    int32_t want;
  };
  const Case cases[] = {
      {kImageBilevel, 200, 200, 0}, {kImageBilevel, 50, 50, ZK_RESULT_NOTIMPLEMENTED},
      {kImageBilevel, 200, 100, 0}, {kImageBilevel, 300, 300, 0},
      {kImageBilevel, 100, 100, 0}, {kImageGray8, 50, 50, 0},
      {kImageGray8, 25, 25, 0}};
  for (const Case& c : cases) {
    Image* image = Make(100, 100, c.type, 300);
    Set(image, 10, 10, 1);
    Image* out = nullptr;
    const std::string what =
        std::to_string(c.type) + " to " + std::to_string(c.w) + "x" + std::to_string(c.h);
    ASSERT_EQ(Answer([&] { return image->SampleToSize(c.w, c.h, 0, &out); }), c.want) << what;
    if (c.want != 0) continue;
    EXPECT_EQ(out->Width(), c.w) << what;
    EXPECT_EQ(out->Height(), c.h) << what;
    EXPECT_EQ(out->XResolution(), 300u << 16) << what;
    delete out;
  }
}

TEST_F(ImageOps, BlitCodesInBrightness) {
  // Code 1 ANDs grey values (black, 0, wins) and keeps black from either bilevel image.
  Image* dst = Make(4, 1, kImageGray8);
  Image* src = Make(4, 1, kImageGray8);
  Set(dst, 0, 0, 0xF0);
  Set(src, 0, 0, 0x3C);
  ASSERT_EQ(Answer([&] { return dst->Blit(nullptr, src, 0, 0, 1); }), 0);
  EXPECT_EQ(Get(dst, 0, 0), 0x30u);
  Image* a = Make(4, 1, kImageBilevel);
  Image* b = Make(4, 1, kImageBilevel);
  Set(a, 0, 0, 1);
  Set(b, 1, 0, 1);
  ASSERT_EQ(Answer([&] { return a->Blit(nullptr, b, 0, 0, 1); }), 0);
  EXPECT_EQ(Get(a, 0, 0), 1u);
  EXPECT_EQ(Get(a, 1, 0), 1u);
  EXPECT_EQ(Get(a, 2, 0), 0u);
  // On an 8-bit destination code 2 with a source without a mask is code 11, a copy.
  for (uint32_t op : {2u, 11u}) {
    Image* d = Make(3, 1, kImageGray8);
    Image* s = Make(3, 1, kImageGray8);
    Set(d, 0, 0, 9);
    Set(s, 0, 0, 77);
    ASSERT_EQ(Answer([&] { return d->Blit(nullptr, s, 0, 0, op); }), 0) << op;
    EXPECT_EQ(Get(d, 0, 0), 77u) << op;
  }
  EXPECT_EQ(Answer([&] { return dst->Blit(nullptr, src, 0, 0, 16); }), ZK_RESULT_INTERNALERROR);
  // A mask of another resolution is refused and the image stays.
  Image* masked = Make(4, 2, kImageGray8, 300);
  masked->SetLink(LinkRole::kMask, Make(4, 2, kImageBilevel, 150));
  Set(masked, 0, 0, 40);
  EXPECT_EQ(Answer([&] { return masked->ApplyMask(); }), ZK_RESULT_INTERNALERROR);
  EXPECT_EQ(Get(masked, 0, 0), 40u);
  // Rescaling through tables takes no links along.
  Image* linked = Make(8, 8, kImageBilevel);
  linked->SetLink(LinkRole::kForeground, Make(8, 8, kImageGray8));
  Image* out = nullptr;
  EXPECT_EQ(Answer([&] {
              return linked->RescaleWithTables(4, 4, {0, 0, 4, 4}, &out);
            }),
            ZK_RESULT_NOTIMPLEMENTED);
}

// The MRC image is the mask, its links the layers; a set mask bit shows the foreground.
TEST_F(ImageOps, MaskLayersComposeByChannel) {
  struct Case {
    const char* what;
    uint32_t fg, bg, target;  // 0: no such layer
    int32_t want;
  };
  const Case cases[] = {
      {"grey foreground, RGB background", kImageGray8, kImageRgb24, kImageRgb24, 0},
      {"background only", 0, kImageRgb24, kImageRgb24, 0},
      {"bilevel foreground", kImageBilevel, kImageGray8, kImageGray8, ZK_RESULT_NOTIMPLEMENTED},
      {"4-bit grey background", kImageGray8, kImageGray4, kImageGray8, ZK_RESULT_BADPARAM},
      {"RGB foreground into grey", kImageRgb24, kImageGray8, kImageGray8, ZK_RESULT_NOTIMPLEMENTED},
      {"no layer", 0, 0, kImageGray8, ZK_RESULT_INTERNALERROR},
  };
  for (const Case& c : cases) {
    Image* mask = Make(6, 2, kImageBilevel);
    Set(mask, 1, 0, 1);
    if (c.fg != 0) {
      Image* fg = Make(6, 2, c.fg);
      for (int32_t c2 = 0; c2 < std::max<int32_t>(1, fg->library()->channelCount); ++c2) {
        w_setPixel(in_->state(), Channel(fg, c2), 1, 0, c.fg == kImageBilevel ? 1 : 60 + c2);
      }
      mask->SetLink(LinkRole::kForeground, fg);
    }
    if (c.bg != 0) {
      Image* bg = Make(6, 2, c.bg);
      for (int32_t x = 0; x < 6; ++x) Set(bg, x, 0, c.bg == kImageGray4 ? 9 : 200);
      mask->SetLink(LinkRole::kBackground, bg);
    }
    Image* target = Make(6, 2, c.target);
    ASSERT_EQ(Answer([&] { return mask->CombineMaskLayers(0, 2, target); }), c.want) << c.what;
    if (c.want != 0) continue;
    for (int32_t ch = 0; ch < 3; ++ch) {
      // The grey foreground's one channel serves all three; with no foreground, black.
      EXPECT_EQ(Get(target, 1, 0, ch), c.fg != 0 ? 60u : 0u) << c.what << " channel " << ch;
      EXPECT_EQ(Get(target, 0, 0, ch), 200u) << c.what << " channel " << ch;
    }
  }
}

// Reduction tables are built once for a size; dither tables displace them; the levels follow the
// palette type (2 for 4-bit, 6 for 8-bit).
TEST_F(ImageOps, TheScaleStateKeepsItsTablesForASize) {
  Image* page = Make(300, 150, kImageBilevel);
  Image* target = Make(100, 50, kImageGray4);
  ScaleState& s = page->scaleState();
  ASSERT_EQ(Answer([&] { return s.MakeReduceTables(page, target, 0, 0, 100, 50); }), 0);
  const AreaMapTable* areaMap = s.areaMapTable();
  const ScaleToGrayArbTable* columns = s.scaleToGrayTable();
  ASSERT_NE(areaMap, nullptr);
  ASSERT_NE(columns, nullptr);
  ASSERT_EQ(Answer([&] { return s.MakeReduceTables(page, target, 0, 0, 100, 50); }), 0);
  EXPECT_EQ(s.areaMapTable(), areaMap);
  EXPECT_EQ(s.scaleToGrayTable(), columns);
  uint8_t levels[256];
  for (int i = 0; i < 256; ++i) levels[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(Answer([&] { return s.MakeDitherTables(kImagePalette4, levels); }), 0);
  EXPECT_EQ(s.areaMapTable(), nullptr);
  EXPECT_EQ(s.scaleToGrayTable(), nullptr);
  // The red table's largest part of a cube index: (n - 1) x n x n.
  auto largestRed = [&] {
    uint8_t m = 0;
    for (int i = 0; i < 2048; ++i) m = std::max(m, s.ditherTables()[i]);
    return m;
  };
  EXPECT_EQ(largestRed(), 4);
  ASSERT_EQ(Answer([&] { return s.MakeDitherTables(kImagePalette8, levels); }), 0);
  EXPECT_EQ(largestRed(), 180);
  ASSERT_EQ(Answer([&] { return s.MakeReduceTables(page, target, 0, 0, 100, 50); }), 0);
  EXPECT_NE(s.areaMapTable(), nullptr);
  EXPECT_EQ(s.ditherTables(), nullptr);
}

}  // namespace
