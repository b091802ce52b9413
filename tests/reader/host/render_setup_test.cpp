// Render set-up: the layer list, the links made for the render and undone after it, the
// answers of StartRender, ReadBand and EndRender, and the palette of 8-bit palette output.

#include <gtest/gtest.h>

#include <cstring>

#include "reader/api/vu_api.h"
#include "reader/host/mrc_decoder.h"
#include "reader/images/image.h"
#include "reader/render/image_task.h"
#include "tests/reader/host/fakedoc.h"
#include "tests/support/memstream.h"

namespace {

class RenderSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    reader_.SetDocLayerOps(FakeDoc::ops());
    ASSERT_EQ(reader_.Init(), 1);
  }
  // Background, mask page image, foreground, nothing, two extra images.
  void ThreeLayerPage(uint32_t backgroundWidth) {
    doc_.pages.resize(1);
    doc_.pages[0].layers = {{imageAt(0, 0, backgroundWidth, 20, kDocGray8)},
                            {imageAt(0, 0, 40, 20, kDocBilevel)},
                            {imageAt(0, 0, 40, 20, kDocRgb24)},
                            {},
                            {imageAt(4, 5, 8, 8, kDocBilevel), imageAt(20, 2, 8, 8, kDocBilevel)}};
    uint16_t pages = 0;
    ASSERT_EQ(reader_.OpenDocument(&stream_, &pages), ZK_RESULT_OK);
    ASSERT_EQ(reader_.OpenPage(0), ZK_RESULT_OK);
    for (uint32_t layer : {0u, 1u, 2u}) ASSERT_EQ(reader_.DecodeImage(layer, 0), ZK_RESULT_OK);
  }
  Image* Main() { return FindHandleAs<Image>(reader_.GetLayerImageDesc(1, 0, false)->image); }

  FakeDoc doc_;
  MemStream stream_;
  MrcDecoder reader_;
};

TEST_F(RenderSetup, WithoutADocument) {
  uint8_t buf[768];
  EXPECT_EQ(reader_.StartRender(40), ZK_RESULT_BADSEQUENCE);
  EXPECT_EQ(reader_.ReadBand(buf, 1), ZK_RESULT_BADSEQUENCE);
  EXPECT_EQ(reader_.EndRender(), ZK_RESULT_BADSEQUENCE);
  EXPECT_EQ(reader_.GetPalette(buf), ZK_RESULT_BADSEQUENCE);
  EXPECT_EQ(reader_.SetLayerFlags(7), ZK_RESULT_BADSEQUENCE);
}

TEST_F(RenderSetup, LayerListLinksAndTheRenderTask) {
  ThreeLayerPage(40);
  ASSERT_EQ(
      reader_.SetLayerFlags(MRC_LAYER_BACKGROUND | MRC_LAYER_FOREGROUND | MRC_LAYER_EXTRA_IMAGES),
      ZK_RESULT_OK);
  reader_.SetOutputType(kDocRgb24);
  ASSERT_EQ(reader_.SetView(20, 40, nullptr), ZK_RESULT_OK);
  ASSERT_EQ(reader_.StartRender(120), ZK_RESULT_OK);
  EXPECT_NE(reader_.renderTask(), 0u);
  // While rendering the main image holds its layers.
  ASSERT_NE(Main()->Link(LinkRole::kBackground), nullptr);
  ASSERT_NE(Main()->Link(LinkRole::kForeground), nullptr);
  const LayerList* list = reader_.layerList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 3u);
  EXPECT_EQ(list->entrySize, 12u);
  EXPECT_EQ(list->entries[0].image, Main()->id());
  EXPECT_EQ(list->entries[0].x, 0u);
  EXPECT_EQ(list->entries[1].x, 4u);
  EXPECT_EQ(list->entries[1].y, 5u);
  EXPECT_EQ(list->entries[2].x, 20u);
  EXPECT_EQ(reader_.EndRender(), ZK_RESULT_OK);
  EXPECT_EQ(reader_.renderTask(), 0u);
  EXPECT_EQ(Main()->Link(LinkRole::kBackground), nullptr);
  EXPECT_EQ(Main()->Link(LinkRole::kForeground), nullptr);
  uint8_t band[120];
  EXPECT_EQ(reader_.ReadBand(band, 1), ZK_RESULT_INTERNALERROR);  // no render task
  // Without flag 4 the list holds the main image only.
  ASSERT_EQ(reader_.SetLayerFlags(MRC_LAYER_BACKGROUND), ZK_RESULT_OK);
  ASSERT_EQ(reader_.StartRender(120), ZK_RESULT_OK);
  EXPECT_EQ(reader_.layerList()->count, 1u);
  // A second start finishes the first render task; freeing the images finishes the second.
  const uint32_t first = reader_.renderTask();
  ASSERT_EQ(reader_.StartRender(120), ZK_RESULT_OK);
  EXPECT_EQ(FindTask(first), nullptr);
  reader_.FreeImages();
  EXPECT_EQ(reader_.renderTask(), 0u);
}

