// JBIG2 masks of TIFF-FX documents through the real document layer: both strip header
// layouts, both byte orders, the shared dictionary in the shared-object table, every pixel;
// and renders of such pages through the host's render calls, every pixel against the
// composition of the encoder's mask bitmap with the decoded layers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imagelib/pixr.h"
#include "jb2enc.h"
#include "reader/host/mrc_decoder.h"
#include "reader/images/image.h"
#include "tests/support/memstream.h"
#include "tools/docwriter/docwriter.h"

namespace {

// Opens page 0 of the document in stream.
void openFirstPage(MrcDecoder& reader, MemStream& stream) {
  ASSERT_EQ(reader.Init(), 1);
  uint16_t pages = 0;
  ASSERT_EQ(reader.OpenDocument(&stream, &pages), ZK_RESULT_OK);
  ASSERT_EQ(reader.OpenPage(0), ZK_RESULT_OK);
}

TEST(Jbig2Documents, MaskDecodesInEveryStripLayoutAndByteOrder) {
  jb2enc::TextPageOptions o;
  o.width = 300;
  o.height = 120;
  o.instances = 150;
  for (bool layoutA : {true, false}) {
    for (bool bigEndian : {false, true}) {
      SCOPED_TRACE(std::string(layoutA ? "layout A" : "layout B") + (bigEndian ? ", MM" : ", II"));
      o.mmr = bigEndian;
      const jb2enc::TextPage page = jb2enc::textPage(o);
      const docwriter::Document doc =
          docwriter::jbig2Document(300, 120, {page.dictionary}, page.page, layoutA, bigEndian);
      MemStream stream(docwriter::write(doc).bytes);
      MrcDecoder reader;
      ASSERT_NO_FATAL_FAILURE(openFirstPage(reader, stream));
      const uint32_t layer = reader.MainLayer();
      ASSERT_EQ(reader.DecodeImage(layer, 0), ZK_RESULT_OK);
      LayerImageDesc* d = reader.GetLayerImageDesc(layer, 0, false);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->compression, kCompressionJbig2);
      pixr* p = FindHandleAs<Image>(d->image)->library();
      const uint8_t* start = p->data + int64_t{p->frame} * p->bytesPerLine + p->frame / 8;
      int black = 0;
      for (int32_t y = 0; y < 120; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(start + int64_t{y} * p->bytesPerLine);
        for (int32_t x = 0; x < 300; ++x) {
          const int px = (row[x / 32] >> (31 - x % 32)) & 1;
          ASSERT_EQ(px, page.expected.at(x, y)) << x << "," << y;
          black += px;
        }
      }
      EXPECT_GT(black, 500);
    }
  }
}

