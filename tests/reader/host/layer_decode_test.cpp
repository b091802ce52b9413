// Layer-image decoding: the host-codec bridge and its exact call order, the document layer's
// strip road, the end of the strip loop, inversion of 8-bit grey, companion masks, every
// failure path ending the layer read, the row copier, and real VUDA documents.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imagelib/pixr.h"
#include "reader/api/vu_api.h"
#include "reader/host/mrc_decoder.h"
#include "reader/images/image.h"
#include "tests/reader/host/fakedoc.h"
#include "tests/support/memstream.h"
#include "tools/docwriter/docwriter.h"

namespace {

// The live images made under an imaging instance.
int liveImages(uint32_t instance) {
  // The handle list is shared by all handle kinds, so the cast skips entries that are not images,
  // and the owner check leaves out images made under another instance.
  int n = 0;
  for (HandleObject* h = HandleListFront(); h != nullptr; h = h->next()) {
    auto* im = dynamic_cast<Image*>(h);
    if (im != nullptr && im->owner()->id() == instance) ++n;
  }
  return n;
}

// Gives null once the id no longer names a live image, which the tests use to show that a replaced
// image is really gone.
Image* imageOf(uint32_t id) {
  return FindHandleAs<Image>(id);
}

// Byte x of row r of a one-channel library image (read from the record itself).
uint8_t pixelByte(pixr* p, uint32_t r, uint32_t x) {
  // The pixels sit inside a border of p->frame pixels, so the start is that many rows down and
  // frame * depth / 8 bytes in: a frame of 32 skips 32 bytes at depth 8 but 4 at depth 1. The
  // widening to int64_t keeps the row product from overflowing.
  const uint8_t* start = p->data + int64_t{p->frame} * p->bytesPerLine + p->frame * p->depth / 8;
  // Bytes are stored reversed inside each 32-bit word, and x ^ 3 undoes that: x = 0 reads byte 3
  // and x = 5 reads byte 6. Here x counts bytes, so at depth 1 it steps over eight pixels at a
  // time.
  return start[int64_t{r} * p->bytesPerLine + (x ^ 3)];
}

// A one-channel image is its own plane and c is then ignored; otherwise c must be a valid channel
// index, as nothing checks it here.
pixr* channelOf(pixr* p, int c) {
  return p->channelCount == 1 ? p : p->channels[c];
}

// The codec factory writes into the fake document's log, so one list shows how document calls and
// codec calls interleave. Member order matters: reader_ is declared last and so destroyed first,
// while the document, factory and stream it was given still exist.
class Decoding : public ::testing::Test {
 protected:
  void SetUp() override {
    reader_.SetDocLayerOps(FakeDoc::ops());
    ASSERT_EQ(reader_.Init(), 1);
  }
  // One page of one layer holding one image.
  FakeImage& OneImage(uint32_t width, uint32_t height, uint32_t rps, uint32_t type,
                      uint32_t compression) {
    return doc_.OneImage(width, height, rps, type, compression);
  }
  // Set up the fake pages before calling this, since it wires and opens them. The log is cleared
  // at the end so that expectations start with the decode itself. A failed ASSERT here leaves this
  // helper but not the calling test.
  void OpenFirstPage() {
    doc_.Wire();
    uint16_t pages = 0;
    ASSERT_EQ(reader_.OpenDocument(&stream_, &pages), ZK_RESULT_OK);
    ASSERT_EQ(reader_.OpenPage(0), ZK_RESULT_OK);
    doc_.log.clear();
  }
  // Looks up the image's own descriptor; passing true as the last argument, as the mask tests do,
  // gives that of its companion mask. Ask again after a decode, because the image id in it
  // changes.
  LayerImageDesc* Desc(uint32_t layer = 0, uint32_t image = 0) {
    return reader_.GetLayerImageDesc(layer, image, false);
  }
  // After any decode: no strip buffer, no open read, no host decoder held.
  void ExpectNothingHeld() {
    EXPECT_EQ(doc_.outstandingBuffers, 0);
    EXPECT_EQ(doc_.openImages(), 0);
  }

