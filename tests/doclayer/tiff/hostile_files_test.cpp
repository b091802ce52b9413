// Hostile TIFF files against the TIFF-FX reader: each answers with its code, and the work it
// causes follows the file's size, whatever its counts, offsets and chains claim.  Work is
// measured by the IFDs read from the file and by the peak of bytes the instance allocated.

#include <gtest/gtest.h>

#include <functional>

#include "tests/doclayer/tiff/tfx_fixture.h"

using namespace tfxtest;

namespace {

// A layer image for layer 3, order 1, of 10 x 10 grey pixels.
int addLayer(TiffBuilder* b) {
  int ifd = addPlainPage(b, 10, 10, 8);
  b->add(ifd, kTagNewSubfileType, kLong, {16});
  b->add(ifd, kTagImageLayer, kLong, {3, 1});
  return ifd;
}

// A page whose SubIFD array names the page's own IFD count times.
std::vector<uint8_t> selfListed(int count) {
  // Both cases built on this allow a single IFD read, that of the page itself, so the reader has
  // to recognise the self-reference before it reads the IFD a second time.
  TiffBuilder b;
  int page = addPlainPage(&b, 100, 100, 1);
  b.addIfdRefs(page, kTagSubIfds, std::vector<int>(count, page));
  return b.build();
}

// Asks for page 0 (already loaded by the document information) and every layer image.
uint32_t everyImage(Session& s) {
  // Layers are numbered from 1 while counts starts at 0, hence counts[layer - 1]. Both loop
  // conditions test rc, so the first failure ends the walk and becomes the answer.
  TfxPage* page = nullptr;
  std::vector<uint32_t> counts;
  uint32_t rc = s.page(0, &page, &counts);
  for (uint32_t layer = 1; rc == kIoOk && layer <= counts.size(); ++layer) {
    for (uint32_t i = 0; rc == kIoOk && i < counts[layer - 1]; ++i) {
      ImageDesc d;
      rc = describe(page, layer, i, &d);
    }
  }
  return rc;
}

// Opens the pages in ascending order and stops at the first one that fails, answering with its
// code.
uint32_t everyPage(Session& s) {
  for (int32_t k = 0; k < s.pages; ++k) {
    TfxPage* page = nullptr;
    uint32_t rc = s.page(k, &page);
    if (rc != kIoOk) return rc;
  }
  return kIoOk;
}

// Asks for sub-image 0 of the page image itself. The eight values and the image are dropped, since
// the case judges the return code alone.
uint32_t firstSubImage(Session& s) {
  TfxPage* page = nullptr;
  uint32_t rc = s.page(0, &page);
  if (rc != kIoOk) return rc;
  int32_t v[8];
  TfxImage* sub = nullptr;
  return TFX_GetSubImageInfo(page->pageImage, 0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                             &v[7], &sub);
}

// The first sub-image of every layer image; the last answer.
uint32_t subImagesOfEveryLayer(Session& s) {
  TfxPage* page = nullptr;
  std::vector<uint32_t> counts;
  uint32_t rc = s.page(0, &page, &counts);
  // counts[2] belongs to layer 3, where addLayer puts its images. rc is tested first, so counts is
  // not indexed when the page failed to load.
  for (uint32_t i = 0; rc == kIoOk && i < counts[2]; ++i) {
    ImageDesc d;
    rc = describe(page, 3, i, &d);
    int32_t v[8];
    TfxImage* sub = nullptr;
    if (rc == kIoOk) {
      rc = TFX_GetSubImageInfo(d.image, 0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                               &sub);
    }
  }
  return rc;
}

// One file with its expected answers and its limits. build is a function, so a file is made when
// its case runs and not when the table is set up. Both limits are upper bounds, checked after act.
struct HostileCase {
  const char* name;
  std::function<std::vector<uint8_t>()> build;
  uint32_t infoResult;                    // of the document information (which loads page 0)
  std::function<uint32_t(Session&)> act;  // then this, when given
  uint32_t actResult;
  uint64_t maxIfdReads;
  uint64_t maxPeakBytes;
};

const HostileCase kCases[] = {
    {"a SubIFD array naming its own page IFD 200,000 times", [] { return selfListed(200000); },
     kIoCorrupt, nullptr, 0, 1, 1u << 20},
    {"the same at the image limit: 4,096 self-references",
     [] { return selfListed(kTfxMaxPageImages); }, kIoCorrupt, nullptr, 0, 1, 64u << 10},
    {"a chain of layer images that comes back to its page IFD",
     [] {
       TiffBuilder b;
       int page = addPlainPage(&b, 100, 100, 1);
       int a = addLayer(&b);
       int c = addLayer(&b);
       // The links run a, c, page. Three reads cover the page, a and c, so the way back to the
       // page must be noticed without reading it again.
       b.link(a, c);
       b.link(c, page);
       b.addIfdRefs(page, kTagSubIfds, {a});
       return b.build();
     },
     kIoCorrupt, nullptr, 0, 3, 64u << 10},
    {"one layer IFD listed 4,096 times is read once, each listing an image",
     [] {
       TiffBuilder b;
       int page = addPlainPage(&b, 100, 100, 1);
       int one = addLayer(&b);
       // The count stands exactly at the limit and is accepted. Two reads are allowed, the page
       // and the one layer IFD.
       b.addIfdRefs(page, kTagSubIfds, std::vector<int>(kTfxMaxPageImages, one));
       return b.build();
     },
     0, everyImage, 0, 2, 8u << 20},
    {"a layer IFD with a 400 KB array of its own, listed 4,000 times",
     [] {
       TiffBuilder b;
       int page = addPlainPage(&b, 100, 100, 1);
       int one = addLayer(&b);
       // 100,000 LONGs of 4 bytes fill the 400,000 bytes. A copy for each of the 4,000 listings
       // would take 1.6 GB, far over the 8 MiB allowed.
       b.addDataRefs(one, kTagSubIfds, {b.addData(std::vector<uint8_t>(400000, 0))}, kLong, 100000);
       b.addIfdRefs(page, kTagSubIfds, std::vector<int>(4000, one));
       return b.build();
     },
     0, everyImage, 0, 2, 8u << 20},
    {"3,000 listings of one layer IFD whose sub-image chain holds two images",
     [] {
       TiffBuilder b;
       int page = addPlainPage(&b, 100, 100, 1);
       int one = addLayer(&b);
       int s1 = addPlainPage(&b, 10, 10, 1);
       int s2 = addPlainPage(&b, 10, 10, 1);
       b.link(s1, s2);
       b.addIfdRefs(one, kTagSubImageIfd, {s1});
       // Four reads cover the page, the layer and the two sub-images, once each, however many
       // listings lead to them. The page loads, and the refusal comes while the sub-images are
       // asked for.
       b.addIfdRefs(page, kTagSubIfds, std::vector<int>(3000, one));
       return b.build();
     },
     0, subImagesOfEveryLayer, kIoCorrupt, 4, 16u << 20},
    {"2,000 layer IFDs whose arrays all name the same 400 KB",
     [] {
       TiffBuilder b;
       int page = addPlainPage(&b, 100, 100, 1);
       int block = b.addData(std::vector<uint8_t>(400000, 0));
       std::vector<int> layers;
       for (int k = 0; k < 2000; ++k) {
         layers.push_back(addLayer(&b));
         // The file holds the block once, but loading it for each of the 2,000 layers would take
         // 800 MB. The answer must come within 4 MiB and 2,001 reads, which is the page and each
         // layer once.
         b.addDataRefs(layers.back(), 330, {block}, kLong, 100000);
       }
       b.addIfdRefs(page, kTagSubIfds, layers);
       return b.build();
     },
     kIoCorrupt, nullptr, 0, 2001, 4u << 20},
    {"a sub-image chain naming its own image",
     [] {
       TiffBuilder b;
       int page = addPlainPage(&b, 64, 64, 8);
       // The document information still succeeds; the loop is reported when the sub-image is asked
       // for, with no read beyond the page IFD.
       b.addIfdRefs(page, kTagSubImageIfd, {page});
       return b.build();
     },
     0, firstSubImage, kIoCorrupt, 1, 64u << 10},
    {"a SubIFD count of 2^30 and a description of 2^31 bytes, beyond the file",
     [] {
       TiffBuilder b;
       int page = addPlainPage(&b, 100, 100, 1);
       b.addRaw(page, kTagImageDescription, kAscii, 1u << 31, 8);
       // 2^30 LONGs of 4 bytes are 2^32 bytes, a size that wraps to 0 in 32 bits. The page is
       // still expected to load, within 64 KiB.
       b.addRaw(page, kTagSubIfds, kLong, 1u << 30, 8);
       return b.build();
     },
     0, nullptr, 0, 1, 64u << 10},
    {"a layer 2^31 pixels wide on a page of nearly 2^32 dots per inch",
     [] {
       TiffBuilder b;
       int page = addPlainPage(&b, 100, 100, 1);
       b.add(page, kTagXResolution, kRational, {4227792940u, 1});
       int layer = addLayer(&b);
       // 2231369744 is above 2^31, so it would turn negative in a signed 32-bit integer. The page
       // loads, and describing the layer gives kIoCorrupt.
       b.add(layer, kTagImageWidth, kLong, {2231369744u});
       b.add(layer, kTagImageLength, kLong, {0xFFFFFFFFu});
       b.addIfdRefs(page, kTagSubIfds, {layer});
       return b.build();
     },
     0, everyImage, kIoCorrupt, 2, 64u << 10},
    {"20,000 pages, every one opened: each page IFD read once",
     [] {
       TiffBuilder b;
       for (int k = 0; k < 20000; ++k) {
         addPlainPage(&b, 16, 8, 1);
         // This relies on the builder numbering IFDs from 0 in the order they are added, so that k
         // is both the page and its IFD.
         if (k > 0) b.link(k - 1, k);
       }
       return b.build();
     },
     0, everyPage, 0, 20000, 64u << 20},
};

TEST(TfxHostileFiles, AnswerWithBoundedWork) {
  for (const HostileCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Session s(c.build());
    ASSERT_EQ(s.openResult, 0u);
    EXPECT_EQ(s.infoResult, c.infoResult);
    // A case with nullptr for act holds an empty function, which tests false here; its actResult
    // is then not looked at.
    if (c.act) {
      EXPECT_EQ(c.act(s), c.actResult);
    }
    // Both figures are taken after act, so they cover opening, the document information and the
    // act together.
    EXPECT_LE(s.doc->ifdReads, c.maxIfdReads);
    EXPECT_LE(s.instance->debug.peak, c.maxPeakBytes);
  }
}

TEST(TfxHostileFiles, SharedLayerDescriptionsAnswerLikeTheirFirstReading) {
  // Two listings of one layer IFD: two images with one description, freed once each.
  TiffBuilder b;
  int page = addPlainPage(&b, 100, 100, 1);
  int one = addLayer(&b);
  b.add(one, kTagImageWidth, kLong, {33});
  b.addIfdRefs(page, kTagSubIfds, {one, one});
  Session s(b.build());
  ASSERT_EQ(s.infoResult, 0u);
  TfxPage* p = nullptr;
  std::vector<uint32_t> counts;
  ASSERT_EQ(s.page(0, &p, &counts), 0u);
  // Layer 1 is empty, layer 2 holds the page image, and layer 3 counts the shared IFD twice.
  EXPECT_EQ(counts, (std::vector<uint32_t>{0, 1, 2}));
  ImageDesc first, second;
  ASSERT_EQ(describe(p, 3, 0, &first), 0u);
  ASSERT_EQ(describe(p, 3, 1, &second), 0u);
  EXPECT_NE(first.image, second.image);
  EXPECT_EQ(first.width, 33u);
  EXPECT_EQ(second.width, 33u);
  EXPECT_EQ(first.image->fields.stripOffsets, second.image->fields.stripOffsets);
  // One read for the page and one for the layer: the second listing adds none.
  EXPECT_EQ(s.doc->ifdReads, 2u);
}

}  // namespace