// Shared-object table entries that all name the bytes of one dictionary: the strip's list of
// distinct ids would join the dictionary thousands of times from a file that holds it once.
// The document is refused as damaged after a few of them are read; the same list over objects
// of their own bytes decodes.
TEST(Jbig2Documents, SharedObjectsNamingTheSameBytesAreRefusedAfterFewReads) {
  constexpr uint32_t kIds = 4000;
  jb2enc::TextPageOptions o;
  o.width = 300;
  o.height = 120;
  o.instances = 150;
  const jb2enc::TextPage page = jb2enc::textPage(o);
  std::vector<std::vector<uint8_t>> shared(kIds);  // the dictionary, then empty objects
  shared[0] = page.dictionary;
  docwriter::Document doc = docwriter::jbig2Document(300, 120, shared, page.page, false, false);
  doc.objectsPerBlock = kIds;
  for (bool aliased : {false, true}) {
    SCOPED_TRACE(aliased ? "aliased" : "distinct");
    docwriter::Written w = docwriter::write(doc);
    ASSERT_EQ(w.at.objectTableBlocks.size(), 1u);
    const uint32_t first = w.at.objectTable + 2;  // entry 0: u32 length, u32 offset, ...
    uint32_t length = 0, offset = 0;
    memcpy(&length, &w.bytes[first], 4);
    memcpy(&offset, &w.bytes[first + 4], 4);
    ASSERT_GT(uint64_t{length} * kIds, 30 * w.bytes.size());
    if (aliased) {
      for (uint32_t i = 1; i < kIds; ++i) {
        docwriter::patch32(w, first + 16 * i, length);
        docwriter::patch32(w, first + 16 * i + 4, offset);
      }
    }
    MemStream stream(w.bytes);
    MrcDecoder reader;
    ASSERT_NO_FATAL_FAILURE(openFirstPage(reader, stream));
    stream.resetCounts();
    const int32_t rc = reader.DecodeImage(reader.MainLayer(), 0);
    if (aliased) {
      EXPECT_EQ(rc, ZK_RESULT_BADFILEFORMAT);
      EXPECT_LT(stream.reads(), 300u);  // a few blocks of the 4,000 and the file's size
    } else {
      ASSERT_EQ(rc, ZK_RESULT_OK);
      LayerImageDesc* d = reader.GetLayerImageDesc(reader.MainLayer(), 0, false);
      ASSERT_NE(d, nullptr);
      pixr* p = FindHandleAs<Image>(d->image)->library();
      const uint8_t* start = p->data + int64_t{p->frame} * p->bytesPerLine + p->frame / 8;
      for (int32_t y = 0; y < 120; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(start + int64_t{y} * p->bytesPerLine);
        for (int32_t x = 0; x < 300; ++x) {
          ASSERT_EQ((row[x / 32] >> (31 - x % 32)) & 1, uint32_t(page.expected.at(x, y)))
              << x << "," << y;
        }
      }
    }
  }
}

uint8_t backgroundByte(uint32_t row, uint32_t byte) {
  return static_cast<uint8_t>(40 + row * 3 + byte / 2);
}
uint8_t foregroundByte(uint32_t row, uint32_t byte) {
  return static_cast<uint8_t>(250 - row - byte * 7);
}

// An uncompressed RGB layer image at 150 dpi.
docwriter::Image rgbLayer(uint32_t width, uint32_t height, uint32_t layer,
                          uint8_t (*fill)(uint32_t, uint32_t)) {
  docwriter::Image im;
  im.width = width;
  im.height = height;
  im.bitsPerSample = 8;
  im.samplesPerPixel = 3;
  im.photometric = 2;
  im.rowsPerStrip = height;
  im.xResolution = im.yResolution = {150, 1};
  im.strips = docwriter::rawStrips(width, height, 8, 3, height, fill);
  im.layer = layer;
  return im;
}

// The RGB pixels of a decoded layer image, row by row.
std::vector<uint8_t> rgbPixels(MrcDecoder& reader, uint32_t layer) {
  ImagingInstance* in = FindInstance(reader.imagingInstance());
  pixr* p = FindHandleAs<Image>(reader.GetLayerImageDesc(layer, 0, false)->image)->library();
  pixr* channels[3] = {};
  for (int32_t c = 0; c < 3; ++c) w_getPixrChannel(in->state(), p, c, &channels[c]);
  int32_t w = 0, h = 0;
  w_getPixrWidth(in->state(), p, &w);
  w_getPixrHeight(in->state(), p, &h);
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      for (pixr* c : channels) {
        uint32_t v = 0;
        w_getPixel(in->state(), c, x, y, &v);
        out.push_back(static_cast<uint8_t>(v));
      }
    }
  }
  return out;
}

// The page as ReadBand serves it in a document type at w x h, 64 rows a band.
std::vector<uint8_t> render(MrcDecoder& reader, uint32_t type, uint32_t w, uint32_t h) {
  reader.SetOutputType(type);
  EXPECT_EQ(reader.SetView(h, w, nullptr), ZK_RESULT_OK);
  EXPECT_EQ(reader.SetLayerFlags(7), ZK_RESULT_OK);
  const uint32_t stride = (w * DocTypeBits(type) + 7) / 8;
  EXPECT_EQ(reader.StartRender(stride), ZK_RESULT_OK);
  std::vector<uint8_t> rows(size_t{stride} * h);
  for (uint32_t y = 0; y < h; y += 64) {
    EXPECT_EQ(reader.ReadBand(&rows[size_t{stride} * y], std::min(64u, h - y)), ZK_RESULT_OK) << y;
  }
  EXPECT_EQ(reader.EndRender(), ZK_RESULT_OK);
  return rows;
}