  FakeDoc doc_;
  std::vector<std::string> hostLog_;
  RecordingCodecFactory factory_{&doc_.log};
  MemStream stream_;
  MrcDecoder reader_;
};

// ---- the host-codec bridge ----

TEST_F(Decoding, HostCodecCallOrderOverSevenStrips) {
  // 100 rows in strips of 16 make six full strips and a seventh of 4 rows, so both the ordinary
  // and the short strip are covered.
  OneImage(40, 100, 16, kDocGray8, 0);
  OpenFirstPage();
  ASSERT_EQ(reader_.SetCodecFactory(&factory_), ZK_RESULT_OK);
  ASSERT_EQ(reader_.DecodeImage(0, 0), ZK_RESULT_OK);
  std::vector<std::string> expected = {"ImageReadStart",    "GetCompression",
                                       "FindCodec 60 5",    "CreateDecoder 1",
                                       "QueryInterface 19", "Begin 40 100 40 mode 2"};
  // Rebuilds the expected strip calls. At row 80 the sum 96 is still below 100, so last is 0; at
  // row 96 the sum is 112, so rows is 4 and last is 1. FreeMemory after each DecodeStrip means a
  // strip buffer is given back before the next one is read.
  for (uint32_t row = 0; row < 100; row += 16) {
    const uint32_t rows = row + 16 <= 100 ? 16 : 100 - row;
    const uint32_t last = row + 16 >= 100 ? 1 : 0;
    expected.push_back("CompressedReadStrip " + std::to_string(row) + " " + std::to_string(rows));
    expected.push_back("DecodeStrip " + std::to_string(row) + " " + std::to_string(rows) +
                       " last " + std::to_string(last) + " zero 0 in 8");
    expected.push_back("FreeMemory");
  }
  // The document read is finished before the codec is ended, and the two codec objects are
  // released after that, the decoder ahead of the strip interface.
  for (const char* s : {"ImageReadFinish", "End", "Release decoder", "Release strip"}) {
    expected.push_back(s);
  }
  EXPECT_EQ(doc_.log, expected);
  // Checks the generated list itself against a literal: four closing calls and one FreeMemory
  // follow the last DecodeStrip, which puts it sixth from the end.
  EXPECT_EQ(expected[expected.size() - 6], "DecodeStrip 96 4 last 1 zero 0 in 8");
  const CodecParams& p = factory_.decoder().params;
  EXPECT_EQ(p.size, 16u);
  EXPECT_EQ(p.value1, 0u);
  EXPECT_EQ(p.value2, 1u);
  EXPECT_EQ(p.value3, 0u);
  ExpectNothingHeld();
  // The rows landed in order, and the 8-bit grey image was inverted after its last row.
  pixr* lib = imageOf(Desc()->image)->library();
  // Rows 15 and 16 lie on either side of the first strip boundary, and 97 and 99 fall in the short
  // last strip, so a strip written at the wrong row shows up.
  for (uint32_t r : {0u, 15u, 16u, 97u, 99u}) {
    for (uint32_t x : {0u, 1u, 39u}) {
      EXPECT_EQ(pixelByte(lib, r, x), 255 - FakeImage::Pattern(r, x)) << r << " " << x;
    }
  }
}

// Source samples are interleaved, so channel c of pixel x comes from byte 3 * x + c: the last
// pixel's third sample is byte 14. Unlike 8-bit grey, the values are compared without inversion.
TEST_F(Decoding, HostRgbRowsAreRedGreenBlue) {
  OneImage(5, 3, 3, kDocRgb24, kCompressionHostCodec);
  OpenFirstPage();
  reader_.SetCodecFactory(&factory_);
  ASSERT_EQ(reader_.DecodeImage(0, 0), ZK_RESULT_OK);
  pixr* lib = imageOf(Desc()->image)->library();
  for (int32_t c = 0; c < 3; ++c) {
    pixr* ch = channelOf(lib, c);
    for (uint32_t x = 0; x < 5; ++x)
      EXPECT_EQ(pixelByte(ch, 2, x), FakeImage::Pattern(2, 3 * x + c));
  }
}

// With strips starting at rows 0, 16 and 32 and a report of 10 rows each, rows 10 to 15 and 26 to
// 31 must be left as the new image had them, which is zero.
TEST_F(Decoding, OnlyTheRowsTheHostDecodedAreCopied) {
  OneImage(32, 40, 16, kDocBilevel, kCompressionHostCodec);
  OpenFirstPage();
  reader_.SetCodecFactory(&factory_);
  factory_.decoder().strip().reportRows = 10;
  ASSERT_EQ(reader_.DecodeImage(0, 0), ZK_RESULT_OK);
  pixr* lib = imageOf(Desc()->image)->library();
  EXPECT_EQ(pixelByte(lib, 9, 0), FakeImage::Pattern(9, 0));
  EXPECT_EQ(pixelByte(lib, 10, 0), 0);  // reported as not decoded: stays cleared
  // The second strip lands at its own first row, 16, and not at row 10 where the copied rows of
  // the first strip ended.
  EXPECT_EQ(pixelByte(lib, 16, 0), FakeImage::Pattern(16, 0));
  EXPECT_EQ(pixelByte(lib, 25, 2), FakeImage::Pattern(25, 2));
  EXPECT_EQ(pixelByte(lib, 26, 0), 0);
  // The last strip holds 8 rows: a report of 10 copies those 8 and no more.
  EXPECT_EQ(pixelByte(lib, 32, 3), FakeImage::Pattern(32, 3));
  EXPECT_EQ(pixelByte(lib, 39, 0), FakeImage::Pattern(39, 0));
}

// One way for a host decode to fail. The arrange function breaks one thing in the fake image or
// factory, answer is what DecodeImage must return, and factoryAsked says whether the failure comes
// late enough for FindCodec to have been logged.
struct HostFailure {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture; all they may change
  // comes in through the two parameters.
  void (*arrange)(FakeImage&, RecordingCodecFactory&);
  bool withFactory;
  int32_t answer;
  bool factoryAsked;
};

class HostFailures : public Decoding, public ::testing::WithParamInterface<HostFailure> {};

TEST_P(HostFailures, AnswerAndReleaseEverything) {
  const HostFailure& c = GetParam();
  FakeImage& im = OneImage(16, 20, 8, kDocBilevel, kCompressionHostCodec);
  // Runs before the page is opened, so that changes to the image's type or compression are in
  // place when the reader first sees them.
  c.arrange(im, factory_);
  OpenFirstPage();
  if (c.withFactory) reader_.SetCodecFactory(&factory_);
  EXPECT_EQ(reader_.DecodeImage(0, 0), c.answer);
  // Id 0 stands for no image. The live count is checked as well, because a half-built image could
  // be missing from the descriptor and still be alive.
  EXPECT_EQ(Desc()->image, 0u);
  EXPECT_EQ(liveImages(reader_.imagingInstance()), 0);
  ExpectNothingHeld();
  bool asked = false;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // ignores the numbers after the name.
  for (const auto& s : doc_.log) asked |= s.rfind("FindCodec", 0) == 0;
  EXPECT_EQ(asked, c.factoryAsked);
  // Whatever the decoder objects got, they were given back.
  auto count = [&](const char* s) {
    int n = 0;
    for (const auto& l : doc_.log) n += l == s;
    return n;
  };
  // Comparing two counts instead of fixed numbers lets one check serve all cases: both are 0 when
  // the decode stops before a decoder exists. The strip interface may never have been obtained,
  // hence at most one release.
  EXPECT_EQ(count("QueryInterface 19"), count("Release decoder"));
  EXPECT_LE(count("Release strip"), 1);
}

// Negative codes from the codec objects come back unchanged, such as -1500 or -2001, while
// document-layer codes are translated. The translation depends on the step: kIoBadParam from the
// compression query means no support, but from a strip read it is an internal error. The two
// refused pixel types are turned away before the factory is asked.
const HostFailure kHostFailures[] = {
    {"NoFactory", [](FakeImage&, RecordingCodecFactory&) {}, false, ZK_RESULT_NOSUPPORT, false},
    {"NoCompressionValue", [](FakeImage& im, RecordingCodecFactory&) { im.present = 0; }, true,
     ZK_RESULT_BADFILEFORMAT, false},
    {"CompressionQueryFails",
     [](FakeImage& im, RecordingCodecFactory&) { im.compressionResult = kIoBadParam; }, true,
     ZK_RESULT_NOSUPPORT, false},
    {"FindCodecFails", [](FakeImage&, RecordingCodecFactory& f) { f.findResult = -1500; }, true,
     -1500, true},
    {"NoCodecInfo", [](FakeImage&, RecordingCodecFactory& f) { f.nullInfo = true; }, true,
     ZK_RESULT_NOSUPPORT, true},
    {"CreateDecoderFails", [](FakeImage&, RecordingCodecFactory& f) { f.createResult = -667; },
     true, -667, true},
    {"QueryInterfaceFails",
     [](FakeImage&, RecordingCodecFactory& f) { f.decoder().queryResult = -9999; }, true, -9999,
     true},
    {"BeginFails", [](FakeImage&, RecordingCodecFactory& f) { f.decoder().beginResult = -2001; },
     true, -2001, true},
    {"DecodeStripFails",
     [](FakeImage&, RecordingCodecFactory& f) { f.decoder().strip().stripResult = -1005; }, true,
     -1005, true},
    {"StripReadFails", [](FakeImage& im, RecordingCodecFactory&) { im.stripResult = kIoCorrupt; },
     true, ZK_RESULT_BADFILEFORMAT, true},
    {"NoRowsDecoded",
     [](FakeImage&, RecordingCodecFactory& f) { f.decoder().strip().reportRows = 0; }, true,
     ZK_RESULT_INTERNALERROR, true},
    {"TwelveBitRgbRefused", [](FakeImage& im, RecordingCodecFactory&) { im.type = kDocRgb12; },
     true, ZK_RESULT_NOSUPPORT, false},
    {"FourSampleRowsRefused", [](FakeImage& im, RecordingCodecFactory&) { im.type = kDocCmyk32; },
     true, ZK_RESULT_NOSUPPORT, false},
};

// The name field becomes part of the test name, so a new entry needs a unique one made of letters
// and digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Host, HostFailures, ::testing::ValuesIn(kHostFailures),
                         [](const auto& p) { return std::string(p.param.name); });