TEST_F(RenderSetup, ABilevelPageAtOneToOne) {
  ThreeLayerPage(40);
  ASSERT_EQ(reader_.SetLayerFlags(0), ZK_RESULT_OK);
  reader_.SetOutputType(kDocBilevel);
  ASSERT_EQ(reader_.SetView(20, 40, nullptr), ZK_RESULT_OK);
  // A stride shorter than one row is refused before anything is written.
  EXPECT_EQ(reader_.StartRender(4), ZK_RESULT_BADPARAM);
  EXPECT_EQ(reader_.layerList(), nullptr);
  EXPECT_EQ(Main()->Link(LinkRole::kBackground), nullptr);
  ASSERT_EQ(reader_.StartRender(5), ZK_RESULT_OK);
  uint8_t rows[5 * 20];
  ASSERT_EQ(reader_.ReadBand(rows, 20), ZK_RESULT_OK);
  // The page image's bytes, delivered with 0 for black.
  for (uint32_t y = 0; y < 20; ++y) {
    for (uint32_t x = 0; x < 5; ++x) {
      ASSERT_EQ(rows[5 * y + x], static_cast<uint8_t>(~FakeImage::Pattern(y, x))) << x << "," << y;
    }
  }
  EXPECT_EQ(reader_.ReadBand(rows, 1), ZK_RESULT_INTERNALERROR);  // past the last line
  EXPECT_EQ(reader_.EndRender(), ZK_RESULT_OK);
}

TEST_F(RenderSetup, ASmallerBackgroundIsPlacedNotRefused) {
  ThreeLayerPage(30);  // a background that covers only part of the page
  ASSERT_EQ(reader_.SetLayerFlags(MRC_LAYER_BACKGROUND | MRC_LAYER_FOREGROUND), ZK_RESULT_OK);
  ASSERT_EQ(reader_.SetView(20, 40, nullptr), ZK_RESULT_OK);
  EXPECT_EQ(reader_.StartRender(120), ZK_RESULT_OK);
  EXPECT_NE(Main()->Link(LinkRole::kBackground), nullptr);
  EXPECT_EQ(reader_.EndRender(), ZK_RESULT_OK);
  EXPECT_EQ(Main()->Link(LinkRole::kBackground), nullptr);
  // Freeing the images afterwards destroys each image once.
  reader_.FreeImages();
  for (uint32_t layer : {0u, 1u, 2u})
    EXPECT_EQ(reader_.GetLayerImageDesc(layer, 0, false)->image, 0u);
}

