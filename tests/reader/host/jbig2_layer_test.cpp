// The JBIG2 layer road through a fake document layer: assembly of the stream from the shared
// objects and the strip (each object once, however often the strip names it; the stream's
// cap checked as the objects are read), the page size, what is drawn, the copy into the layer
// image, the result codes, the debug log, and nothing left held.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagelib/pixr.h"
#include "jb2enc.h"
#include "jbig2/jb2.h"
#include "platform/limits.h"
#include "platform/platform.h"
#include "reader/common/debug_log.h"
#include "reader/host/mrc_decoder.h"
#include "reader/images/image.h"
#include "tests/reader/host/fakedoc.h"
#include "tests/support/memstream.h"
#include "tests/support/tempdir.h"

namespace {

using faxenc::Bitmap;
using jb2enc::Bytes;

// Appends b in place. The two must be different vectors, since insert may not take its range from
// the vector it grows.
Bytes& operator+=(Bytes& a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Takes a by value, so a chain such as page information plus two regions grows one temporary and
// leaves the named operands unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
  a += b;
  return a;
}

// Encodes one segment, header and then data, so that tests build a stream by joining results in
// order. The numbers in referred must be those of segments the decoder has met earlier, such as
// the dictionaries a text region takes its symbols from.
Bytes segment(uint32_t number, uint8_t type, const Bytes& data, bool retain = false,
              std::vector<uint32_t> referred = {}) {
  Bytes s;
  jb2enc::putSegment(s, jb2enc::header(number, type, retain, std::move(referred)), data);
  return s;
}

// A height of 0xFFFFFFFF stands for a page whose height is not known in advance; defaultPixel 1
// starts the page black.
Bytes pageInfo(uint32_t number, uint32_t w, uint32_t h, uint8_t defaultPixel = 0) {
  jb2enc::PageInfo info;
  info.width = w;
  info.height = h;
  info.defaultPixel = defaultPixel;
  return segment(number, kJb2PageInformation, jb2enc::pageInfoData(info));
}

// A solid w x h generic region at (x, y).
Bytes solidRegion(uint32_t number, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                  uint8_t type = kJb2ImmediateGenericRegion) {
  // Bitmap keeps one byte per pixel, so filling px with 1 makes the whole rectangle black and the
  // region adds w * h to a count when nothing overlaps or cuts it.
  Bitmap b(static_cast<int32_t>(w), static_cast<int32_t>(h));
  for (uint8_t& p : b.px) p = 1;
  // The region information takes the size before the position, the reverse of this function's own
  // parameters.
  return segment(number, type, jb2enc::genericMmrData(b, {w, h, x, y, 0}));
}

Bitmap solid(int32_t w, int32_t h) {
  Bitmap b(w, h);
  for (uint8_t& p : b.px) p = 1;
  return b;
}

// Each test describes the image through Image(), fills in the reference it returns, calls Decode()
// and then looks at pixels or at the fake's log. The fake document layer stands in for file
// parsing, so stream_ stays empty.
class Jbig2Layer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake's calls must be in place before Decode() opens a document, or the reader would not
    // go to doc_ for the strip and the shared objects.
    reader_.SetDocLayerOps(FakeDoc::ops());
    ASSERT_EQ(reader_.Init(), 1);
  }
  // The height is passed twice to make the image a single strip. The caller sets jbig2Ids,
  // jbig2Data and headerResult on the result before Decode().
  FakeImage& Image(uint32_t width, uint32_t height) {
    return doc_.OneImage(width, height, height, kDocBilevel, kCompressionJbig2);
  }
  // Answers DecodeImage's result. The steps before it use EXPECT because ASSERT macros need a
  // function returning void.
  int32_t Decode() {
    doc_.Wire();
    uint16_t pages = 0;
    EXPECT_EQ(reader_.OpenDocument(&stream_, &pages), ZK_RESULT_OK);
    EXPECT_EQ(reader_.OpenPage(0), ZK_RESULT_OK);
    // Opening the document and page may log calls too; clearing here leaves the log with the
    // decode's calls alone, which tests compare exactly.
    doc_.log.clear();
    const int32_t rc = reader_.DecodeImage(0, 0);
    // Checked on success and failure alike, so each refused stream in these tests also proves that
    // its buffers and its open image were given back.
    EXPECT_EQ(doc_.outstandingBuffers, 0);
    EXPECT_EQ(doc_.openImages(), 0);
    return rc;
  }
  // Pixel (x, y) of the decoded bilevel image.
  int Pixel(uint32_t x, uint32_t y) {
    // Needs a decode that succeeded: after a refusal the descriptor's image handle is 0.
    LayerImageDesc* d = reader_.GetLayerImageDesc(0, 0, false);
    // The leading colons are needed because the fixture's Image() hides the class of that name
    // here.
    pixr* p = FindHandleAs<::Image>(d->image)->library();
    // Skips the border of frame rows above and frame pixels to the left; at one bit a pixel, the
    // latter is frame / 8 bytes.
    const uint8_t* start = p->data + int64_t{p->frame} * p->bytesPerLine + p->frame / 8;
    const auto* row = reinterpret_cast<const uint32_t*>(start + int64_t{y} * p->bytesPerLine);
    // Rows are 32-bit words in host order with the leftmost pixel in the top bit: x = 35 is word
    // 1, shifted right by 28.
    return (row[x / 32] >> (31 - x % 32)) & 1;
  }
  // Counts black pixels over the whole area, which catches stray ink that a few sampled pixels
  // would miss.
  int Count(uint32_t w, uint32_t h) {
    int n = 0;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) n += Pixel(x, y);
    }
    return n;
  }

  // Members are destroyed in reverse order, so the reader goes first, while the document and
  // stream it was opened on still exist.
  FakeDoc doc_;
  MemStream stream_;
  MrcDecoder reader_;
};