// The page stays open between the two calls, so the failed decode must leave nothing behind in the
// reader or descriptor that blocks a second try.
TEST_F(Decoding, AFailedReadCanBeRetried) {
  OneImage(16, 8, 8, kDocBilevel, kCompressionHostCodec);
  OpenFirstPage();
  reader_.SetCodecFactory(&factory_);
  factory_.decoder().beginResult = -1000;
  EXPECT_EQ(reader_.DecodeImage(0, 0), ZK_RESULT_OUTOFMEMORY);
  factory_.decoder().beginResult = 0;
  EXPECT_EQ(reader_.DecodeImage(0, 0), ZK_RESULT_OK);
  ExpectNothingHeld();
}

// The codec steps must treat a result as failure when it is below zero, not when it differs from
// zero: 5, 500 and 1 all let the decode go on.
TEST_F(Decoding, PositiveHostAnswersCountAsSuccess) {
  OneImage(16, 8, 8, kDocBilevel, kCompressionHostCodec);
  OpenFirstPage();
  factory_.findResult = 5;
  factory_.decoder().beginResult = 500;
  factory_.decoder().strip().stripResult = 1;
  reader_.SetCodecFactory(&factory_);
  EXPECT_EQ(reader_.DecodeImage(0, 0), ZK_RESULT_OK);
}

