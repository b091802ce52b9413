// VUDA token images: strips drawn through the document's dictionary cache, images of several
// strips, the cache reused while strips name the same list and rebuilt for another, a list
// that names a dictionary many times, a list checked whole before it is loaded, damaged
// strips and dictionary blocks, the statistics of a token image, and two documents of two
// instances decoding token strips in turn.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codecs/token/token.h"
#include "doclayer/dispatch/nodes.h"
#include "doclayer/vuda/vuda_internal.h"
#include "tests/doclayer/vuda/vuda_fixture.h"
#include "tokenenc.h"
#include "tools/docwriter/codec_images.h"

namespace {

bool pixelOf(const std::vector<uint8_t>& rows, uint32_t bytesPerRow, uint32_t x, uint32_t y) {
  const uint8_t byte = rows[size_t{y} * bytesPerRow + ((x / 8) ^ 3)];
  return (byte >> (7 - x % 8)) & 1;
}

uint32_t readRows(IoImage* image, uint32_t count, uint32_t step, uint32_t bytesPerRow,
                  std::vector<uint8_t>* out) {
  out->assign(size_t{bytesPerRow} * count, 0xEE);
  uint32_t rc = IO_ImageReadStart(image, 0);
  for (uint32_t row = 0; rc == 0 && row < count; row += step) {
    uint8_t* planes[1] = {out->data()};
    uint32_t rows = 0;
    rc =
        IO_ImageReadStrip(image, row, std::min(step, count - row), planes, bytesPerRow, row, &rows);
  }
  const uint32_t finish = IO_ImageReadFinish(image);
  return rc != 0 ? rc : finish;
}

void expectRows(const std::vector<uint8_t>& rows, uint32_t bytesPerRow, const faxenc::Bitmap& want,
                const char* what) {
  for (int32_t y = 0; y < want.height; ++y) {
    for (int32_t x = 0; x < want.width; ++x) {
      ASSERT_EQ(pixelOf(rows, bytesPerRow, x, y), want.at(x, y) != 0)
          << what << " " << x << "," << y;
    }
  }
}

TEST(VudTokens, ImageOfTwoStripsStraightAndThroughTheCache) {
  const faxenc::Bitmap want = docwriter::ownCodecsTokens();
  for (bool mm : {false, true}) {
    VudaPage f(docwriter::ownCodecsDocument(mm));
    ASSERT_EQ(f.pageResult, 0u);
    IoImage* im = f.image(4);
    ASSERT_NE(im, nullptr);
    std::vector<uint8_t> out;
    for (uint32_t step : {32u, 7u}) {
      ASSERT_EQ(readRows(im, 64, step, 28, &out), 0u) << step;
      expectRows(out, 28, want, mm ? "MM" : "II");
    }
    EXPECT_EQ(f.d.finish(), 0u);
  }
}

// A document of one token image of three strips naming dictionaries (0, 1), (0, 1), (1, 0).
struct ThreeStrips {
  docwriter::Document doc;
  std::vector<tokenenc::Dictionary> dicts;
  std::vector<tokenenc::Placement> places;
  ThreeStrips() {
    std::mt19937 rng(3);
    dicts.resize(2);
    for (int d = 0; d < 2; ++d) {
      for (int g = 0; g < 4; ++g) {
        tokenenc::Symbol s;
        s.width = 3 + g + d;
        s.height = 4 + g;
        s.px.resize(size_t(s.width) * s.height);
        for (auto& p : s.px) p = rng() % 2;
        s.useCount = 2 + g;
        dicts[d].symbols.push_back(s);
      }
    }
    for (uint32_t k = 0; k < 12; ++k) places.push_back({k % 2, k % 4, 3 + k * 4, (k / 4) * 10});
    doc.kind = docwriter::Kind::kVuda3;
    docwriter::Page page;
    page.image = docwriter::tokenImage(doc, dicts, places, 64, 30, 10);
    // The third strip names the dictionaries the other way round.
    std::vector<uint8_t>& third = page.image.strips[2];
    std::swap_ranges(third.begin() + 7, third.begin() + 11, third.begin() + 11);
    doc.pages.push_back(page);
  }
};

TEST(VudTokens, TheCacheServesTheSameListAndIsRebuiltForAnother) {
  ThreeStrips t;
  VudaPage f(t.doc);
  IoImage* im = f.image(2);
  auto* doc = static_cast<VudDoc*>(f.d.doc()->format);
  ASSERT_EQ(IO_ImageReadStart(im, 0), 0u);
  std::vector<uint8_t> out(8 * 30, 0);
  uint8_t* planes[1] = {out.data()};
  uint32_t rows = 0;
  uint32_t reads[3];
  for (uint32_t s = 0; s < 3; ++s) {
    const uint32_t before = f.d.stream().reads();
    ASSERT_EQ(IO_ImageReadStrip(im, s * 10, 10, planes, 8, s * 10, &rows), 0u) << s;
    reads[s] = f.d.stream().reads() - before;
    ASSERT_EQ(doc->dictCount, 2u);
    EXPECT_EQ(doc->dictIds[0], s < 2 ? 0u : 1u);
  }
  EXPECT_GT(reads[0], reads[1]) << "the second strip loads no dictionary";
  EXPECT_EQ(reads[2], reads[0]);
  ASSERT_EQ(IO_ImageReadFinish(im), 0u);
  expectRows(out, 8, tokenenc::render(t.dicts, t.places, 64, 30), "three strips");
  EXPECT_EQ(f.d.finish(), 0u);
}

// Gives a strip the dictionary list ids in place of its own (little-endian documents).
void nameDictionaries(std::vector<uint8_t>& strip, const std::vector<uint32_t>& ids) {
  const uint32_t had = strip[5] | strip[6] << 8;
  std::vector<uint8_t> header(strip.begin(), strip.begin() + 5);
  header.push_back(static_cast<uint8_t>(ids.size()));
  header.push_back(static_cast<uint8_t>(ids.size() >> 8));
  for (uint32_t id : ids) {
    for (int b = 0; b < 32; b += 8) header.push_back(static_cast<uint8_t>(id >> b));
  }
  header.insert(header.end(), strip.begin() + 7 + 4 * had, strip.end());
  strip = header;
}

TEST(VudTokens, ARepeatedDictionaryIdIsDecodedOnce) {
  // The first two strips name dictionaries 0 and 1 over and over (5,000 entries); each
  // dictionary is read and decoded once, the strip draws as with the list (0, 1), and the
  // second strip finds the list in the cache.
  ThreeStrips t;
  std::vector<uint32_t> many;
  for (uint32_t i = 0; i < 5000; ++i) many.push_back(i % 3 == 2 ? 0 : i % 2);
  for (uint32_t s : {0u, 1u}) nameDictionaries(t.doc.pages[0].image.strips[s], many);
  ThreeStrips plain;
  VudaPage f(t.doc), g(plain.doc);
  auto* doc = static_cast<VudDoc*>(f.d.doc()->format);
  auto* plainDoc = static_cast<VudDoc*>(g.d.doc()->format);
  IoImage* im = f.image(2);
  IoImage* plainIm = g.image(2);
  ASSERT_EQ(IO_ImageReadStart(im, 0), 0u);
  ASSERT_EQ(IO_ImageReadStart(plainIm, 0), 0u);
  std::vector<uint8_t> out(8 * 30, 0), plainOut(8 * 30, 0);
  uint8_t* planes[1] = {out.data()};
  uint8_t* plainPlanes[1] = {plainOut.data()};
  uint32_t rows = 0;
  for (uint32_t s = 0; s < 3; ++s) {
    const uint32_t before = f.d.stream().reads(), plainBefore = g.d.stream().reads();
    ASSERT_EQ(IO_ImageReadStrip(im, s * 10, 10, planes, 8, s * 10, &rows), 0u) << s;
    ASSERT_EQ(IO_ImageReadStrip(plainIm, s * 10, 10, plainPlanes, 8, s * 10, &rows), 0u) << s;
    EXPECT_EQ(f.d.stream().reads() - before, g.d.stream().reads() - plainBefore) << s;
    ASSERT_NE(doc->tokenInfo, nullptr);
    EXPECT_EQ(doc->tokenInfo->symbolCount, plainDoc->tokenInfo->symbolCount) << s;
    EXPECT_EQ(doc->dictCount, s < 2 ? 5000u : 2u);
  }
  EXPECT_EQ(doc->tokenInfo->symbolCount, 8u);
  ASSERT_EQ(IO_ImageReadFinish(im), 0u);
  ASSERT_EQ(IO_ImageReadFinish(plainIm), 0u);
  EXPECT_EQ(out, plainOut);
  expectRows(out, 8, tokenenc::render(t.dicts, t.places, 64, 30), "repeated ids");
  EXPECT_EQ(f.d.finish(), 0u);
  EXPECT_EQ(g.d.finish(), 0u);
}

TEST(VudTokens, TheWholeListIsCheckedBeforeAnyDictionaryIsRead) {
  // A list whose last id names no shared object is corrupt before its good dictionaries are
  // read or decoded; the cache of the strip before is kept.
  ThreeStrips t;
  std::vector<uint32_t> bad(3000, 0);
  bad.push_back(1);
  bad.push_back(9);
  nameDictionaries(t.doc.pages[0].image.strips[1], bad);
  VudaPage f(t.doc);
  auto* doc = static_cast<VudDoc*>(f.d.doc()->format);
  IoImage* im = f.image(2);
  ASSERT_EQ(IO_ImageReadStart(im, 0), 0u);
  std::vector<uint8_t> out(8 * 30, 0);
  uint8_t* planes[1] = {out.data()};
  uint32_t rows = 0;
  ASSERT_EQ(IO_ImageReadStrip(im, 0, 10, planes, 8, 0, &rows), 0u);
  const uint32_t before = f.d.stream().reads();
  EXPECT_EQ(IO_ImageReadStrip(im, 10, 10, planes, 8, 10, &rows), kIoCorrupt);
  EXPECT_LE(f.d.stream().reads() - before, 1u) << "only the strip itself is read";
  ASSERT_NE(doc->tokenInfo, nullptr);
  EXPECT_EQ(doc->dictCount, 2u);
  EXPECT_EQ(doc->tokenInfo->symbolCount, 8u);
  ASSERT_EQ(IO_ImageReadStrip(im, 20, 10, planes, 8, 20, &rows), 0u);
  EXPECT_EQ(IO_ImageReadFinish(im), 0u);
  EXPECT_EQ(f.d.finish(), 0u);
}

TEST(VudTokens, StatisticsNameTheFirstStripsDictionaries) {
  ThreeStrips t;
  VudaPage f(t.doc);
  IoImage* im = f.image(2);
  uint32_t total = 0, n = 0;
  uint32_t* ids = nullptr;
  uint32_t* sizes = nullptr;
  ASSERT_EQ(IO_GetImageStats(im, &total, &n, &ids, &sizes), 0u);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(ids[0], 0u);
  EXPECT_EQ(ids[1], 1u);
  EXPECT_EQ(sizes[0], t.doc.objects[0].size());
  EXPECT_EQ(sizes[1], t.doc.objects[1].size());
  uint32_t sum = 0;
  for (const auto& s : t.doc.pages[0].image.strips) sum += static_cast<uint32_t>(s.size());
  EXPECT_EQ(total, sum);
  EXPECT_EQ(f.d.finish(), 0u);
}

struct Damage {
  const char* name;
  void (*apply)(docwriter::Document&);
  uint32_t rc;
};

class VudTokenDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(VudTokenDamage, Answer) {
  ThreeStrips t;
  GetParam().apply(t.doc);
  VudaPage f(t.doc);
  IoImage* im = f.image(2);
  std::vector<uint8_t> out;
  EXPECT_EQ(readRows(im, 30, 10, 8, &out), GetParam().rc);
  EXPECT_EQ(f.d.finish(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VudTokenDamage,
    ::testing::Values(
        Damage{"dictionaryFlagSet", [](docwriter::Document& d) { d.objects[1][0] = 1; }, 6},
        Damage{"dictionaryLengthPastItsBlock", [](docwriter::Document& d) { d.objects[0][1] += 9; },
               kIoCorrupt},
        Damage{"dictionaryCut", [](docwriter::Document& d) { d.objects[0].resize(9); }, kIoCorrupt},
        Damage{"tokenDataCut",
               [](docwriter::Document& d) {
                 auto& s = d.pages[0].image.strips[0];
                 s.resize(s.size() - 2);
                 s[1] -= 2;
               },
               kIoCorrupt},
        Damage{"noSuchDictionary",
               [](docwriter::Document& d) { d.pages[0].image.strips[1][7] = 9; }, kIoCorrupt}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(VudTokens, TwoInstancesDecodeInTurn) {
  // Each document lives in an instance of its own; their token strips decode alternately and
  // each instance ends with nothing left allocated, also when one closes first.
  ThreeStrips t;
  std::vector<uint8_t> bytes = docwriter::write(t.doc).bytes;
  auto a = std::make_unique<VudaPage>(t.doc);
  auto b = std::make_unique<VudaPage>(t.doc);
  IoImage* ia = a->image(2);
  IoImage* ib = b->image(2);
  ASSERT_EQ(IO_ImageReadStart(ia, 0), 0u);
  ASSERT_EQ(IO_ImageReadStart(ib, 0), 0u);
  std::vector<uint8_t> out(8 * 30);
  uint8_t* planes[1] = {out.data()};
  uint32_t rows = 0;
  for (uint32_t s : {0u, 2u}) {
    ASSERT_EQ(IO_ImageReadStrip(ia, s * 10, 10, planes, 8, s * 10, &rows), 0u);
    ASSERT_EQ(IO_ImageReadStrip(ib, s * 10, 10, planes, 8, s * 10, &rows), 0u);
  }
  ASSERT_EQ(IO_ImageReadFinish(ib), 0u);
  EXPECT_EQ(b->d.finish(), 0u) << "instance b leaked or freed a's blocks";
  b.reset();
  ASSERT_EQ(IO_ImageReadStrip(ia, 0, 10, planes, 8, 0, &rows), 0u);  // rebuilds a's cache
  ASSERT_EQ(IO_ImageReadFinish(ia), 0u);
  EXPECT_EQ(a->d.finish(), 0u);
  (void)bytes;
}

}  // namespace