TEST_F(Jbig2Layer, SharedDictionariesComeInTheStripsOrderBeforeItsData) {
  // Object 7 holds dictionary 1, object 3 dictionary 2, which takes its symbols from 1; the
  // region refers to 2.  Read in any other order, 2 could not find 1.
  jb2enc::SymDictOptions first;
  Bytes a = segment(1, kJb2SymbolDictionary,
                    jb2enc::symbolDictionaryData({{solid(4, 3)}, {solid(6, 3)}}, first), true);
  jb2enc::SymDictOptions second;
  // The second dictionary codes no symbols of its own: it takes in the two of dictionary 1 and
  // exports both, so it is useless unless dictionary 1 was read before it.
  second.inputCount = 2;
  second.exportFlags = {true, true};
  Bytes b = segment(2, kJb2SymbolDictionary, jb2enc::symbolDictionaryData({}, second), true, {1});
  doc_.objects.resize(8);
  doc_.objects[7] = a;
  doc_.objects[3] = b;
  FakeImage& im = Image(40, 10);
  // Descending on purpose: reading the objects by ascending id would put dictionary 2 ahead of the
  // one it refers to.
  im.jbig2Ids = {7, 3};
  jb2enc::TextOptions o;
  im.jbig2Data = pageInfo(4, 40, 10);
  // The one instance places symbol 1, the 6 x 3 block, at (10, 2). It covers x 10 to 15 and y 2 to
  // 4, hence 18 black pixels, (15, 4) as the last of them and (16, 4) white.
  im.jbig2Data += segment(
      5, kJb2ImmediateTextRegion,
      jb2enc::textRegionData({40, 10, 0, 0, 0}, {{1, 10, 2}}, {solid(4, 3), solid(6, 3)}, o), false,
      {2});
  ASSERT_EQ(Decode(), ZK_RESULT_OK);
  // The whole sequence is compared, so an extra read, a missing free or a buffer freed before the
  // last dictionary is read fails the test.
  EXPECT_EQ(doc_.log, (std::vector<std::string>{
                          "ImageReadStart", "CompressedReadStrip 0 10",
                          "ParseStripHeader " + std::to_string(im.jbig2Data.size()),
                          "ReadDictionaryBlock 7", "ReadDictionaryBlock 3", "FreeMemory",
                          "FreeMemory", "FreeMemory", "FreeMemory", "ImageReadFinish"}));
  EXPECT_EQ(Count(40, 10), 18);
  EXPECT_EQ(Pixel(10, 2), 1);
  EXPECT_EQ(Pixel(15, 4), 1);
  EXPECT_EQ(Pixel(16, 4), 0);
}