// Layer 0 is empty and layer 1 holds two images, with the whole-layer description set apart from
// them. The empty log shows that the refusal comes before a read is even started.
TEST_F(Decoding, WholeLayerWithHostCodecNeverAsksTheFactory) {
  doc_.pages.resize(1);
  FakeImage a;
  doc_.pages[0].layers = {{}, {a, a}};
  doc_.pages[0].whole.width = 16;
  doc_.pages[0].whole.height = 8;
  doc_.pages[0].whole.compression = 0;
  OpenFirstPage();
  reader_.SetCodecFactory(&factory_);
  EXPECT_EQ(reader_.DecodeImage(1, kWholeLayer), ZK_RESULT_NOSUPPORT);
  EXPECT_TRUE(doc_.log.empty());
}

// ---- the document layer's strip road ----

TEST_F(Decoding, StripsAreAddressedByFirstRowAndTheLastIsShort) {
  OneImage(24, 100, 16, kDocGray4, 1);
  OpenFirstPage();
  ASSERT_EQ(reader_.DecodeImage(0, 0), ZK_RESULT_OK);
  // One start, seven strip reads and one finish make nine entries, so entry 7 is the seventh
  // strip, at row 96 with 4 rows left. No compression query or codec call appears on this road.
  ASSERT_EQ(doc_.log.size(), 9u);
  EXPECT_EQ(doc_.log[1], "ImageReadStrip 0 16");
  EXPECT_EQ(doc_.log[7], "ImageReadStrip 96 4");
  EXPECT_EQ(doc_.log[8], "ImageReadFinish");
  // 4-bit grey is not inverted.
  pixr* lib = imageOf(Desc()->image)->library();
  // 24 pixels of 4 bits fill 12 bytes, so byte 11 is the last of the row; row 50 belongs to the
  // fourth strip, which starts at row 48.
  EXPECT_EQ(pixelByte(lib, 50, 11), FakeImage::Pattern(50, 11));
  ExpectNothingHeld();
}

// Seven rows in strips of three leave row 6 alone in the last strip, so its last pixel shows that
// the inversion also reaches a short final strip.
TEST_F(Decoding, EightBitGreyIsInvertedAfterItsLastRow) {
  OneImage(10, 7, 3, kDocGray8, 1);
  OpenFirstPage();
  ASSERT_EQ(reader_.DecodeImage(0, 0), ZK_RESULT_OK);
  pixr* lib = imageOf(Desc()->image)->library();
  EXPECT_EQ(pixelByte(lib, 6, 9), 255 - FakeImage::Pattern(6, 9));
  EXPECT_EQ(pixelByte(lib, 0, 0), 255 - FakeImage::Pattern(0, 0));
}

// A read that succeeds but delivers no rows would never advance the row position. The loop must
// stop after the first such strip, finish the read and report an error, though all 8 rows are
// still wanted.
TEST_F(Decoding, SuccessWithoutRowsEndsTheLoop) {
  FakeImage& im = OneImage(8, 8, 4, kDocBilevel, 1);
  im.deliverNothing = true;
  OpenFirstPage();
  EXPECT_EQ(reader_.DecodeImage(0, 0), ZK_RESULT_INTERNALERROR);
  EXPECT_EQ(doc_.log,
            (std::vector<std::string>{"ImageReadStart", "ImageReadStrip 0 4", "ImageReadFinish"}));
  EXPECT_EQ(Desc()->image, 0u);
}

TEST_F(Decoding, DocumentLayerCodesAreMapped) {
  const struct {
    uint32_t io;
    int32_t answer;
  } cases[] = {{kIoNoMemory, ZK_RESULT_OUTOFMEMORY},   {kIoNotSupported, ZK_RESULT_NOSUPPORT},
               {kIoCorrupt, ZK_RESULT_BADFILEFORMAT},  {kIoShortRead, ZK_RESULT_BADFILEFORMAT},
               {kIoBadParam, ZK_RESULT_INTERNALERROR}, {kIoInternal, ZK_RESULT_INTERNALERROR}};
  FakeImage& im = OneImage(8, 8, 8, kDocBilevel, 1);
  OpenFirstPage();
  // The same open page is decoded again for each code, so every pass also relies on the one before
  // having released its read and buffers.
  for (const auto& c : cases) {
    doc_.pages[0].layers[0][0].stripResult = c.io;
    EXPECT_EQ(reader_.DecodeImage(0, 0), c.answer) << c.io;
    ExpectNothingHeld();
  }
  (void)im;
  // The strip result is put back to success first, so the error that follows can come only from
  // starting the read.
  doc_.pages[0].layers[0][0].stripResult = 0;
  doc_.pages[0].layers[0][0].startResult = kIoSequence;
  EXPECT_EQ(reader_.DecodeImage(0, 0), ZK_RESULT_INTERNALERROR);
  EXPECT_EQ(liveImages(reader_.imagingInstance()), 0);
}

