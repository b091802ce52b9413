// VUDA image directories and descriptions, the images of a page, layer unions, mask
// sub-images and the call order of the image operations.

#include <gtest/gtest.h>

#include "tests/support/docwalk.h"
#include "tools/docwriter/docwriter.h"

using docwriter::Document;
using docwriter::Image;
using docwriter::Kind;
using docwriter::Tag;

namespace {

// Supplies every byte of the strips that bilevel() builds, whatever the row and byte position.
uint8_t zero(uint32_t, uint32_t) {
  return 0;
}

// Builds a one-bit image stored as a single strip of h rows. Tests that change its width or bits
// afterwards keep the strip made here, so they only describe such images and do not read them.
Image bilevel(uint32_t w, uint32_t h) {
  Image im;
  im.width = w;
  im.height = h;
  im.strips = docwriter::rawStrips(w, h, 1, 1, h, zero);
  return im;
}

// Every test page has a 400 by 400 page image, reported as image 0 of layer 2. The layer images
// are checked against its area, so the limits in ImagesOutsideThePageAreCorrupt depend on this
// size.
Document onePage(Kind kind, std::vector<Image> layers, bool mm = false) {
  Document doc;
  doc.kind = kind;
  doc.bigEndian = mm;
  docwriter::Page page;
  page.image = bilevel(400, 400);
  page.layers = std::move(layers);
  doc.pages.push_back(page);
  return doc;
}

// The result of one IO_GetImageInfo call. Check rc before the other fields, because they start as
// zero and mean nothing after a failed call.
struct Desc {
  uint32_t rc = 0;
  uint32_t x = 0, y = 0, xRes = 0, yRes = 0, width = 0, height = 0, rps = 0, comp = 0, type = 0;
  uint32_t masks = 0;
  uint8_t palette[768] = {};
  IoImage* image = nullptr;
};

// Writes the document, opens it and loads page 0 in the constructor. A failed load is kept in
// pageResult for the test to judge, and page may only be used when that is 0. The page and image
// pointers belong to the document in d_, so they must not be used after the fixture is gone.
class PageFixture {
 public:
  explicit PageFixture(const Document& doc) : d_(docwriter::write(doc).bytes) {
    uint32_t* counts = nullptr;
    uint16_t annotations = 0;
    pageResult = IO_GetPageInfo(d_.doc(), 0, &counts, &layers, &annotations, &page);
    // The local pointer hides the member of the same name, hence this->. It is copied only on
    // success, since a failed call can leave it null.
    if (pageResult == 0) this->counts.assign(counts, counts + layers);
  }
  // Layers are numbered from 1 and images within a layer from 0, so the page image is describe(2,
  // 0).
  Desc describe(uint32_t layer, uint32_t index) {
    Desc r;
    r.rc = IO_GetImageInfo(page, layer, index, &r.x, &r.y, &r.xRes, &r.yRes, &r.width, &r.height,
                           &r.rps, &r.comp, &r.type, r.palette, &r.masks, &r.image);
    return r;
  }
  OpenedDoc& doc() { return d_; }
  uint32_t pageResult = 0;
  uint32_t layers = 0;
  std::vector<uint32_t> counts;
  IoPage* page = nullptr;