TEST_F(Jbig2Layer, ARepeatedSharedObjectIsReadAndJoinedOnce) {
  // The strip names objects 7 and 3 (as above) 3,000 times over: each is read once, the stream
  // holds each once, and the page is the page of the list (7, 3).
  jb2enc::SymDictOptions first;
  doc_.objects.resize(8);
  doc_.objects[7] =
      segment(1, kJb2SymbolDictionary,
              jb2enc::symbolDictionaryData({{solid(4, 3)}, {solid(6, 3)}}, first), true);
  jb2enc::SymDictOptions second;
  second.inputCount = 2;
  second.exportFlags = {true, true};
  doc_.objects[3] =
      segment(2, kJb2SymbolDictionary, jb2enc::symbolDictionaryData({}, second), true, {1});
  FakeImage& im = Image(40, 10);
  // The ids run 7, 3, 7, 3, 7, 7 and repeat. Repeats are both adjacent and apart, so comparing an
  // id with its predecessor alone would not remove them; first appearances give the order 7, 3.
  for (uint32_t i = 0; i < 3000; ++i) im.jbig2Ids.push_back(i % 3 == 2 ? 7 : (i % 2 ? 3 : 7));
  jb2enc::TextOptions o;
  im.jbig2Data = pageInfo(4, 40, 10);
  im.jbig2Data += segment(
      5, kJb2ImmediateTextRegion,
      jb2enc::textRegionData({40, 10, 0, 0, 0}, {{1, 10, 2}}, {solid(4, 3), solid(6, 3)}, o), false,
      {2});
  ASSERT_EQ(Decode(), ZK_RESULT_OK);
  std::vector<std::string> reads;
  // Other calls are left out of the comparison, as the number and order of dictionary reads is
  // what matters here.
  for (const std::string& entry : doc_.log) {
    if (entry.rfind("ReadDictionaryBlock", 0) == 0) reads.push_back(entry);
  }
  EXPECT_EQ(reads, (std::vector<std::string>{"ReadDictionaryBlock 7", "ReadDictionaryBlock 3"}));
  EXPECT_EQ(Count(40, 10), 18);
  EXPECT_EQ(Pixel(10, 2), 1);
  EXPECT_EQ(Pixel(15, 4), 1);
}

TEST_F(Jbig2Layer, SharedObjectsPastTheStreamCapStopTheReadingAtOnce) {
  // Objects 1 to 4 claim half the stream's cap each (a GiB of 2; 256 MiB of 512 in a 32-bit
  // process): the stream passes its cap with the second, and is refused before the third is
  // read.
  doc_.objects.assign(5, segment(0, kJb2EndOfPage, {}));
  // The claimed length is kept apart from the bytes, so each object is really a tiny segment and
  // the cap is tested without objects of that size.
  doc_.claimedLengths.assign(5, static_cast<uint32_t>(kMaxBufferBytes / 2));
  FakeImage& im = Image(16, 16);
  im.jbig2Ids = {1, 2, 3, 4};
  im.jbig2Data = pageInfo(0, 16, 16);
  EXPECT_EQ(Decode(), ZK_RESULT_OUTOFMEMORY);
  std::vector<std::string> reads;
  for (const std::string& entry : doc_.log) {
    if (entry.rfind("ReadDictionaryBlock", 0) == 0) reads.push_back(entry);
  }
  EXPECT_EQ(reads, (std::vector<std::string>{"ReadDictionaryBlock 1", "ReadDictionaryBlock 2"}));
  // A refusal must leave no image behind in the layer.
  EXPECT_EQ(reader_.GetLayerImageDesc(0, 0, false)->image, 0u);
}