// The second decode stores a new id and destroys the earlier image; without that, the live count
// would be 2 and the old image would have no descriptor to free it through.
TEST_F(Decoding, DecodingTwiceKeepsOneImage) {
  OneImage(8, 8, 8, kDocBilevel, 1);
  OpenFirstPage();
  ASSERT_EQ(reader_.DecodeImage(0, 0), ZK_RESULT_OK);
  const uint32_t first = Desc()->image;
  ASSERT_EQ(reader_.DecodeImage(0, 0), ZK_RESULT_OK);
  EXPECT_NE(Desc()->image, first);
  EXPECT_EQ(imageOf(first), nullptr);
  EXPECT_EQ(liveImages(reader_.imagingInstance()), 1);
  reader_.FreeImages();
  EXPECT_EQ(Desc()->image, 0u);
  EXPECT_EQ(liveImages(reader_.imagingInstance()), 0);
}

TEST_F(Decoding, PaletteImagesGetTheirPalette) {
  FakeImage& im = OneImage(8, 8, 8, kDocPalette8, 1);
  // Values wrap at 256, so the last byte, 767 * 5 = 3835, is stored as 251. Checking that byte
  // shows that all 256 entries of three bytes were carried over.
  for (int i = 0; i < 768; ++i) im.palette[i] = static_cast<uint8_t>(i * 5);
  OpenFirstPage();
  ASSERT_EQ(reader_.DecodeImage(0, 0), ZK_RESULT_OK);
  uint8_t out[768] = {};
  ASSERT_EQ(VU_GetPalette(reader_.imagingInstance(), Desc()->image, out), ZK_RESULT_OK);
  EXPECT_EQ(out[767], static_cast<uint8_t>(767 * 5));
  EXPECT_EQ(imageOf(Desc()->image)->type(), static_cast<uint32_t>(kImagePalette8));
}

TEST_F(Decoding, CompanionMaskIsAttachedOrDestroyed) {
  // The first pass gives the mask the image's own width of 16, the second makes it one pixel
  // narrower so that linking it fails. That failure is tolerated and DecodeImage still answers OK.
  for (uint32_t maskWidth : {16u, 15u}) {
    FakeImage& im = OneImage(16, 8, 8, kDocGray8, 1);
    im.maskCount = 1;
    im.hasMask = true;
    im.maskWidth = maskWidth;
    OpenFirstPage();
    ASSERT_EQ(reader_.DecodeImage(0, 0), ZK_RESULT_OK) << maskWidth;
    Image* main = imageOf(Desc()->image);
    ASSERT_NE(main, nullptr);
    // The mask's own descriptor holds no id in either case: the mask is now reached through the
    // main image's link, or it has been destroyed.
    EXPECT_EQ(reader_.GetLayerImageDesc(0, 0, true)->image, 0u);
    // A mask of another size is refused by the imaging API: the image shows without it.
    EXPECT_EQ(main->Link(LinkRole::kMask) != nullptr, maskWidth == 16);
    EXPECT_EQ(liveImages(reader_.imagingInstance()), maskWidth == 16 ? 2 : 1);
    // Closing must free the linked mask along with its image. The fake masks are raw pointers
    // which the test deletes itself, after the reader has closed the document and before the pages
    // that hold them are cleared.
    reader_.CloseDocument();
    EXPECT_EQ(liveImages(reader_.imagingInstance()), 0);
    for (auto& p : doc_.pages) {
      for (auto& l : p.layers) {
        for (auto& i : l) delete i.mask;
      }
    }
    doc_.pages.clear();
  }
}

// A companion mask that fails to decode takes its image with it: DecodeImage answers the mask's
// failure and holds nothing, rather than an image shown without its mask; the same image
// decodes with its mask once the mask's strip reads.
TEST_F(Decoding, AMaskThatFailsTakesItsImageWithIt) {
  FakeImage& first = OneImage(16, 8, 8, kDocGray8, 1);
  first.maskCount = 1;
  first.hasMask = true;
  first.maskWidth = 16;
  OpenFirstPage();
  FakeImage& im = doc_.pages[0].layers[0][0];
  ASSERT_NE(im.mask, nullptr);
  const struct {
    uint32_t io;
    int32_t answer;
  } cases[] = {{kIoCorrupt, ZK_RESULT_BADFILEFORMAT},
               {kIoNotSupported, ZK_RESULT_NOSUPPORT},
               {kIoNoMemory, ZK_RESULT_OUTOFMEMORY},
               {kIoOk, ZK_RESULT_OK}};
  // The three failures run first and the success last on the same open page, so the final pass
  // also proves that the failed ones left no state behind. It ends with two live images, the main
  // one and its mask.
  for (const auto& c : cases) {
    im.mask->stripResult = c.io;
    EXPECT_EQ(reader_.DecodeImage(0, 0), c.answer) << c.io;
    ExpectNothingHeld();
    EXPECT_EQ(reader_.GetLayerImageDesc(0, 0, true)->image, 0u);
    EXPECT_EQ(liveImages(reader_.imagingInstance()), c.io == kIoOk ? 2 : 0) << c.io;
    EXPECT_EQ(Desc()->image != 0, c.io == kIoOk) << c.io;
  }
  reader_.CloseDocument();
  EXPECT_EQ(liveImages(reader_.imagingInstance()), 0);
  delete im.mask;
  doc_.pages.clear();
}