 private:
  OpenedDoc d_;
};

// One layer image of a kind-3 page, described as layer 1 image 0.
Desc describeLayerImage(const Image& im, bool mm = false) {
  // The fixture ends with this function, so callers may use the plain values of the returned Desc
  // but not its image pointer.
  Image layer = im;
  layer.layer = 1;
  PageFixture f(onePage(Kind::kVuda3, {layer}, mm));
  // A page that fails to load reports its code as rc, so a test need not know whether the image
  // was refused while loading the page or while being described.
  if (f.pageResult != 0) {
    Desc r;
    r.rc = f.pageResult;
    return r;
  }
  return f.describe(1, 0);
}

// Resolutions are rounded to the nearest whole number: 2001/10 is 200.1 and gives 200, 2005/10 is
// 200.5 and gives 201. Positions are inches turned into pixels: 1/2 at 300 gives 150, and 1/1000
// gives 0.3, reported as 0.
TEST(VudImage, ResolutionsAndPositions) {
  struct Case {
    docwriter::Rational xRes, xPos;
    uint32_t res, x;
  } cases[] = {
      {{2001, 10}, {0, 1}, 200, 0},  {{2005, 10}, {0, 1}, 201, 0},
      {{0, 0}, {0, 1}, 300, 0},      // no usable resolution: reported as 300
      {{300, 1}, {1, 2}, 300, 150},  // half an inch on a 300 dpi page
      {{300, 1}, {1, 1000}, 300, 0},
  };
  for (const Case& c : cases) {
    Image im = bilevel(10, 10);
    im.xResolution = c.xRes;
    im.hasPosition = true;
    im.xPosition = c.xPos;
    Desc d = describeLayerImage(im);
    ASSERT_EQ(d.rc, 0u) << c.xRes.num << "/" << c.xRes.den;
    EXPECT_EQ(d.xRes, c.res) << c.xRes.num << "/" << c.xRes.den;
    EXPECT_EQ(d.x, c.x) << c.xPos.num << "/" << c.xPos.den;
  }
}

TEST(VudImage, TypesAndCompressions) {
  // A ColorMap holds three values per entry, so 8 bits need 3 * 256 = 768 and 4 bits need 3 * 16 =
  // 48. The 48-value map is therefore too short for the 8-bit row.
  std::vector<uint16_t> map768(768, 0x1234), map48(48, 0xABCD);
  map768[1] = 0xFF00;  // entry 1 red
  struct Case {
    const char* name;
    uint16_t bits, samples, compression;
    std::vector<uint16_t> colorMap;
    uint32_t rc, type, comp;
  } cases[] = {
      {"bilevel raw", 1, 1, 1, {}, 0, 1, 1},
      {"bilevel G3 read as T.6", 1, 1, 3, {}, 0, 1, 8},
      {"bilevel LZW", 1, 1, 5, {}, kIoCorrupt, 0, 0},
      {"bilevel JPEG", 1, 1, 6, {}, kIoNotSupported, 0, 0},
      {"grey 8", 8, 1, 1, {}, 0, 3, 1},
      {"grey 8 with map", 8, 1, 1, map768, 0, 5, 1},
      {"grey 4 with map", 4, 1, 1, map48, 0, 4, 1},
      {"grey 4", 4, 1, 6, {}, 0, 2, 16},
      {"map too short", 8, 1, 1, map48, kIoCorrupt, 0, 0},
      {"rgb", 8, 3, 34668, {}, 0, 7, 32},
      {"three 4-bit samples", 4, 3, 1, {}, kIoNotSupported, 0, 0},
  };
  for (const Case& c : cases) {
    Image im = bilevel(8, 8);
    im.bitsPerSample = c.bits;
    im.samplesPerPixel = c.samples;
    im.compression = c.compression;
    // Rows above one bit all use photometric 1, with or without a map. Types 3 and 5 of the 8-bit
    // rows thus differ by the ColorMap alone.
    im.photometric = c.bits == 1 ? 0 : 1;
    im.colorMap = c.colorMap;
    Desc d = describeLayerImage(im);
    EXPECT_EQ(d.rc, c.rc) << c.name;
    if (c.rc != 0) continue;
    EXPECT_EQ(d.type, c.type) << c.name;
    EXPECT_EQ(d.comp, c.comp) << c.name;
    if (c.type == 5) {
      // The file stores all reds first, while the palette holds three bytes per entry, so the red
      // of entry 1 moves from index 1 to index 3. Only the high byte is kept: 0xFF00 gives 0xFF
      // and 0x1234 gives 0x12.
      EXPECT_EQ(d.palette[3], 0xFF) << c.name;
      EXPECT_EQ(d.palette[0], 0x12) << c.name;
    }
  }
}

TEST(VudImage, TagValueForms) {
  // ImageWidth as a SHORT above 32767 keeps its value.
  Image wide = bilevel(8, 8);
  wide.extraTags.push_back(Tag{kTagImageWidth, 3, 1, {40000}});
  wide.hasPosition = false;
  Document doc = onePage(Kind::kVuda3, {});
  // The extra tag takes precedence over the width of 400 set by onePage(). Read as a signed 16-bit
  // number, 40000 would become -25536.
  doc.pages[0].image.extraTags.push_back(Tag{kTagImageWidth, 3, 1, {40000}});
  PageFixture f(doc);
  ASSERT_EQ(f.pageResult, 0u);
  EXPECT_EQ(f.describe(2, 0).width, 40000u);

  // Two SHORTs of BitsPerSample in the entry of an "MM" file keep their file order: 4, then 8.
  for (bool mm : {false, true}) {
    Image grey = bilevel(8, 8);
    grey.bitsPerSample = 4;
    grey.photometric = 1;
    // Both values fit in the four bytes of the directory entry. The first one decides: 4 bits give
    // type 2, whereas taking the 8 would give type 3.
    grey.extraTags.push_back(Tag{kTagBitsPerSample, 3, 2, {4, 8}});
    Desc d = describeLayerImage(grey, mm);
    ASSERT_EQ(d.rc, 0u);
    EXPECT_EQ(d.type, 2u) << mm;
  }
  // A ColorMap that is not SHORT is corrupt.
  Image bad = bilevel(8, 8);
  bad.bitsPerSample = 8;
  bad.extraTags.push_back(Tag{kTagColorMap, 4, 3, {1, 2, 3}});
  EXPECT_EQ(describeLayerImage(bad).rc, kIoCorrupt);
  // StripByteCounts with another count than StripOffsets.
  Image strips = bilevel(8, 8);
  // bilevel() stores one strip, so there is one offset against these two byte counts.
  strips.extraTags.push_back(Tag{kTagStripByteCounts, 4, 2, {1, 1}});
  EXPECT_EQ(describeLayerImage(strips).rc, kIoCorrupt);
}

// The last pixel, scaled to the page's 300 dpi and shifted by the position, must stay below 400. A
// width of 10 at 390 ends at pixel 399 and passes; at 391 it ends at 400 and is corrupt.
TEST(VudImage, ImagesOutsideThePageAreCorrupt) {
  struct Case {
    uint32_t width, xPosNum;
    docwriter::Rational res;
    uint32_t rc;
  } cases[] = {
      {400, 0, {300, 1}, 0},          {401, 0, {300, 1}, kIoCorrupt},
      {200, 0, {150, 1}, 0},           // 199 * 2 = 398 < 400
      {201, 0, {150, 1}, kIoCorrupt},  // 200 * 2 = 400
      {10, 390, {300, 1}, 0},         {10, 391, {300, 1}, kIoCorrupt},
  };
  for (const Case& c : cases) {
    Image im = bilevel(c.width, 8);
    im.xResolution = c.res;
    im.yResolution = c.res;
    im.hasPosition = true;
    // With a denominator of 300, the numerator is the position in page pixels.
    im.xPosition = {c.xPosNum, 300};
    EXPECT_EQ(describeLayerImage(im).rc, c.rc) << c.width << " " << c.xPosNum;
  }
}

TEST(VudImage, Kind2ChainGivesLayer5InOrder) {
  std::vector<Image> chain;
  for (uint32_t k = 0; k < 3; ++k) chain.push_back(bilevel(10 + k, 8));
  PageFixture f(onePage(Kind::kVuda2, chain));
  ASSERT_EQ(f.pageResult, 0u);
  // Entry k counts the images of layer k + 1: the page image is the one in layer 2 and the chain
  // fills layer 5.
  EXPECT_EQ(f.counts, (std::vector<uint32_t>{0, 1, 0, 0, 3}));
  for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(f.describe(5, k).width, 10 + k);
  EXPECT_EQ(f.describe(5, 3).rc, kIoBadParam);
  EXPECT_EQ(f.describe(2, 1).rc, kIoBadParam);
  uint32_t u[8];
  uint8_t palette[768];
  IoImage* first = nullptr;
  ASSERT_EQ(IO_GetLayerInfo(f.page, 5, &u[0], &u[1], &u[2], &u[3], &u[4], &u[5], &u[6], &u[7],
                            palette, &first),
            0u);
  EXPECT_EQ(u[4], 12u);  // the union reaches the widest image
  // Describing an image again yields the same handle that the layer call returned.
  EXPECT_EQ(first, f.describe(5, 0).image);
}

// The page itself loads with mixed resolutions; only asking for the union of the layer fails.
// Layer 4 has no images, which is a bad parameter and not corruption.
TEST(VudImage, LayerUnionNeedsOneResolution) {
  Image a = bilevel(10, 8), b = bilevel(10, 8);
  a.layer = b.layer = 1;
  b.order = 1;
  b.xResolution = b.yResolution = {200, 1};
  PageFixture f(onePage(Kind::kVuda3, {a, b}));
  ASSERT_EQ(f.pageResult, 0u);
  uint32_t u[8];
  uint8_t palette[768];
  IoImage* first = nullptr;
  EXPECT_EQ(IO_GetLayerInfo(f.page, 1, &u[0], &u[1], &u[2], &u[3], &u[4], &u[5], &u[6], &u[7],
                            palette, &first),
            kIoCorrupt);
  EXPECT_EQ(IO_GetLayerInfo(f.page, 4, &u[0], &u[1], &u[2], &u[3], &u[4], &u[5], &u[6], &u[7],
                            palette, &first),
            kIoBadParam);
}

// A page whose counts disagree with its images is refused as a whole, and the caller's counts
// pointer stays null.
TEST(VudImage, LayerCountsMustMatchTheImagesFound) {
  Image a = bilevel(10, 8);
  a.layer = 1;
  Document doc = onePage(Kind::kVuda3, {a});
  docwriter::Written w = docwriter::write(doc);
  ASSERT_TRUE(docwriter::applyFault(w, docwriter::Fault::kLayerCountLie));
  OpenedDoc d(w.bytes);
  uint32_t* counts = nullptr;
  uint32_t layers = 0;
  uint16_t annotations = 0;
  IoPage* page = nullptr;
  EXPECT_EQ(IO_GetPageInfo(d.doc(), 0, &counts, &layers, &annotations, &page), kIoCorrupt);
  EXPECT_EQ(counts, nullptr);
  // Asked again, the page answers the same.
  EXPECT_EQ(IO_GetPageInfo(d.doc(), 0, &counts, &layers, &annotations, &page), kIoCorrupt);

  // A layer number outside 1 to 5.
  Image six = bilevel(10, 8);
  six.layer = 6;
  PageFixture g(onePage(Kind::kVuda3, {six}));
  EXPECT_EQ(g.pageResult, kIoCorrupt);

  // A kind-3 page without layer counts but with layer images.
  Document none = onePage(Kind::kVuda3, {a});
  none.pages[0].writeLayerCounts = false;
  PageFixture h(none);
  EXPECT_EQ(h.pageResult, kIoCorrupt);
}

TEST(VudImage, MaskSubImages) {
  for (Kind kind : {Kind::kVuda2, Kind::kVuda3}) {
    Image a = bilevel(10, 8);
    a.masks.push_back(bilevel(10, 8));
    // A width of 9 tells the mask apart from its 10-pixel image when m[4] is checked below.
    a.masks[0].width = 9;
    Image two = bilevel(10, 8);
    two.order = 1;
    two.masks = {bilevel(10, 8), bilevel(10, 8)};
    Document doc = onePage(kind, {a, two});
    doc.pages[0].pageMasks.push_back(bilevel(400, 400));
    doc.pages[0].pageMasks[0].newSubfileType = 4;
    // The page mask is tried only with kind 3. It must not add to the layer counts, which are the
    // same for both kinds.
    if (kind == Kind::kVuda2) doc.pages[0].pageMasks.clear();
    PageFixture f(doc);
    ASSERT_EQ(f.pageResult, 0u);
    EXPECT_EQ(f.counts, (std::vector<uint32_t>{0, 1, 0, 0, 2}));
    EXPECT_EQ(f.describe(2, 0).masks, 0u);  // a page image never reports masks
    Desc d = f.describe(5, 0);
    ASSERT_EQ(d.rc, 0u);
    EXPECT_EQ(d.masks, 1u);
    int32_t m[8] = {};
    IoImage* sub = nullptr;
    ASSERT_EQ(IO_GetSubImageInfo(d.image, 0, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7],
                                 &sub),
              0u);
    EXPECT_EQ(m[4], 9);
    EXPECT_EQ(IO_GetSubImageInfo(d.image, 1, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7],
                                 &sub),
              kIoBadParam);
    // The second image is refused only when it is described, so the page and the first image stay
    // usable.
    EXPECT_EQ(f.describe(5, 1).rc, kIoCorrupt);  // two masks
  }
}

