// Ordinary TIFF files written by ImageMagick, tiffcp and tiffset describe through the document
// layer exactly as libtiff's tiffinfo shows them: pages, size, resolution, photometric
// interpretation, compression and image type, with the layer counts of a plain page.

#include <gtest/gtest.h>

#include "doclayer/dispatch/nodes.h"
#include "doclayer/tiff/tfx_internal.h"
#include "tests/doclayer/tiff/tfx_fixture.h"
#include "tests/support/docwalk.h"
#include "tests/support/tempdir.h"
#include "tests/support/tifftools.h"

namespace {

// The photometric class the reader derives from a TIFF value.
uint32_t photometricClass(int value) {
  static const int kValues[] = {0, 1, 2, 5, 6, 8, 9, 10};
  for (uint32_t k = 0; k < 8; ++k) {
    if (kValues[k] == value) return k + 1;
  }
  return 0;
}

class TiffinfoAgreement : public ::testing::TestWithParam<ToolRecipe> {};

TEST_P(TiffinfoAgreement, DescribesAsTiffinfo) {
  const ToolRecipe& recipe = GetParam();
  TempDir dir;
  std::string error;
  std::string path = makeToolTiff(dir.path(), recipe, &error);
  ASSERT_FALSE(path.empty()) << error;
  std::vector<TiffinfoPage> info = runTiffinfo(path);
  ASSERT_FALSE(info.empty());

  OpenedDoc doc(tfxtest::readFile(path));
  ASSERT_EQ(doc.openResult(), 0u);
  EXPECT_EQ(doc.type(), kIoFileTiff);
  ASSERT_EQ(doc.infoResult(), 0u);
  ASSERT_EQ(doc.pages(), info.size());
  for (uint32_t p = 0; p < info.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p));
    const TiffinfoPage& want = info[p];
    uint32_t* counts = nullptr;
    uint32_t layers = 0;
    uint16_t annotations = 0;
    IoPage* page = nullptr;
    ASSERT_EQ(
        IO_GetPageInfo(doc.doc(), static_cast<int32_t>(p), &counts, &layers, &annotations, &page),
        0u);
    std::vector<uint32_t> got(counts, counts + layers);
    std::vector<uint32_t> expected = expectedLayerCounts(recipe, want);
    ASSERT_EQ(got, expected);
    EXPECT_EQ(annotations, 0);
    uint32_t layer = static_cast<uint32_t>(expected.size());
    uint32_t x, y, xRes, yRes, width, height, rows, code, type, masks;
    uint8_t palette[768];
    IoImage* image = nullptr;
    ASSERT_EQ(IO_GetImageInfo(page, layer, 0, &x, &y, &xRes, &yRes, &width, &height, &rows, &code,
                              &type, palette, &masks, &image),
              0u);
    EXPECT_EQ(x, 0u);
    EXPECT_EQ(y, 0u);
    EXPECT_EQ(width, want.width);
    EXPECT_EQ(height, want.height);
    EXPECT_EQ(xRes, expectedResolution(want, false));
    EXPECT_EQ(yRes, expectedResolution(want, true));
    EXPECT_EQ(code, expectedCompressionCode(want.compression)) << want.compression;
    EXPECT_EQ(type, expectedImageType(want));
    EXPECT_EQ(masks, 0u);
    uint16_t photometric = 0;
    uint32_t present = 0;
    ASSERT_EQ(IO_GetPhotometricInterpretation(image, &photometric, &present), 0u);
    EXPECT_EQ(present, 1u);
    EXPECT_EQ(photometric, expectedPhotometric(want.photometric)) << want.photometric;
    auto* tfx = static_cast<TfxImage*>(image->format);
    EXPECT_EQ(tfx->info.photometric, photometricClass(photometric));
    uint16_t compression = 0;
    ASSERT_EQ(IO_GetCompression(image, &compression, &present), 0u);
    EXPECT_EQ(present, 1u);
    if (type == 5) {
      EXPECT_NE(std::vector<uint8_t>(palette, palette + 768), std::vector<uint8_t>(768));
    }
  }
  EXPECT_EQ(doc.finish(), 0u) << "every block returned";
}

INSTANTIATE_TEST_SUITE_P(tiffinfo, TiffinfoAgreement, ::testing::ValuesIn(toolRecipes()),
                         [](const testing::TestParamInfo<ToolRecipe>& param) {
                           return recipeTestName(param.param);
                         });

}  // namespace