// The same through a VUDA document: a placed grey image whose mask sub-image the reader
// cannot read (a sample layout of 2 bits, a T.6 strip of no codes) is refused with the reason,
// where it used to be shown without its mask.
TEST(MaskedImage, AMaskTheReaderCannotReadRefusesItsImage) {
  // Gives every sample the value 0; the pixel content does not matter here, only whether the mask
  // can be read.
  auto zero = [](uint32_t, uint32_t) -> uint8_t { return 0; };
  struct Case {
    const char* name;
    uint16_t bits;
    uint16_t compression;
    std::vector<uint8_t> strip;  // empty: raw rows
    int32_t answer;
  } const cases[] = {
      {"a bilevel mask", 1, docwriter::kTiffCompressionNone, {}, ZK_RESULT_OK},
      {"a mask of 2-bit samples", 2, docwriter::kTiffCompressionNone, {}, ZK_RESULT_NOSUPPORT},
      {"a T.6 mask of no codes",
       1,
       docwriter::kTiffCompressionG4,
       {0, 0, 0, 0},
       ZK_RESULT_BADFILEFORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    docwriter::Document doc;
    doc.kind = docwriter::Kind::kVuda3;
    docwriter::Page page;
    page.image.width = 64;
    page.image.height = 48;
    page.image.rowsPerStrip = 48;
    // The page image is an ordinary bilevel one and stays the same in all cases, so a differing
    // answer can come only from the mask of the placed image.
    page.image.strips = docwriter::rawStrips(64, 48, 1, 1, 48, zero);
    docwriter::Image placed;
    placed.width = 16;
    placed.height = 8;
    placed.bitsPerSample = 8;
    placed.photometric = docwriter::kTiffPhotometricBlackIsZero;
    placed.rowsPerStrip = 8;
    placed.strips = docwriter::rawStrips(16, 8, 8, 1, 8, zero);
    docwriter::Image mask;
    mask.width = 16;
    mask.height = 8;
    mask.bitsPerSample = c.bits;
    mask.compression = c.compression;
    mask.rowsPerStrip = 8;
    // Rows per strip equals the mask's height of 8, so rawStrips yields a single strip and element
    // 0 is the whole mask.
    mask.strips = {c.strip.empty() ? docwriter::rawStrips(16, 8, c.bits, 1, 8, zero)[0] : c.strip};
    placed.masks = {mask};
    page.layers = {placed};
    doc.pages.push_back(page);
    const std::vector<uint8_t> bytes = docwriter::write(doc).bytes;
    MemStream stream(bytes);
    MrcDecoder reader;
    ASSERT_EQ(reader.Init(), 1);
    uint16_t pages = 0;
    ASSERT_EQ(reader.OpenDocument(&stream, &pages), ZK_RESULT_OK);
    ASSERT_EQ(reader.OpenPage(0), ZK_RESULT_OK);
    // The mask is not counted as an image of the layer; it belongs to the placed image and is
    // decoded together with it.
    ASSERT_EQ(reader.GetImageCount(kLayerExtra), 1u);
    EXPECT_EQ(reader.DecodeImage(kLayerExtra, 0), c.answer);
    // The descriptor is there even after a refused decode, and then its image id is 0.
    const LayerImageDesc* d = reader.GetLayerImageDesc(kLayerExtra, 0, false);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->image != 0, c.answer == ZK_RESULT_OK);
    if (c.answer == ZK_RESULT_OK) {
      Image* image = FindHandleAs<Image>(d->image);
      ASSERT_NE(image, nullptr);
      EXPECT_NE(image->Link(LinkRole::kMask), nullptr);
    }
    reader.CloseDocument();
  }
}

// ---- the row copier ----

class RowCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(w_createState(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &state_),
              0u);
  }
  // The image goes first because destroying it needs the library state. It can still be null when
  // a test stops before creating one.
  void TearDown() override {
    if (p_ != nullptr) w_destroyPixr(state_, &p_);
    w_destroyState(&state_);
  }
  IPWState* state_ = nullptr;
  pixr* p_ = nullptr;
};

TEST_F(RowCopy, RefusesWhatItCannotCopy) {
  ASSERT_EQ(w_createPixr(state_, 40, 10, 8, 300 << 16, 300 << 16, 32, &p_), 0u);
  std::vector<uint8_t> src(400, 1);
  // Each refused call has one thing wrong: no rows, no source, no image, rows 8 to 10 of an image
  // that ends at row 9, a stride of 39 for 40-byte rows, and 24-bit or 4-bit rows for a single
  // 8-bit plane. The 24-bit call passes a full 120-byte stride, so the depth alone is at fault.
  EXPECT_EQ(CopyRowsToImage(state_, src.data(), 0, 0, p_, 2, 8, 40), ZK_RESULT_BADPARAM);
  EXPECT_EQ(CopyRowsToImage(state_, nullptr, 0, 1, p_, 2, 8, 40), ZK_RESULT_BADPARAM);
  EXPECT_EQ(CopyRowsToImage(state_, src.data(), 0, 1, nullptr, 2, 8, 40), ZK_RESULT_BADPARAM);
  EXPECT_EQ(CopyRowsToImage(state_, src.data(), 8, 3, p_, 2, 8, 40), ZK_RESULT_BADPARAM);
  EXPECT_EQ(CopyRowsToImage(state_, src.data(), 0, 1, p_, 2, 8, 39), ZK_RESULT_BADPARAM);
  EXPECT_EQ(CopyRowsToImage(state_, src.data(), 0, 1, p_, 2, 24, 120), ZK_RESULT_BADPARAM);
  EXPECT_EQ(CopyRowsToImage(state_, src.data(), 0, 1, p_, 2, 4, 40), ZK_RESULT_BADPARAM);
  // Nothing was written.
  EXPECT_EQ(pixelByte(p_, 0, 0), 0);
  // Rows 7 to 9 end exactly at the image's height of 10, the largest range that is still accepted.
  EXPECT_EQ(CopyRowsToImage(state_, src.data(), 7, 3, p_, 2, 8, 40), ZK_RESULT_OK);
  EXPECT_EQ(pixelByte(p_, 9, 39), 1);
}