TEST_F(RenderSetup, MissingOrUndecodedMainImage) {
  doc_.pages.resize(2);
  FakeImage broken = imageAt(0, 0, 8, 8, kDocBilevel);
  broken.infoResult = kIoCorrupt;
  doc_.pages[0].layers = {{imageAt(0, 0, 8, 8, kDocGray8)}, {broken}};
  doc_.pages[1].layers = {{imageAt(0, 0, 8, 8, kDocGray8)}, {imageAt(0, 0, 8, 8, kDocBilevel)}};
  uint16_t pages = 0;
  ASSERT_EQ(reader_.OpenDocument(&stream_, &pages), ZK_RESULT_OK);
  // The page box's image is damaged: the page answers why, as a bad file.
  EXPECT_EQ(reader_.OpenPage(0), ZK_RESULT_BADFILEFORMAT);
  ASSERT_EQ(reader_.SetLayerFlags(MRC_LAYER_BACKGROUND), ZK_RESULT_OK);
  ASSERT_EQ(reader_.SetView(8, 8, nullptr), ZK_RESULT_OK);
  EXPECT_EQ(reader_.StartRender(8), ZK_RESULT_INTERNALERROR);
  EXPECT_EQ(reader_.layerList(), nullptr);
  EXPECT_EQ(reader_.EndRender(), ZK_RESULT_INTERNALERROR);
  // A page image that was never decoded (image 0) cannot take a background.
  ASSERT_EQ(reader_.OpenPage(1), ZK_RESULT_OK);
  ASSERT_EQ(reader_.DecodeImage(0, 0), ZK_RESULT_OK);
  EXPECT_EQ(reader_.StartRender(8), ZK_RESULT_INTERNALERROR);
  EXPECT_EQ(reader_.layerList(), nullptr);
}

TEST_F(RenderSetup, PaletteOfPaletteOutput) {
  ThreeLayerPage(40);
  uint8_t rgb[768] = {}, def[768];
  reader_.SetOutputType(kDocPalette4);
  EXPECT_EQ(reader_.GetPalette(rgb), ZK_RESULT_BADIMGTYPE);
  reader_.SetOutputType(kDocPalette8);
  ASSERT_EQ(reader_.GetPalette(rgb), ZK_RESULT_OK);
  BuildDefaultPalette(8, def);
  EXPECT_EQ(memcmp(rgb, def, 768), 0);
}

TEST_F(RenderSetup, LayerFlagsExSelectsTheMode) {
  ThreeLayerPage(40);
  LayerFlagsOption bad = {16, 2, 1, 0};
  EXPECT_EQ(reader_.SetLayerFlagsEx(1, &bad), ZK_RESULT_BADPARAM);
  LayerFlagsOption good = {16, 2, 0, 0};
  EXPECT_EQ(reader_.SetLayerFlagsEx(1, &good), ZK_RESULT_OK);
  EXPECT_EQ(reader_.SetLayerFlagsEx(1, nullptr), ZK_RESULT_OK);
}

}  // namespace

namespace {

TEST_F(RenderSetup, CropToViewTellsWhatTheClipShows) {
  ThreeLayerPage(40);
  ASSERT_EQ(reader_.DecodeImage(4, 0), ZK_RESULT_OK);
  const LayerImageDesc* extra = reader_.GetLayerImageDesc(4, 0, false);  // 8 x 8 at (4, 5)
  struct Case {
    uint32_t clip[4];
    uint32_t status, x, y, width, height;
  };
  const Case cases[] = {
      {{0, 0, 40, 20}, 2, 0, 0, 8, 8},   // the whole image
      {{8, 0, 32, 20}, 1, 4, 0, 4, 8},   // its right half
      {{0, 9, 40, 11}, 1, 0, 4, 8, 4},   // its lower half
      {{20, 0, 20, 20}, 0, 0, 0, 0, 0},  // beside it
  };
  for (const Case& c : cases) {
    ASSERT_EQ(reader_.SetView(20, 40, c.clip), ZK_RESULT_OK);
    ViewCrop crop;
    uint32_t status = 9;
    ASSERT_EQ(reader_.CropToView(extra, &crop, &status), ZK_RESULT_OK);
    EXPECT_EQ(status, c.status) << c.clip[0] << "," << c.clip[1];
    if (status == 0) continue;
    EXPECT_EQ(crop.x, c.x);
    EXPECT_EQ(crop.y, c.y);
    Image* shown = FindHandleAs<Image>(crop.image);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Width(), c.width);
    EXPECT_EQ(shown->Height(), c.height);
    if (status == 1) delete shown;
  }
}

}  // namespace