// The page of `docwriter sample jbig2` (a 1200 x 800 text mask of 1500 symbol instances, in
// both byte orders), alone and under colour layers at 150 dpi.
TEST(Jbig2Documents, APageWithAJbig2MaskRendersEveryPixel) {
  constexpr uint32_t kWidth = 1200, kHeight = 800;
  jb2enc::TextPageOptions o;
  o.width = kWidth;
  o.height = kHeight;
  o.instances = 1500;
  const jb2enc::TextPage page = jb2enc::textPage(o);
  for (bool bigEndian : {false, true}) {
    for (bool layers : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << (bigEndian ? "MM" : "II") << (layers ? ", with layers" : ""));
      docwriter::Document doc =
          docwriter::jbig2Document(kWidth, kHeight, {page.dictionary}, page.page, false, bigEndian);
      if (layers) {
        doc.pages[0].layers = {rgbLayer(kWidth / 2, kHeight / 2, 1, backgroundByte),
                               rgbLayer(kWidth / 2, kHeight / 2, 3, foregroundByte)};
      }
      MemStream stream(docwriter::write(doc).bytes);
      MrcDecoder reader;
      ASSERT_NO_FATAL_FAILURE(openFirstPage(reader, stream));
      for (uint32_t layer = 0; layer < 3; ++layer) {
        if (layers || layer == reader.MainLayer()) {
          ASSERT_EQ(reader.DecodeImage(layer, 0), ZK_RESULT_OK) << layer;
        }
      }
      std::vector<uint8_t> bg(3, 255), fg(3, 0);  // a lone mask: black ink on white
      if (layers) {
        bg = rgbPixels(reader, kLayerBackground);
        fg = rgbPixels(reader, kLayerForeground);
      }
      for (uint32_t k : layers ? std::vector<uint32_t>{1, 2} : std::vector<uint32_t>{1}) {
        SCOPED_TRACE(::testing::Message() << "x" << k);
        const uint32_t w = kWidth * k, h = kHeight * k;
        const std::vector<uint8_t> rgb = render(reader, kDocRgb24, w, h);
        ASSERT_EQ(rgb.size(), size_t{3} * w * h);
        size_t ink = 0;
        for (uint32_t y = 0; y < h; ++y) {
          for (uint32_t x = 0; x < w; ++x) {
            const bool set =
                page.expected.at(static_cast<int32_t>(x / k), static_cast<int32_t>(y / k)) != 0;
            ink += set;
            const size_t at = layers ? 3 * (size_t{y / (2 * k)} * (kWidth / 2) + x / (2 * k)) : 0;
            const uint8_t* want = (set ? fg : bg).data() + at;
            const uint8_t* got = &rgb[3 * (size_t{y} * w + x)];
            ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2])
                << "(" << x << ", " << y << "): " << int(got[0]) << "," << int(got[1]) << ","
                << int(got[2]) << " vs " << int(want[0]) << "," << int(want[1]) << ","
                << int(want[2]);
          }
        }
        EXPECT_GT(ink, size_t{20000} * k * k);
      }
      if (!layers) {
        // The lone mask served bilevel (0 = black, as ReadBand serves 1-bit rows) and grey.
        const std::vector<uint8_t> bits = render(reader, kDocBilevel, kWidth, kHeight);
        const std::vector<uint8_t> grey = render(reader, kDocGray8, kWidth, kHeight);
        for (uint32_t y = 0; y < kHeight; ++y) {
          for (uint32_t x = 0; x < kWidth; ++x) {
            const int set = page.expected.at(static_cast<int32_t>(x), static_cast<int32_t>(y));
            const int bit = (bits[size_t{y} * (kWidth / 8) + x / 8] >> (7 - x % 8)) & 1;
            ASSERT_EQ(bit, set != 0 ? 0 : 1) << x << "," << y;
            ASSERT_EQ(grey[size_t{y} * kWidth + x], set != 0 ? 0 : 255) << x << "," << y;
          }
        }
      }
    }
  }
}

}  // namespace
