// JBIG2 masks of TIFF-FX documents through the real document layer: both strip header
// layouts, both byte orders, the shared dictionary in the shared-object table, every pixel.

#include <gtest/gtest.h>

#include "imagelib/pixr.h"
#include "jb2enc.h"
#include "reader/host/mrc_decoder.h"
#include "reader/imaging/image.h"
#include "tests/support/memstream.h"
#include "tools/docwriter/docwriter.h"

namespace {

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
      const docwriter::Document doc = docwriter::jbig2Document(
          300, 120, {page.dictionary}, page.page, layoutA, bigEndian);
      MemStream stream(docwriter::write(doc).bytes);
      MrcDecoder reader;
      ASSERT_EQ(reader.Init(), 1);
      uint16_t pages = 0;
      ASSERT_EQ(reader.OpenDocument(&stream, &pages), ZK_RESULT_OK);
      ASSERT_EQ(reader.OpenPage(0), ZK_RESULT_OK);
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

}  // namespace