// Reading and finishing need a started image, and starting twice is out of order. After a finish
// the same image can be started again.
TEST(VudImage, CallOrderOfTheReadState) {
  Document doc = onePage(Kind::kVuda3, {});
  PageFixture f(doc);
  ASSERT_EQ(f.pageResult, 0u);
  Desc d = f.describe(2, 0);
  ASSERT_EQ(d.rc, 0u);
  // The null buffer with capacity 0 lets the read call provide the memory, which the test must
  // hand back through IO_FreeMemory with the same instance.
  uint8_t* buffer = nullptr;
  uint32_t capacity = 0, count = 0;
  EXPECT_EQ(IO_CompressedReadStrip(d.image, 0, d.rps, &buffer, &capacity, &count), kIoSequence);
  EXPECT_EQ(IO_ImageReadFinish(d.image), kIoSequence);
  EXPECT_EQ(IO_ImageReadStart(d.image, 0), 0u);
  EXPECT_EQ(IO_ImageReadStart(d.image, 0), kIoSequence);
  EXPECT_EQ(IO_CompressedReadStrip(d.image, 0, d.rps, &buffer, &capacity, &count), 0u);
  // Each row is 400 / 8 = 50 bytes, so the single strip holds 20000.
  EXPECT_EQ(count, 400u / 8 * 400u);
  EXPECT_EQ(IO_ImageReadFinish(d.image), 0u);
  EXPECT_EQ(IO_ImageReadStart(d.image, 0), 0u);
  EXPECT_EQ(IO_ImageReadFinish(d.image), 0u);
  EXPECT_EQ(IO_FreeMemory(f.doc().instance(), reinterpret_cast<void**>(&buffer)), 0u);
}