TEST_F(Jbig2Layer, PageSizesAndWhatIsDrawn) {
  struct Case {
    const char* name;
    uint32_t imageW, imageH;
    Bytes stream;
    std::vector<std::pair<uint32_t, uint32_t>> black, white;
    // Black pixels in the whole image, not just at the sampled points.
    int count;
  };
  // The region covers rows 10 and 11 of a page of unknown height, and the end of stripe names row
  // 11 as its last. With a 12-row image all 4 pixels must show.
  Bytes striped = pageInfo(0, 16, 0xFFFFFFFFu);
  striped += solidRegion(1, 0, 10, 2, 2);
  striped += segment(2, kJb2EndOfStripe, {0, 0, 0, 11});
  // Counts follow from the clipped rectangles. In the cut page, the 34 x 49 region at (30, 15)
  // keeps x 30 to 39 and y 15 to 19 of a 40 x 20 image, 10 * 5 = 50. Without page information, the
  // second region lies inside the first and adds nothing to 100 * 50 = 5000.
  const Case cases[] = {
      {"page information sizes the page; both regions drawn",
       1728,
       2200,
       pageInfo(0, 1728, 2200) + solidRegion(1, 0, 0, 4, 4) + solidRegion(2, 1700, 2190, 28, 10),
       {{0, 0}, {1727, 2199}},
       {{4, 4}, {1699, 2189}},
       16 + 280},
      {"without page information the first region sizes the page",
       200,
       80,
       solidRegion(0, 0, 0, 100, 50) + solidRegion(1, 10, 10, 20, 20),
       {{99, 49}},
       {{100, 0}, {0, 50}},
       5000},
      {"a generic region leaves its mark",
       32,
       8,
       pageInfo(0, 32, 8) + solidRegion(1, 3, 2, 2, 2),
       {{3, 2}, {4, 3}},
       {{5, 2}},
       4},
      {"an intermediate region is not drawn",
       32,
       8,
       pageInfo(0, 32, 8) + solidRegion(1, 3, 2, 2, 2, kJb2IntermediateGenericRegion),
       {},
       {},
       0},
      {"the default pixel fills the page", 16, 4, pageInfo(0, 16, 4, 1), {{0, 0}, {15, 3}}, {}, 64},
      {"a page larger than the image is cut to it",
       40,
       20,
       pageInfo(0, 64, 64) + solidRegion(1, 30, 15, 34, 49),
       {{39, 19}, {30, 15}},
       {{29, 15}},
       50},
      {"a page narrower than the image leaves the rest white",
       64,
       8,
       pageInfo(0, 20, 8) + solidRegion(1, 0, 0, 20, 8),
       {{19, 7}},
       {{20, 0}, {63, 7}},
       160},
      {"unknown page height: the image's; end of stripe skipped",
       16,
       12,
       striped,
       {{1, 11}},
       {{2, 11}},
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeImage& im = Image(c.imageW, c.imageH);
    im.jbig2Data = c.stream;
    // Fatal, because the pixel checks below need a decoded image.
    ASSERT_EQ(Decode(), ZK_RESULT_OK);
    for (auto [x, y] : c.black) EXPECT_EQ(Pixel(x, y), 1) << x << "," << y;
    for (auto [x, y] : c.white) EXPECT_EQ(Pixel(x, y), 0) << x << "," << y;
    EXPECT_EQ(Count(c.imageW, c.imageH), c.count);
    // The cases share one reader, so each closes its document before the next opens another.
    reader_.CloseDocument();
  }
}

TEST_F(Jbig2Layer, ResultCodesTellTheStreamsFaultFromTheReaders) {
  Bytes arithmetic = pageInfo(0, 16, 16);
  {
    Bytes d;
    jb2enc::putRegionInfo(d, {16, 16, 0, 0, 0});
    d.insert(d.end(), {0x00, 0x00, 0, 0, 0, 0, 0, 1});  // SBHUFF 0
    arithmetic += segment(1, kJb2ImmediateTextRegion, d);
  }
  Bytes truncated = pageInfo(0, 16, 16) + solidRegion(1, 0, 0, 8, 8);
  // The cut falls inside the last region's data, so its header promises three more bytes than the
  // stream holds.
  truncated.resize(truncated.size() - 3);
  struct Case {
    const char* name;
    Bytes stream;
    // What the fake answers when the strip header is parsed; 0 lets the decode go on to the
    // stream.
    uint32_t headerResult;
    int32_t rc;
  };
  // Valid streams that use something not provided answer ZK_RESULT_NOSUPPORT, broken ones
  // ZK_RESULT_BADFILEFORMAT. The two extensions differ in the top bit of their type: 0x80 marks
  // one that must be understood, 0x20 leaves it clear and may be skipped.
  const Case cases[] = {
      {"a coding the library does not provide", arithmetic, 0, ZK_RESULT_NOSUPPORT},
      {"a necessary extension", pageInfo(0, 8, 8) + segment(1, kJb2Extension, {0x80, 0, 0, 1}), 0,
       ZK_RESULT_NOSUPPORT},
      {"an unknown segment type", pageInfo(0, 8, 8) + segment(1, 17, {}), 0,
       ZK_RESULT_BADFILEFORMAT},
      {"a truncated stream", truncated, 0, ZK_RESULT_BADFILEFORMAT},
      // The page bitmap holds what the image shows: a huge page costs no more than the image.
      {"a page far larger than the image",
       pageInfo(0, 0x7FFFFF00u, 0x7FFFFF00u) + solidRegion(1, 0, 0, 1, 1), 0, ZK_RESULT_OK},
      // A VUDA document's layer: its strip header is not parsed (the document layer's 6).
      {"a strip header the document layer does not parse", solidRegion(0, 0, 0, 1, 1), 6,
       ZK_RESULT_NOSUPPORT},
      {"a comment extension is skipped",
       pageInfo(0, 8, 8) + segment(1, kJb2Extension, {0x20, 0, 0, 0, 'x'}), 0, ZK_RESULT_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeImage& im = Image(16, 16);
    im.jbig2Data = c.stream;
    // Set for each case, so the 6 of one cannot carry over into the next.
    im.headerResult = c.headerResult;
    EXPECT_EQ(Decode(), c.rc);
    if (c.rc != ZK_RESULT_OK) {
      EXPECT_EQ(reader_.GetLayerImageDesc(0, 0, false)->image, 0u);
    }
    reader_.CloseDocument();
  }
}

TEST_F(Jbig2Layer, TheEndOfDataMessageReachesTheLog) {
  TempDir libDir;
  // The fixture's reader has already run Init() without this INI file, so the log state is reset
  // and a second reader is initialised once the directory and file are in place.
  LogResetForTest();
  plat_setModuleDirectoryForTest(libDir.path().c_str());
  libDir.write("DOROVEVO.INI", "[mrcDecoder]\nLOG=1\n");
  MrcDecoder logged;
  logged.SetDocLayerOps(FakeDoc::ops());
  ASSERT_EQ(logged.Init(), 1);
  FakeImage& im = Image(8, 8);
  im.jbig2Data = pageInfo(0, 8, 8) + solidRegion(1, 0, 0, 2, 2);
  doc_.Wire();
  uint16_t pages = 0;
  ASSERT_EQ(logged.OpenDocument(&stream_, &pages), ZK_RESULT_OK);
  ASSERT_EQ(logged.OpenPage(0), ZK_RESULT_OK);
  EXPECT_EQ(logged.DecodeImage(0, 0), ZK_RESULT_OK);
  // The message is logged although the decode succeeds. The comparison is exact: the last line
  // carries no line ending.
  EXPECT_EQ(libDir.read("ZkApi.log"), "Logger Initialized\r\nUnexpected NULL pointer");
  logged.CloseDocument();
  // Log state and module directory are shared by the process; both are put back before the
  // temporary directory goes, so later tests do not log into it.
  LogResetForTest();
  plat_setModuleDirectoryForTest(nullptr);
}

}  // namespace
