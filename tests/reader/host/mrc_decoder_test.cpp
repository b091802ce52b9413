// The reader's document and page model: opening, the main layer, the page box, the type list,
// queries and annotations, over the tests' own document layer; then real VUDA documents from
// docwriter through the dispatch layer.

#include "reader/host/mrc_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/reader/host/fakedoc.h"
#include "tests/support/memstream.h"
#include "tools/docwriter/docwriter.h"

namespace {

class PageModel : public ::testing::Test {
 protected:
  void SetUp() override {
    reader_.SetDocLayerOps(FakeDoc::ops());
    ASSERT_EQ(reader_.Init(), 1);
  }
  int32_t Open() {
    doc_.Wire();
    uint16_t pages = 0;
    return reader_.OpenDocument(&stream_, &pages);
  }
  FakeDoc doc_;  // outlives the reader, which closes it
  MemStream stream_;
  MrcDecoder reader_;
};

struct BoxCase {
  const char* name;
  int32_t ioFileType;
  std::function<void(FakePage&)> build;
  int32_t openPage;
  uint32_t mainLayer;
  uint32_t width, height;
};

class PageBox : public PageModel, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(PageBox, MainLayerAndFarCorner) {
  const BoxCase& c = GetParam();
  doc_.fileType = c.ioFileType;
  doc_.pages.resize(1);
  c.build(doc_.pages[0]);
  ASSERT_EQ(Open(), ZK_RESULT_OK);
  EXPECT_EQ(reader_.OpenPage(0), c.openPage);
  EXPECT_EQ(reader_.MainLayer(), c.mainLayer);
  if (c.openPage != ZK_RESULT_OK) return;
  uint32_t h = 0, w = 0, xr = 0, yr = 0;
  ASSERT_EQ(reader_.GetPageSize(&h, &w, &xr, &yr), ZK_RESULT_OK);
  EXPECT_EQ(w, c.width);
  EXPECT_EQ(h, c.height);
  EXPECT_EQ(xr, 300u);
}

const BoxCase kBoxCases[] = {
    {"PlainTiffSingleImage", kIoFileTiff,
     [](FakePage& p) { p.layers = {{imageAt(0, 0, 100, 50)}}; }, ZK_RESULT_OK, 0, 100, 50},
    {"MrcLayerOneImageOffset", kIoFileTiff,
     [](FakePage& p) {
       p.layers = {
           {imageAt(0, 0, 5, 5, kDocGray8)}, {imageAt(2, 3, 10, 20)}, {imageAt(0, 0, 4, 4)}};
     },
     ZK_RESULT_OK, 1, 12, 23},
    {"LayerOfThreeImagesUsesWholeLayer", kIoFileTiff,
     [](FakePage& p) {
       p.layers = {{}, {imageAt(0, 0, 10, 10), imageAt(20, 0, 10, 10), imageAt(0, 20, 10, 10)}};
       p.whole = imageAt(1, 2, 40, 30);
     },
     ZK_RESULT_OK, 1, 41, 32},
    {"EmptyMaskLayerAndTwoBackgroundImages", kIoFileTiff,
     [](FakePage& p) {
       p.layers = {{imageAt(0, 0, 8, 8), imageAt(8, 0, 8, 8)}, {}};
     },
     ZK_RESULT_NOSUPPORT, 1, 0, 0},
    // Without a mask layer only a single background image makes a page.
    {"TwoBackgroundImagesAndNoMaskLayer", kIoFileTiff,
     [](FakePage& p) {
       p.layers = {{imageAt(0, 0, 8, 8), imageAt(8, 0, 8, 8)}};
     },
     ZK_RESULT_NOSUPPORT, 0, 0, 0},
    {"OnlyAForegroundImage", kIoFileTiff,
     [](FakePage& p) {
       p.layers = {{}, {}, {imageAt(0, 0, 8, 8, kDocGray8)}};
     },
     ZK_RESULT_NOSUPPORT, 1, 0, 0},
    {"VudaSingleLayerStillNamesLayerOne", kIoFileVudaKind3,
     [](FakePage& p) { p.layers = {{imageAt(0, 0, 64, 48)}}; }, ZK_RESULT_OK, 1, 64, 48},
    {"WholeLayerWithoutTypeBecomesBilevel", kIoFileTiff,
     [](FakePage& p) {
       p.layers = {{}, {imageAt(0, 0, 10, 10), imageAt(10, 0, 10, 10)}};
       p.whole = imageAt(0, 0, 20, 10);
       p.layerType = 0;
     },
     ZK_RESULT_OK, 1, 20, 10},
    {"WholeLayerQueryFails", kIoFileTiff,
     [](FakePage& p) {
       p.layers = {{}, {imageAt(0, 0, 10, 10), imageAt(10, 0, 10, 10)}};
       p.layerInfoResult = kIoCorrupt;
     },
     ZK_RESULT_BADFILEFORMAT, 1, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Pages, PageBox, ::testing::ValuesIn(kBoxCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PageModel, WholeLayerDescriptorReadsTheComposedLayer) {
  doc_.pages.resize(1);
  doc_.pages[0].layers = {{},
                          {imageAt(0, 0, 10, 10), imageAt(20, 0, 10, 10), imageAt(0, 20, 10, 10)}};
  doc_.pages[0].whole = imageAt(0, 0, 30, 30);
  ASSERT_EQ(Open(), ZK_RESULT_OK);
  ASSERT_EQ(reader_.OpenPage(0), ZK_RESULT_OK);
  LayerImageDesc* whole = reader_.GetLayerImageDesc(1, kWholeLayer, false);
  ASSERT_NE(whole, nullptr);
  EXPECT_TRUE(reader_.IsWholeLayerDesc(whole));
  EXPECT_EQ(whole->rowsPerStrip, 30u);
  EXPECT_EQ(reader_.DecodeImage(1, kWholeLayer), ZK_RESULT_OK);
  EXPECT_NE(whole->image, 0u);
  // Read as one strip, without starting a read of any single image.
  EXPECT_EQ(doc_.log, (std::vector<std::string>{"ImageReadLayer 30"}));
  // A single image of a layer is found as the layer as a whole too; no companion for it.
  EXPECT_EQ(reader_.GetLayerImageDesc(0, kWholeLayer, false), nullptr);
  EXPECT_EQ(reader_.FindDescSlot(1, kWholeLayer, true), nullptr);
  EXPECT_EQ(reader_.FindDescSlot(1, 3, false), nullptr);
  EXPECT_EQ(reader_.FindDescSlot(2, 0, false), nullptr);
}

TEST_F(PageModel, PagesThatWouldDecodeBeyondTheCapAreRefusedAtOpen) {
  struct Case {
    const char* name;
    std::vector<std::vector<FakeImage>> layers;
    int32_t result;
    FakeImage whole = imageAt(0, 0, 2048, 1024);
  };
  const Case cases[] = {
      {"one 8-bit image of 17000 x 17000", {{imageAt(0, 0, 17000, 17000, kDocGray8)}}, 0},
      {"two of them",
       {{imageAt(0, 0, 17000, 17000, kDocGray8), imageAt(0, 0, 17000, 17000, kDocGray8)}},
       ZK_RESULT_OUTOFMEMORY},
      {"a bilevel strip of 64 x 67,108,913: 1 GiB with its frame",
       {{}, {imageAt(0, 0, 64, 67108913)}},
       ZK_RESULT_OUTOFMEMORY},
      {"4096 bilevel mask images of 2048 x 1024",
       {{}, std::vector<FakeImage>(4096, imageAt(0, 0, 2048, 1024))},
       ZK_RESULT_OUTOFMEMORY},
      {"a mask layer of two images of 192 MiB in all, whole twice its size while it is read",
       {{}, {imageAt(0, 0, 32768, 24576), imageAt(32768, 0, 32768, 24576)}},
       ZK_RESULT_OUTOFMEMORY,
       imageAt(0, 0, 65536, 24576)},
      // Sizes whose bytes pass 2^64: (2^32 - 64 + 64 framed)^2 is 2^64 exactly, so a sum kept
      // modulo 2^64 would come to a few bytes.
      {"an 8-bit image of 4294967232 x 4294967232",
       {{imageAt(0, 0, 4294967232u, 4294967232u, kDocGray8)}},
       ZK_RESULT_OUTOFMEMORY},
      {"four 8-bit mask images of 2147483584 x 2147483584, 2^62 bytes framed each",
       {{}, std::vector<FakeImage>(4, imageAt(0, 0, 2147483584u, 2147483584u, kDocGray8))},
       ZK_RESULT_OUTOFMEMORY,
       imageAt(0, 0, 2048, 1024, kDocGray8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc_.pages.assign(1, FakePage());
    doc_.log.clear();
    doc_.pages[0].layers = c.layers;
    doc_.pages[0].whole = c.whole;
    ASSERT_EQ(Open(), ZK_RESULT_OK);
    EXPECT_EQ(reader_.OpenPage(0), c.result);
    if (c.result == ZK_RESULT_OK) continue;
    // Nothing of the page is left to decode, and nothing was read.
    EXPECT_EQ(reader_.GetLayerImageDesc(0, 0, false), nullptr);
    EXPECT_NE(reader_.DecodeImage(c.layers.size() - 1, 0), ZK_RESULT_OK);
    for (const std::string& call : doc_.log) EXPECT_EQ(call.find("Read"), std::string::npos);
  }
}

TEST_F(PageModel, TypeListHoldsTheFirstSixDistinctTypes) {
  doc_.pages.resize(1);
  FakePage& p = doc_.pages[0];
  p.layers = {{}, {imageAt(0, 0, 8, 8, kDocBilevel)}};
  // Layer 0 is read first: six other types fill the list before layer 1's bilevel image.
  for (uint32_t t : {2u, 3u, 3u, 4u, 5u, 6u, 7u}) p.layers[0].push_back(imageAt(0, 0, 8, 8, t));
  ASSERT_EQ(Open(), ZK_RESULT_OK);
  ASSERT_EQ(reader_.OpenPage(0), ZK_RESULT_OK);
  for (uint32_t t = 2; t <= 7; ++t) EXPECT_EQ(reader_.HasImageType(t), 1) << t;
  EXPECT_EQ(reader_.HasImageType(kDocBilevel), 0);
  EXPECT_EQ(reader_.HasImageType(0), 0);
}

TEST_F(PageModel, QueriesWithoutADocument) {
  uint32_t v = 7;
  EXPECT_EQ(reader_.GetPageSize(&v, &v, &v, &v), ZK_RESULT_BADSEQUENCE);
  EXPECT_EQ(reader_.GetAnnotationCount(&v), ZK_RESULT_BADSEQUENCE);
  EXPECT_EQ(reader_.GetAnnotationInfo(0, &v, &v, &v, &v, &v, &v, &v), ZK_RESULT_BADSEQUENCE);
  uint8_t b[4];
  EXPECT_EQ(reader_.GetAnnotationData(0, 4, b), ZK_RESULT_BADSEQUENCE);
  EXPECT_EQ(reader_.GetImageCount(0), 0u);
  EXPECT_EQ(reader_.HasImageType(1), 0);
  EXPECT_EQ(reader_.OpenPage(0), ZK_RESULT_BADSEQUENCE);
  EXPECT_EQ(reader_.DecodeImage(0, 0), ZK_RESULT_BADSEQUENCE);
  EXPECT_EQ(v, 7u);
  int32_t type = 0;
  EXPECT_EQ(reader_.GetFileType(&type), 0);
  EXPECT_EQ(type, -1);
}

TEST_F(PageModel, AnnotationEdgeCases) {
  doc_.pages.resize(1);
  doc_.pages[0].layers = {{imageAt(0, 0, 8, 8)}};
  doc_.pages[0].annotations = {{3, {1, 2, 3, 4, 5}, {'a', 'b', 'c'}}};
  ASSERT_EQ(Open(), ZK_RESULT_OK);
  uint32_t t = 99, v[5] = {99, 99, 99, 99, 99}, len = 99;
  // Before any OpenPage the document layer refuses the missing page.
  EXPECT_EQ(reader_.GetAnnotationInfo(0, &t, &v[0], &v[1], &v[2], &v[3], &v[4], &len),
            ZK_RESULT_BADPARAM);
  ASSERT_EQ(reader_.OpenPage(0), ZK_RESULT_OK);
  uint32_t count = 0;
  EXPECT_EQ(reader_.GetAnnotationCount(&count), ZK_RESULT_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(
      reader_.GetAnnotationInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
      ZK_RESULT_OK);
  // A failing index writes none of the outputs.
  EXPECT_EQ(reader_.GetAnnotationInfo(1, &t, &v[0], &v[1], &v[2], &v[3], &v[4], &len),
            ZK_RESULT_BADPARAM);
  EXPECT_EQ(t, 99u);
  EXPECT_EQ(v[4], 99u);
  EXPECT_EQ(len, 99u);
  EXPECT_EQ(reader_.GetAnnotationInfo(0, &t, &v[0], &v[1], &v[2], &v[3], &v[4], &len),
            ZK_RESULT_OK);
  EXPECT_EQ(t, 3u);
  EXPECT_EQ(v[0], 1u);
  EXPECT_EQ(v[4], 5u);
  EXPECT_EQ(len, 3u);
  uint8_t data[3] = {};
  EXPECT_EQ(reader_.GetAnnotationData(0, 2, data), ZK_RESULT_BADPARAM);  // size must match
  EXPECT_EQ(reader_.GetAnnotationData(0, 3, data), ZK_RESULT_OK);
  EXPECT_EQ(memcmp(data, "abc", 3), 0);
}

TEST_F(PageModel, DocumentSequence) {
  doc_.pages.resize(2);
  doc_.pages[0].layers = {{imageAt(0, 0, 8, 8)}, {imageAt(0, 0, 8, 8)}};
  doc_.pages[1].layers = {};
  ASSERT_EQ(Open(), ZK_RESULT_OK);
  int32_t type = 0;
  reader_.GetFileType(&type);
  EXPECT_EQ(type, 60);
  ASSERT_EQ(reader_.OpenPage(0), ZK_RESULT_OK);
  EXPECT_EQ(reader_.GetImageCount(1), 1u);
  EXPECT_EQ(reader_.GetImageCount(5), 0u);
  // A page without layers, or one the document layer refuses, fails and leaves no descriptors.
  EXPECT_EQ(reader_.OpenPage(1), ZK_RESULT_INTERNALERROR);
  EXPECT_EQ(reader_.GetImageCount(1), 0u);
  EXPECT_EQ(reader_.DecodeImage(1, 0), ZK_RESULT_INTERNALERROR);
  EXPECT_EQ(reader_.OpenPage(2), ZK_RESULT_INTERNALERROR);

  // A second document: the first is closed once detection succeeds.
  ASSERT_EQ(reader_.OpenPage(0), ZK_RESULT_OK);
  ASSERT_EQ(Open(), ZK_RESULT_OK);
  EXPECT_EQ(reader_.GetImageCount(0), 0u);

  // Detection failure: nothing changes, the open document stays open.
  doc_.fileTypeResult = kIoNotTiff;
  uint16_t pages = 0;
  EXPECT_EQ(reader_.OpenDocument(&stream_, &pages), ZK_RESULT_BADFILEFORMAT);
  reader_.GetFileType(&type);
  EXPECT_EQ(type, -1);
  EXPECT_TRUE(reader_.hasDocument());
  EXPECT_EQ(reader_.OpenPage(0), ZK_RESULT_OK);

  // An open step that fails has closed the previous document.
  doc_.fileTypeResult = 0;
  doc_.openResult = kIoCorrupt;
  EXPECT_EQ(reader_.OpenDocument(&stream_, &pages), ZK_RESULT_BADFILEFORMAT);
  EXPECT_EQ(reader_.OpenPage(0), ZK_RESULT_BADSEQUENCE);

  // A document layer that opens nothing without failing.
  doc_.openResult = 0;
  doc_.openNothing = true;
  EXPECT_EQ(reader_.OpenDocument(&stream_, &pages), ZK_RESULT_INTERNALERROR);
  EXPECT_FALSE(reader_.hasDocument());
}

// Each failure of the document layer while a document opens reads as what it is: a damaged or
// truncated file, memory, an unsupported document; only the layer's answers about its caller
// (a bad parameter, a call out of sequence, its own fault) are internal errors.
TEST_F(PageModel, OpenDocumentHandsOnTheDocumentLayersAnswer) {
  struct Case {
    uint32_t io;
    int32_t reader;
  };
  const Case cases[] = {
      {kIoCorrupt, ZK_RESULT_BADFILEFORMAT},    {kIoShortRead, ZK_RESULT_BADFILEFORMAT},
      {kIoSeekFailed, ZK_RESULT_BADFILEFORMAT}, {kIoNotVuda, ZK_RESULT_BADFILEFORMAT},
      {kIoNoMemory, ZK_RESULT_OUTOFMEMORY},     {kIoNotSupported, ZK_RESULT_NOSUPPORT},
      {kIoBadParam, ZK_RESULT_INTERNALERROR},   {kIoSequence, ZK_RESULT_INTERNALERROR},
      {kIoInternal, ZK_RESULT_INTERNALERROR},
  };
  doc_.pages.resize(1);
  doc_.pages[0].layers = {{imageAt(0, 0, 8, 8)}};
  doc_.Wire();
  uint16_t pages = 0;
  for (const Case& c : cases) {
    for (bool atOpen : {true, false}) {
      doc_.openResult = atOpen ? c.io : 0;
      doc_.docInfoResult = atOpen ? 0 : c.io;
      EXPECT_EQ(reader_.OpenDocument(&stream_, &pages), c.reader)
          << c.io << (atOpen ? " opening" : " reading the document information");
    }
  }
}

TEST_F(PageModel, DescriptorsAndCompanionMasks) {
  doc_.pages.resize(1);
  FakeImage a = imageAt(0, 0, 16, 8);
  a.maskCount = 1;
  a.hasMask = true;
  a.maskWidth = 16;
  a.maskHeight = 8;
  a.compression = 512;  // an unknown compression becomes the host codec
  FakeImage broken = imageAt(0, 0, 4, 4);
  broken.infoResult = kIoCorrupt;
  doc_.pages[0].layers = {{broken}, {a}};
  ASSERT_EQ(Open(), ZK_RESULT_OK);
  ASSERT_EQ(reader_.OpenPage(0), ZK_RESULT_OK);
  LayerImageDesc* d = reader_.GetLayerImageDesc(1, 0, false);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->compression, kCompressionHostCodec);
  LayerImageDesc* m = reader_.GetLayerImageDesc(1, 0, true);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->type, static_cast<uint32_t>(kDocBilevel));
  EXPECT_EQ(m->width, 16u);
  EXPECT_EQ(m->owner, &reader_);
  // A descriptor that could not be read leaves its slot empty, and decoding the image answers
  // why: the document layer found it damaged.
  EXPECT_EQ(reader_.GetLayerImageDesc(0, 0, false), nullptr);
  EXPECT_EQ(reader_.DecodeImage(0, 0), ZK_RESULT_BADFILEFORMAT);
  EXPECT_EQ(reader_.DecodeImage(0, 5), ZK_RESULT_INTERNALERROR);  // no such image at all
}

// ---- real documents ----

class VudaDocument : public ::testing::TestWithParam<docwriter::Kind> {};

TEST_P(VudaDocument, PagesLayersAndAnnotations) {
  const docwriter::Kind kind = GetParam();
  MemStream stream(docwriter::write(docwriter::sampleDocument(kind, false)).bytes);
  MrcDecoder reader;
  ASSERT_EQ(reader.Init(), 1);
  uint16_t pages = 0;
  ASSERT_EQ(reader.OpenDocument(&stream, &pages), ZK_RESULT_OK);
  EXPECT_EQ(pages, 2u);
  int32_t type = 0;
  reader.GetFileType(&type);
  EXPECT_EQ(type, kind == docwriter::Kind::kVuda2 ? 0 : 7);
  ASSERT_EQ(reader.OpenPage(0), ZK_RESULT_OK);
  EXPECT_EQ(reader.MainLayer(), 1u);
  uint32_t h = 0, w = 0, xr = 0, yr = 0;
  ASSERT_EQ(reader.GetPageSize(&h, &w, &xr, &yr), ZK_RESULT_OK);
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(h, 48u);
  EXPECT_EQ(xr, 300u);
  EXPECT_EQ(reader.GetImageCount(1), 1u);
  EXPECT_EQ(reader.HasImageType(kDocBilevel), 1);
  if (kind == docwriter::Kind::kVuda3) {
    EXPECT_EQ(reader.GetImageCount(0), 1u);
    EXPECT_EQ(reader.GetImageCount(2), 1u);
    EXPECT_EQ(reader.HasImageType(kDocGray8), 1);
    EXPECT_EQ(reader.HasImageType(kDocRgb24), 1);
  }
  EXPECT_EQ(reader.GetImageCount(4), kind == docwriter::Kind::kVuda2 ? 2u : 1u);
  uint32_t count = 0;
  ASSERT_EQ(reader.GetAnnotationCount(&count), ZK_RESULT_OK);
  ASSERT_EQ(count, 2u);
  uint32_t t = 0, v[5] = {}, len = 0;
  ASSERT_EQ(reader.GetAnnotationInfo(0, &t, &v[0], &v[1], &v[2], &v[3], &v[4], &len), 0);
  EXPECT_EQ(t, 1u);
  EXPECT_EQ(v[0], 10u);
  EXPECT_EQ(v[3], 40u);
  ASSERT_EQ(len, 5u);
  uint8_t text[5];
  ASSERT_EQ(reader.GetAnnotationData(0, 5, text), ZK_RESULT_OK);
  EXPECT_EQ(memcmp(text, "hello", 5), 0);
  EXPECT_EQ(reader.GetAnnotationInfo(2, &t, &v[0], &v[1], &v[2], &v[3], &v[4], &len),
            ZK_RESULT_BADPARAM);

  ASSERT_EQ(reader.OpenPage(1), ZK_RESULT_OK);
  ASSERT_EQ(reader.GetPageSize(&h, &w, &xr, &yr), ZK_RESULT_OK);
  EXPECT_EQ(w, 80u);
  EXPECT_EQ(h, 40u);
  EXPECT_EQ(xr, 200u);
  reader.CloseDocument();
  EXPECT_EQ(reader.GetPageSize(&h, &w, &xr, &yr), ZK_RESULT_BADSEQUENCE);
}

INSTANTIATE_TEST_SUITE_P(Kinds, VudaDocument,
                         ::testing::Values(docwriter::Kind::kVuda2, docwriter::Kind::kVuda3));

// Every truncation of a real document, through the real document layer, opens as a bad file
// or (cut only in its last page's data) opens: never as an internal error of the reader.
TEST(TruncatedDocument, OpensAsABadFile) {
  using docwriter::Kind;
  for (Kind kind : {Kind::kVuda2, Kind::kVuda3, Kind::kTiff, Kind::kTiffFx}) {
    std::vector<uint8_t> whole = docwriter::write(docwriter::sampleDocument(kind, false)).bytes;
    size_t bad = 0;
    for (size_t n = 8; n < whole.size(); n += 7) {
      MemStream stream(std::vector<uint8_t>(whole.begin(), whole.begin() + n));
      MrcDecoder reader;
      ASSERT_EQ(reader.Init(), 1);
      uint16_t pages = 0;
      int32_t rc = reader.OpenDocument(&stream, &pages);
      EXPECT_TRUE(rc == ZK_RESULT_OK || rc == ZK_RESULT_BADFILEFORMAT) << n << ": " << rc;
      bad += rc == ZK_RESULT_BADFILEFORMAT;
    }
    EXPECT_GT(bad, whole.size() / 7 / 2) << static_cast<int>(kind);
  }
}

}  // namespace