// Strips start at rows 0, 30, 60 and 90, and a strip is named by its first row. Row 31 is inside a
// strip and row 120 is past the last, so both are bad parameters.
TEST(VudImage, StoredStrips) {
  Image im = bilevel(16, 100);
  im.rowsPerStrip = 30;
  im.strips = docwriter::rawStrips(16, 100, 1, 1, 30,
                                   [](uint32_t r, uint32_t b) -> uint8_t { return r * 2 + b; });
  im.strips[2].clear();  // a strip of 0 bytes
  im.layer = 1;
  PageFixture f(onePage(Kind::kVuda3, {im}));
  ASSERT_EQ(f.pageResult, 0u);
  Desc d = f.describe(1, 0);
  ASSERT_EQ(d.rc, 0u);
  EXPECT_EQ(d.rps, 30u);
  uint32_t size = 0;
  // Sizes can be asked before IO_ImageReadStart, unlike the strip data itself.
  EXPECT_EQ(IO_GetCompressedStripSize(d.image, 90, &size), 0u);
  EXPECT_EQ(size, 20u);  // the last strip holds 10 rows of 2 bytes
  EXPECT_EQ(IO_GetCompressedStripSize(d.image, 120, &size), kIoBadParam);
  EXPECT_EQ(IO_GetCompressedStripSize(d.image, 31, &size), kIoBadParam);
  ASSERT_EQ(IO_ImageReadStart(d.image, 0), 0u);
  uint8_t* buffer = nullptr;
  uint32_t capacity = 0, count = 0;
  ASSERT_EQ(IO_CompressedReadStrip(d.image, 30, 30, &buffer, &capacity, &count), 0u);
  ASSERT_EQ(count, 60u);
  // The strip begins at row 30, whose first byte is 30 * 2 + 0 = 60. Byte 3 is the second byte of
  // row 31: 31 * 2 + 1 = 63.
  EXPECT_EQ(buffer[0], 60);
  EXPECT_EQ(buffer[3], 63);
  // An empty strip is a successful read with count 0, and the buffer of the previous read is
  // passed in again.
  EXPECT_EQ(IO_CompressedReadStrip(d.image, 60, 30, &buffer, &capacity, &count), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(IO_CompressedReadStrip(d.image, 31, 30, &buffer, &capacity, &count), kIoBadParam);
  EXPECT_EQ(IO_ImageReadFinish(d.image), 0u);
  IO_FreeMemory(f.doc().instance(), reinterpret_cast<void**>(&buffer));
}

}  // namespace
