// What the document layer answers for a damaged strip, per decoder and per reader: a bad code
// part-way through a T.6 strip, and a JPEG stream with a broken Huffman table, are corrupt data
// (23) in VUDA and TIFF files alike (libtiff refuses that stream too).  Nothing reaches the
// caller in a codec's own numbering.

#include "doclayer/common/codec_results.h"

#include <gtest/gtest.h>

#include <vector>

#include "doclayer/iomrc.h"
#include "faxenc.h"
#include "tests/support/docwalk.h"
#include "tests/support/jpegfixture.h"
#include "tools/docwriter/docwriter.h"

using docwriter::Image;
using docwriter::Kind;

namespace {

constexpr uint32_t kWidth = 64, kHeight = 16;

faxenc::Bitmap drawing() {
  faxenc::Bitmap b(kWidth, kHeight);
  for (int32_t y = 0; y < b.height; ++y) {
    for (int32_t x = 0; x < b.width; ++x) b.at(x, y) = (x / 4 + y / 3) % 3 == 0;
  }
  return b;
}

// A grey JPEG stream whose first Huffman table claims more codes than it holds.
std::vector<uint8_t> jpegWithABrokenTable() {
  std::vector<uint8_t> s = cjpeg(makePicture(kWidth, kHeight, 1), "-grayscale -quality 80");
  for (size_t i = 2; i + 5 < s.size(); ++i) {
    if (s[i] == 0xFF && s[i + 1] == 0xC4) {
      s[i + 5] = 0xFF;  // the count of 1-bit codes
      return s;
    }
  }
  return {};
}

Image imageOf(Kind kind, bool jpeg, std::vector<uint8_t> strip) {
  Image im;
  im.width = kWidth;
  im.height = kHeight;
  im.rowsPerStrip = kHeight;
  if (jpeg) {
    im.bitsPerSample = 8;
    im.photometric = 1;
    im.compression = kind == Kind::kTiff ? 7 : 6;
  } else {
    im.compression = 4;
  }
  im.strips = {std::move(strip)};
  return im;
}

TEST(CodecResults, ADamagedStripReadsAsTheDocumentLayersCode) {
  const std::vector<uint8_t> t6 = faxenc::encodeT6BrokenAt(drawing(), 5);
  const std::vector<uint8_t> jpeg = jpegWithABrokenTable();
  ASSERT_FALSE(jpeg.empty());
  struct Case {
    const char* name;
    Kind kind;
    bool jpeg;
    uint32_t result;
  } const cases[] = {
      {"T.6 in VUDA", Kind::kVuda3, false, kIoCorrupt},
      {"T.6 in TIFF", Kind::kTiff, false, kIoCorrupt},
      {"JPEG in VUDA", Kind::kVuda3, true, kIoCorrupt},
      {"JPEG in TIFF", Kind::kTiff, true, kIoCorrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    docwriter::Document doc;
    doc.kind = c.kind;
    docwriter::Page p;
    p.image = imageOf(c.kind, c.jpeg, c.jpeg ? jpeg : t6);
    doc.pages.push_back(p);
    OpenedDoc d(docwriter::write(doc).bytes);
    ASSERT_EQ(d.openResult(), 0u);
    ASSERT_EQ(d.infoResult(), 0u);
    uint32_t* counts = nullptr;
    uint32_t layers = 0;
    uint16_t annotations = 0;
    IoPage* page = nullptr;
    ASSERT_EQ(IO_GetPageInfo(d.doc(), 0, &counts, &layers, &annotations, &page), 0u);
    uint32_t layer = c.jpeg && c.kind == Kind::kTiff ? 1 : 2;
    IoImage* image = nullptr;
    ASSERT_EQ(IO_GetImageInfo(page, layer, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, &image),
              0u);
    uint32_t stride = c.jpeg ? kWidth + 8 : 12;
    std::vector<uint8_t> rows(size_t{stride} * kHeight, 0xEE);
    uint8_t* planes[3] = {rows.data()};
    uint32_t got = 0;
    ASSERT_EQ(IO_ImageReadStart(image, 0), 0u);
    EXPECT_EQ(IO_ImageReadStrip(image, 0, kHeight, planes, stride, 0, &got), c.result);
    EXPECT_EQ(IO_ImageReadFinish(image), 0u);
    EXPECT_EQ(d.finish(), 0u);
  }
}

// The codes each codec answers, as the document layer hands them on.
TEST(CodecResults, CodecCodesBecomeDocumentLayerCodes) {
  struct Case {
    uint32_t (*map)(uint32_t);
    uint32_t codec;
    uint32_t io;
  } const cases[] = {
      {ioCcittResult, kIpOk, kIoOk},
      {ioCcittResult, kIpNoMemory, kIoNoMemory},
      {ioCcittResult, kIpBadParam, kIoBadParam},
      {ioCcittResult, kIpDecodeError, kIoCorrupt},
      {ioCcittResult, kIpMoreInput, kIoCorrupt},
      {ioCcittResult, kCCITTEndOfBlock, kIoCorrupt},
      {ioJpegResult, kIpOk, kIoOk},
      {ioJpegResult, kIpNoMemory, kIoNoMemory},
      {ioJpegResult, kJdxOutOfMemory, kIoNoMemory},
      {ioJpegResult, kJdxNoErrorRecord, kIoNoMemory},
      {ioJpegResult, kIpBadParam, kIoBadParam},
      {ioJpegResult, kJdxNotProvided, kIoNotSupported},
      {ioJpegResult, kIpNullPointer, kIoInternal},
      {ioJpegResult, kJdxBadState, kIoInternal},
      {ioJpegResult, kJdxTooFewScanlines, kIoCorrupt},
      {ioJpegResult, kJdxEmptyInput, kIoCorrupt},
      // The same numbers as messages the library raised.
      {ioJpegLibraryResult, kJdxArithmetic, kIoNotSupported},
      {ioJpegLibraryResult, kJdxNotProvided, kIoCorrupt},
      {ioJpegLibraryResult, kJdxOutOfMemory, kIoNoMemory},
      {ioJpegLibraryResult, kJdxEmptyInput, kIoCorrupt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.map(c.codec), c.io) << "codec code " << c.codec;
  }
}

}  // namespace