TEST_F(RowCopy, FlagsOfOnePlane) {
  ASSERT_EQ(w_createPixr(state_, 6, 4, 8, 300 << 16, 300 << 16, 32, &p_), 0u);
  // Two rows of 8 bytes: a byte stream 0..7 and 10..17.
  uint8_t src[16];
  // The image is 6 pixels wide but the rows hold 8 bytes, and the two spare bytes are not zero, so
  // a copy that lets them through past the width can be seen.
  for (int i = 0; i < 8; ++i) {
    src[i] = static_cast<uint8_t>(i);
    src[8 + i] = static_cast<uint8_t>(10 + i);
  }
  ASSERT_EQ(CopyRowsToImage(state_, src, 1, 2, p_, kRowCopyByteStream, 8, 8), ZK_RESULT_OK);
  EXPECT_EQ(pixelByte(p_, 1, 0), 0);
  EXPECT_EQ(pixelByte(p_, 1, 5), 5);
  EXPECT_EQ(pixelByte(p_, 2, 3), 13);
  // Bottom-up and inverted: source row 0 lands on row height - 1 - first.
  ASSERT_EQ(CopyRowsToImage(state_, src, 0, 2, p_,
                            kRowCopyByteStream | kRowCopyBottomUp | kRowCopyInvert, 8, 8),
            ZK_RESULT_OK);
  // With 4 rows, source row 0 lands on row 3 and source row 1 on row 2, giving 255 - 2 = 253 and
  // 255 - 12 = 243.
  EXPECT_EQ(pixelByte(p_, 3, 2), 255 - 2);
  EXPECT_EQ(pixelByte(p_, 2, 2), 255 - 12);
  // The inverted words spilled past pixel 5 of the rows written bottom-up; the frame is clear.
  for (uint32_t r : {2u, 3u}) {
    EXPECT_EQ(pixelByte(p_, r, 6), 0) << r;
    EXPECT_EQ(pixelByte(p_, r, 7), 0) << r;
  }
  // Without the byte-stream flag the rows are library words and arrive unchanged.
  ASSERT_EQ(CopyRowsToImage(state_, src, 0, 1, p_, 0, 8, 8), ZK_RESULT_OK);
  uint8_t* row = nullptr;
  ASSERT_EQ(w_getPixrRowAddress(state_, p_, 0, &row), 0u);
  // Read as raw memory, without the x ^ 3 step: the first word must hold the source bytes 0 to 3
  // in their given order.
  EXPECT_EQ(memcmp(row, src, 4), 0);
  EXPECT_EQ(row[7], 7);  // pixel 4 of the second word
  EXPECT_EQ(row[6], 6);
  // The frame stays clear: the pad pixels 6 and 7 beyond the width were cleared.
  EXPECT_EQ(row[5], 0);
  EXPECT_EQ(row[4], 0);
}

TEST_F(RowCopy, ThreePlanesInEitherOrder) {
  // Two pixels of three samples take 6 bytes, padded to a stride of 8. The 24-bit layout refused
  // for a single plane is accepted here because there are three channels.
  ASSERT_EQ(w_createMultiPixr(state_, 2, 1, 8, 300 << 16, 300 << 16, 32, 3, 1, nullptr, &p_), 0u);
  const uint8_t src[8] = {1, 2, 3, 4, 5, 6, 0, 0};
  pixr* ch[3] = {channelOf(p_, 0), channelOf(p_, 1), channelOf(p_, 2)};
  ASSERT_EQ(CopyRowsToImage(state_, src, 0, 1, p_, kRowCopyByteStream, 24, 8), ZK_RESULT_OK);
  EXPECT_EQ(pixelByte(ch[0], 0, 0), 1);
  EXPECT_EQ(pixelByte(ch[2], 0, 0), 3);
  EXPECT_EQ(pixelByte(ch[1], 0, 1), 5);
  ASSERT_EQ(
      CopyRowsToImage(state_, src, 0, 1, p_, kRowCopyByteStream | kRowCopyReversePlanes, 24, 8),
      ZK_RESULT_OK);
  // Reversed, the first sample of a pixel goes to the last channel, so channel 0 receives the
  // third sample: 3 for the first pixel and 6 for the second.
  EXPECT_EQ(pixelByte(ch[2], 0, 0), 1);
  EXPECT_EQ(pixelByte(ch[0], 0, 1), 6);
}

TEST(DocTypes, BitsFlagsAndRowLengths) {
  const uint32_t bits[] = {0, 1, 4, 8, 4, 8, 12, 24, 4, 16, 32, 0};
  for (uint32_t t = 0; t < 12; ++t) EXPECT_EQ(DocTypeBits(t), bits[t]) << t;
  // Types 1 to 5 each get a bit of their own, 1 shifted left by t - 1; type 0 and types 6 to 10
  // share the value 32.
  const uint32_t flags[] = {32, 1, 2, 4, 8, 16, 32, 32, 32, 32, 32};
  for (uint32_t t = 0; t < 11; ++t) EXPECT_EQ(TypeToFlag(t), flags[t]) << t;
  // Rows are rounded up to whole 32-bit words: 33 bits take two words or 8 bytes, and 3 * 24 = 72
  // bits take three words or 12 bytes.
  EXPECT_EQ(RowLengthBytes(1, 33), 8u);
  EXPECT_EQ(RowLengthBytes(24, 3), 12u);
  // 32 bits times 2^30 pixels is 2^32 bytes, one more than 32 bits can hold, so the answer is 0
  // instead of a wrapped length.
  EXPECT_EQ(RowLengthBytes(32, 0x40000000u), 0u);  // does not fit
}

// ---- real documents through the dispatch layer ----

TEST(RealDocuments, EveryVudaLayerImageDecodes) {
  for (auto kind : {docwriter::Kind::kVuda2, docwriter::Kind::kVuda3}) {
    const docwriter::Document doc =
        docwriter::sampleDocument(kind, kind == docwriter::Kind::kVuda2);
    MemStream stream(docwriter::write(doc).bytes);
    MrcDecoder reader;
    ASSERT_EQ(reader.Init(), 1);
    uint16_t pages = 0;
    ASSERT_EQ(reader.OpenDocument(&stream, &pages), ZK_RESULT_OK);
    for (uint32_t p = 0; p < pages; ++p) {
      ASSERT_EQ(reader.OpenPage(p), ZK_RESULT_OK);
      for (uint32_t layer = 0; layer < 5; ++layer) {
        for (uint32_t i = 0; i < reader.GetImageCount(layer); ++i) {
          EXPECT_EQ(reader.DecodeImage(layer, i), ZK_RESULT_OK)
              << "page " << p << " layer " << layer << " image " << i;
          LayerImageDesc* d = reader.GetLayerImageDesc(layer, i, false);
          ASSERT_NE(d, nullptr);
          EXPECT_EQ(imageOf(d->image)->Width(), d->width);
        }
      }
      // Runs after layer 1's images were decoded one by one, and its result is read back through
      // the descriptor of image 0.
      EXPECT_EQ(reader.DecodeImage(1, kWholeLayer), ZK_RESULT_OK);
      // The page image's rows are the stored bytes (one strip of 16 rows of 8 bytes).
      pixr* page = imageOf(reader.GetLayerImageDesc(1, 0, false)->image)->library();
      const docwriter::Image& stored = doc.pages[p].image;
      // Assumes one bit per pixel and a width that is a multiple of 8, so stored rows have no
      // padding and can be indexed directly.
      const uint32_t rowBytes = stored.width / 8;
      for (uint32_t r : {0u, 5u, stored.height - 1}) {
        // The row number is split into a strip and a row within it; with 16 rows per strip, row 5
        // is row 5 of strip 0.
        const auto& strip = stored.strips[r / stored.rowsPerStrip];
        const uint32_t inStrip = r % stored.rowsPerStrip;
        for (uint32_t x = 0; x < rowBytes; ++x) {
          ASSERT_EQ(pixelByte(page, r, x), strip[inStrip * rowBytes + x]) << r << " " << x;
        }
      }
      if (kind == docwriter::Kind::kVuda3 && p == 0) {
        // The 8-bit grey background (BlackIsZero) and the colour foreground read back as
        // stored: the document layer hands grey rows out inverted and the reader turns them back.
        const auto& bg = doc.pages[0].layers[0].strips[0];
        pixr* back = imageOf(reader.GetLayerImageDesc(0, 0, false)->image)->library();
        // Background rows are 32 bytes long, so row 3, pixel 7 is byte 103 of the strip.
        EXPECT_EQ(pixelByte(back, 3, 7), bg[3 * 32 + 7]);
        const auto& fg = doc.pages[0].layers[1].strips[0];
        pixr* fore = imageOf(reader.GetLayerImageDesc(2, 0, false)->image)->library();
        for (int c = 0; c < 3; ++c) {
          // The stored colours lie plane after plane, 12 rows of 16 bytes each: for c = 1 the byte
          // is 192 + 32 + 5 = 229. The reader must spread them over the matching channels.
          EXPECT_EQ(pixelByte(channelOf(fore, c), 2, 5), fg[c * 12 * 16 + 2 * 16 + 5]) << c;
        }
      }
      // Frees this page's images before the next page is opened; the count then shows that neither
      // the single decodes nor the whole-layer decode left one behind.
      reader.FreeImages();
      EXPECT_EQ(liveImages(reader.imagingInstance()), 0);
    }
  }
}

}  // namespace
