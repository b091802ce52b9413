// TIFF-FX MRC pages written by docwriter: layer counts, orders and positions of the SubIFD
// layer images, the union of a layer, document classes and the profile warnings they bring.

#include <gtest/gtest.h>

#include "doclayer/dispatch/nodes.h"
#include "tests/doclayer/tiff/tfx_fixture.h"
#include "tests/support/docwalk.h"
#include "tools/docwriter/docwriter.h"

using namespace tfxtest;
namespace dw = docwriter;

namespace {

// The sum is cut to one byte, so it wraps: row 100, byte 0 gives 300 - 256 = 44. Neighbouring rows
// and bytes differ, but the tests in this file check tags and geometry and do not read these
// samples back.
uint8_t fillByte(uint32_t row, uint32_t byte) {
  return static_cast<uint8_t>(row * 3 + byte);
}

// An uncompressed image; x and y in pixels of a 300-dpi page.
dw::Image picture(uint32_t bits, uint32_t samples, uint32_t width, uint32_t height, uint32_t dpi,
                  uint32_t x = 0, uint32_t y = 0) {
  // Takes plain integers for convenience and narrows the two 16-bit fields itself. One dpi value
  // serves both directions; a test that needs unequal resolutions overwrites yResolution
  // afterwards, as ClassesAndProfileWarnings does.
  dw::Image im;
  im.width = width;
  im.height = height;
  im.bitsPerSample = static_cast<uint16_t>(bits);
  im.samplesPerPixel = static_cast<uint16_t>(samples);
  // Photometric follows the sample layout: three samples give 2 (RGB), one bit gives 0
  // (WhiteIsZero), deeper grey gives 1 (BlackIsZero).
  im.photometric = samples == 3 ? 2 : (bits == 1 ? 0 : 1);
  // The whole image is one strip. The same height goes to rawStrips below, and the two must agree;
  // this is also why the layer test can expect the reported rows to equal the height.
  im.rowsPerStrip = height;
  im.xResolution = {dpi, 1};
  im.yResolution = {dpi, 1};
  // An image at the origin leaves hasPosition as it was, so position 0 is tested through the
  // missing position as well. Otherwise the offset is a rational in inches: x = 30 becomes 30/300
  // inch, which the reader turns back into 30 pixels on the 300-dpi page.
  if (x != 0 || y != 0) {
    im.hasPosition = true;
    im.xPosition = {x, 300};
    im.yPosition = {y, 300};
  }
  im.strips = dw::rawStrips(width, height, bits, samples, height, fillByte);
  return im;
}

// Works on its own copy of the image, so one prepared picture can be labelled for several layers
// and reused across cases.
dw::Image layerImage(uint32_t layer, uint32_t order, dw::Image im) {
  im.layer = layer;
  im.order = order;
  return im;
}

// Builds a one-page TIFF-FX file in memory. The page image defaults to a bilevel 400 x 200 picture
// at 300 dpi, which the reader files as the first image of layer 2; that is why the expected
// counts hold a 1 there even when no layers are passed.
std::vector<uint8_t> mrcDocument(const std::vector<dw::Image>& layers, bool oneChain = false,
                                 bool bigEndian = false,
                                 dw::Image page = picture(1, 1, 400, 200, 300)) {
  dw::Document doc;
  doc.kind = dw::Kind::kTiffFx;
  doc.bigEndian = bigEndian;
  dw::Page p;
  p.image = page;
  p.layers = layers;
  p.layersInOneChain = oneChain;
  doc.pages = {p};
  return dw::write(doc).bytes;
}

// What the reader should answer for one (layer, index) pair. Position is in page pixels, while
// width and height are in the image's own pixels; xRes is compared with both resolutions because
// picture gives them one value.
struct Expected {
  uint32_t layer, index;
  uint32_t x, y, width, height, xRes, type;
};

struct LayerCase {
  const char* name;
  std::vector<dw::Image> layers;
  // Entry k counts the images of layer k + 1, and the list ends at the highest layer in use: extra
  // images in layers 5 and 2 give {0, 2, 0, 0, 2}.
  std::vector<uint32_t> counts;
  std::vector<Expected> images;
};

// In the last column of the expectations, type 1 is bilevel, 2 is 4-bit grey, 3 is 8-bit grey and
// 7 is 8-bit RGB. Index is the rank within a layer and not the order value: orders 4 and 1 come
// back as indices 1 and 0, and equal orders keep the sequence of the file.
std::vector<LayerCase> layerCases() {
  dw::Image grey = picture(8, 1, 100, 50, 150, 30, 12);
  dw::Image rgb = picture(8, 3, 40, 20, 75, 32, 16);
  dw::Image mark = picture(1, 1, 16, 8, 300, 200, 100);
  dw::Image unlabelled = layerImage(3, 0, picture(8, 1, 20, 10, 300));
  // Layer 3 is set on the image but no ImageLayer tag goes into the file, so the reader has only
  // its default to go by and the picture must appear in layer 1.
  unlabelled.writeImageLayer = false;
  return {
      {"mask only", {}, {0, 1}, {{2, 0, 0, 0, 400, 200, 300, 1}}},
      {"background and foreground",
       {layerImage(1, 0, grey), layerImage(3, 0, rgb)},
       {1, 1, 1},
       {{1, 0, 30, 12, 100, 50, 150, 3}, {3, 0, 32, 16, 40, 20, 75, 7}}},
      {"two foregrounds with one order",
       {layerImage(3, 0, rgb), layerImage(3, 0, picture(8, 3, 10, 10, 75, 100, 100))},
       {0, 1, 2},
       {{3, 0, 32, 16, 40, 20, 75, 7}, {3, 1, 100, 100, 10, 10, 75, 7}}},
      {"foreground orders given backwards",
       {layerImage(3, 4, rgb), layerImage(3, 1, picture(8, 3, 10, 10, 75, 100, 100))},
       {0, 1, 2},
       {{3, 0, 100, 100, 10, 10, 75, 7}, {3, 1, 32, 16, 40, 20, 75, 7}}},
      {"extra marks in layer 5 and a second mask",
       {layerImage(5, 0, mark), layerImage(5, 1, picture(1, 1, 8, 8, 300, 8, 4)),
        layerImage(2, 0, mark)},
       {0, 2, 0, 0, 2},
       {{5, 0, 200, 100, 16, 8, 300, 1},
        {5, 1, 8, 4, 8, 8, 300, 1},
        {2, 0, 0, 0, 400, 200, 300, 1},
        {2, 1, 200, 100, 16, 8, 300, 1}}},
      {"a grey image on the mask layer is dropped",
       {layerImage(2, 0, grey), layerImage(3, 0, rgb)},
       {0, 1, 1},
       {{3, 0, 32, 16, 40, 20, 75, 7}}},
      {"without ImageLayer a layer image is background",
       {unlabelled},
       {1, 1},
       {{1, 0, 0, 0, 20, 10, 300, 3}}},
      {"4-bit grey background",
       {layerImage(1, 0, picture(4, 1, 40, 20, 300)), layerImage(3, 0, rgb)},
       {1, 1, 1},
       {{1, 0, 0, 0, 40, 20, 300, 2}}},
  };
}

// Each case runs with the layers in one chain or not, and in both byte orders, against the same
// expectations: neither the way the SubIFDs are linked nor the byte order may change counts, ranks
// or positions.
TEST(TfxMrcPages, LayerCountsOrdersAndPositions) {
  for (const LayerCase& c : layerCases()) {
    for (bool oneChain : {false, true}) {
      for (bool big : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (oneChain ? ", one chain" : "") + (big ? ", MM" : ""));
        OpenedDoc doc(mrcDocument(c.layers, oneChain, big));
        ASSERT_EQ(doc.infoResult(), 0u);
        uint32_t* counts = nullptr;
        uint32_t n = 0;
        uint16_t annotations = 0;
        IoPage* page = nullptr;
        ASSERT_EQ(IO_GetPageInfo(doc.doc(), 0, &counts, &n, &annotations, &page), 0u);
        // The reader hands out a pointer and a length. Copying into a vector makes the comparison
        // cover the number of layers as well as the count in each.
        EXPECT_EQ(std::vector<uint32_t>(counts, counts + n), c.counts);
        // Layers are numbered from 1 and images within a layer from 0. A failed ASSERT leaves the
        // whole test, so the remaining cases and the finish() check are then skipped.
        for (const Expected& e : c.images) {
          uint32_t x, y, xRes, yRes, w, h, rows, code, type, masks;
          uint8_t palette[768];
          IoImage* image = nullptr;
          ASSERT_EQ(IO_GetImageInfo(page, e.layer, e.index, &x, &y, &xRes, &yRes, &w, &h, &rows,
                                    &code, &type, palette, &masks, &image),
                    0u)
              << e.layer << "/" << e.index;
          EXPECT_EQ(x, e.x);
          EXPECT_EQ(y, e.y);
          EXPECT_EQ(w, e.width);
          EXPECT_EQ(h, e.height);
          EXPECT_EQ(xRes, e.xRes);
          EXPECT_EQ(yRes, e.xRes);
          EXPECT_EQ(type, e.type);
          // Code 1 is the reader's code for uncompressed data, which is what picture writes.
          EXPECT_EQ(code, 1u);
          EXPECT_EQ(rows, h);
        }
        EXPECT_EQ(doc.finish(), 0u);
      }
    }
  }
}

// Two foreground images at 150 dpi on a 300-dpi page, so one layer pixel covers two page pixels.
// The second lies further left and further down than the first, so neither image alone gives the
// union.
TEST(TfxMrcPages, LayerInfoAndImageInfoShareTheFirstImage) {
  OpenedDoc doc(mrcDocument({layerImage(3, 0, picture(8, 3, 40, 20, 150, 30, 60)),
                             layerImage(3, 1, picture(8, 3, 10, 10, 150, 10, 100))}));
  ASSERT_EQ(doc.infoResult(), 0u);
  uint32_t* counts = nullptr;
  uint32_t n = 0;
  uint16_t annotations = 0;
  IoPage* page = nullptr;
  ASSERT_EQ(IO_GetPageInfo(doc.doc(), 0, &counts, &n, &annotations, &page), 0u);
  uint32_t x, y, xRes, yRes, w, h, codes, type;
  IoImage* layer = nullptr;
  // The argument before the image handle is null here, and the call must still succeed and fill
  // the other outputs.
  ASSERT_EQ(IO_GetLayerInfo(page, 3, &x, &y, &xRes, &yRes, &w, &h, &codes, &type, nullptr, &layer),
            0u);
  // Positions in page pixels; sizes in pixels of the layer's 150 dpi.
  EXPECT_EQ(x, 10u);
  EXPECT_EQ(y, 60u);
  EXPECT_EQ(w, 50u) << "the second image widens the union by (30 - 10) / 2 to the left";
  EXPECT_EQ(h, 30u) << "and reaches (100 - 60) / 2 + 10 rows down";
  EXPECT_EQ(codes, 1u);
  uint32_t rows, code, masks;
  uint8_t palette[768];
  IoImage* first = nullptr;
  ASSERT_EQ(IO_GetImageInfo(page, 3, 0, &x, &y, &xRes, &yRes, &w, &h, &rows, &code, &type, palette,
                            &masks, &first),
            0u);
  // The layer's handle is the handle of its image 0, so a caller may go from either call to the
  // field getters and reach the same object.
  EXPECT_EQ(first, layer);
  IoPage* again = nullptr;
  ASSERT_EQ(IO_GetPageInfo(doc.doc(), 0, &counts, &n, &annotations, &again), 0u);
  // A second request for page 0 returns the handle already given out, which means that handles
  // taken from the page earlier still belong to the current page object.
  EXPECT_EQ(again, page);
}

// ---- classes and profiles ----

struct ClassCase {
  const char* name;
  uint32_t width, xRes, yRes;
  // Also decides where the page image is looked up: one bit puts it in layer 2, eight bits in
  // layer 1.
  uint32_t bits;
  int faxProfile;  // -1: none
  bool objectTable;
  // When set, a small grey background is added in layer 1, and this is what turns a bilevel page
  // into mixed raster content for the classification.
  bool layers;
  uint32_t result;  // of the classification
  uint32_t cls;     // the class handed out
  // The document stores its class as a different number from the one handed out: class 7 is kept
  // as 2, 14 as 10, 9 as 4. When classification fails both are 0.
  uint8_t classByte;
  uint32_t pageImageResult;  // of describing the page image afterwards
};

TEST(TfxMrcPages, ClassesAndProfileWarnings) {
  // A width or resolution pair off the list does not change the class. Width 1700 at 200 x 100
  // still classifies as 7; the warning comes only when the page image is described.
  const ClassCase cases[] = {
      {"profile F at 204 x 196", 1728, 204, 196, 1, 2, false, false, 0, 14, 10, 0},
      {"profile F at 200 x 100", 1728, 200, 100, 1, 2, false, false, 0, 7, 2, 0},
      {"profile F, a width off the list", 1700, 200, 100, 1, 2, false, false, 0, 7, 2,
       kIoProfileWarning},
      {"profile F, a pair off the list", 1728, 200, 150, 1, 2, false, false, 0, 7, 2,
       kIoProfileWarning},
      {"profile S answers 6", 1728, 200, 200, 1, 1, false, false, 0, 6, 1, kIoNotSupported},
      {"profile S at 204 dpi has no class", 1728, 204, 196, 1, 1, false, false, kIoInternal, 0, 0,
       0},
      {"a grey page", 2592, 300, 300, 8, -1, false, false, 0, 9, 4, 0},
      {"a grey page, a width off the list", 2000, 300, 300, 8, -1, false, false, 0, 9, 4,
       kIoProfileWarning},
      {"mixed raster content", 2592, 300, 300, 1, -1, false, true, 0, 11, 6, 0},
      {"mixed raster content at 150 dpi", 1200, 150, 150, 1, -1, false, true, 0, 16, 12, 0},
      {"shared objects", 1728, 200, 200, 1, -1, true, false, 0, 12, 7, 0},
      {"multiprofile", 1728, 200, 200, 1, 255, false, false, 0, 13, 8, 0},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.name);
    dw::Image page = picture(c.bits, 1, c.width, 16, c.xRes);
    // picture set both resolutions to xRes, so the vertical one has to be replaced for pairs such
    // as 204 x 196.
    page.yResolution = {c.yRes, 1};
    if (c.faxProfile >= 0)
      page.extraTags.push_back({kTagFaxProfile, 1, 1, {uint32_t(c.faxProfile)}});
    if (c.objectTable) page.extraTags.push_back({kTag437, 4, 1, {8}});
    std::vector<dw::Image> layers;
    // The layer image takes the page's own resolution, which keeps the two grids aligned, and its
    // 20 x 8 pixels fit inside the 16 page rows.
    if (c.layers) layers.push_back(layerImage(1, 0, picture(8, 1, 20, 8, c.xRes)));
    // The false keeps Session from asking for the document information. TFX_ClassifyDocument
    // therefore runs on a freshly opened document and has to load what it needs; page 0 can be
    // opened afterwards, even in the case where classification fails.
    Session s(mrcDocument(layers, false, false, page), false);
    // Starts at a value no case expects, so the failing case, which wants 0, shows that the class
    // is written on failure too.
    uint32_t cls = 99;
    EXPECT_EQ(TFX_ClassifyDocument(s.doc, &cls), c.result);
    EXPECT_EQ(cls, c.cls);
    EXPECT_EQ(s.doc->docClass, c.classByte);
    TfxPage* p = nullptr;
    ASSERT_EQ(s.page(0, &p), 0u);
    ImageDesc d;
    EXPECT_EQ(describe(p, c.bits == 1 ? 2 : 1, 0, &d), c.pageImageResult);
    // Checked even where describe returns a warning or kIoNotSupported: the description is filled
    // in either way.
    EXPECT_EQ(d.width, c.width) << "the profile rules change nothing of the page image";
  }
}

TEST(TfxMrcPages, ProfileRulesSetThePhotometricClass) {
  struct Case {
    const char* name;
    uint32_t bits, photometric;
    bool classify;
    // The value expected in the image's info after describing, which may differ from the
    // Photometric tag: an 8-bit page tagged 1 becomes ITU Lab once the document has class 9.
    uint32_t photometricClass;
  } const cases[] = {
      {"grey page without a class", 8, 1, false, kTfxPhotoBlackIsZero},
      {"grey page of class 9 takes ITU Lab", 8, 1, true, kTfxPhotoItuLab},
      {"bilevel BlackIsZero of class 7 stays", 1, 1, true, kTfxPhotoBlackIsZero},
      {"bilevel RGB of class 7 becomes WhiteIsZero", 1, 2, true, kTfxPhotoWhiteIsZero},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Width and resolution are taken from pairs that pass the profile rules, 1728 at 200 dpi and
    // 2592 at 300 dpi, so describe returns 0 and only the photometric class is under test.
    dw::Image page = picture(c.bits, 1, c.bits == 1 ? 1728 : 2592, 16, c.bits == 1 ? 200 : 300);
    page.photometric = static_cast<uint16_t>(c.photometric);
    // Without classification Session must load the document information itself, since a page
    // cannot be opened before that. With classification the call below does the loading.
    Session s(mrcDocument({}, false, false, page), !c.classify);
    uint32_t cls = 0;
    if (c.classify) {
      ASSERT_EQ(TFX_ClassifyDocument(s.doc, &cls), 0u);
    }
    TfxPage* p = nullptr;
    ASSERT_EQ(s.page(0, &p), 0u);
    ImageDesc d;
    EXPECT_EQ(describe(p, c.bits == 1 ? 2 : 1, 0, &d), 0u);
    EXPECT_EQ(d.image->info.photometric, c.photometricClass);
  }
}

TEST(TfxMrcPages, NearestAllowedResolutionPair) {
  // The order of the pairs matters, because on equal distance the earlier one is chosen.
  const TfxResolutionPair fax[] = {{200, 100}, {204, 98}, {200, 200}, {204, 196}};
  const TfxResolutionPair two[] = {{200, 100}, {200, 200}};
  struct Case {
    const TfxResolutionPair* table;
    uint32_t count;
    // For (200, 150) the squared distance to (204, 196) is 16 + 2116 = 2132, against 2500 for
    // (200, 100) and (200, 200). Adding plain differences would give 4 + 46 = 50 and a tie, so the
    // case tells the two measures apart. For (1200, 1200), (200, 200) wins by only 2000000 to
    // 2000032.
    uint32_t x, y, wantX, wantY;
  } const cases[] = {
      {fax, 4, 203, 196, 204, 196},
      {fax, 4, 200, 150, 204, 196},  // (204, 196) is nearer than either tie below
      {two, 2, 200, 150, 200, 100},  // a tie: the first pair wins
      {fax, 4, 204, 98, 204, 98},
      {fax, 4, 1200, 1200, 200, 200},
      {fax, 0, 600, 600, 200, 100},  // no pairs to choose from: the first
  };
  for (const Case& c : cases) {
    uint32_t x = 0, y = 0;
    NearestResolutionPair(c.x, c.y, &x, &y, c.table, c.count);
    EXPECT_EQ(x, c.wantX) << c.x << "x" << c.y;
    EXPECT_EQ(y, c.wantY) << c.x << "x" << c.y;
  }
  const uint32_t widths[] = {1728, 2048, 2432};
  uint32_t w = 0;
  // The distances are 372, 52 and 332, so 2048 is chosen although 2100 lies above it.
  NearestResolution(2100, &w, widths, 3);
  EXPECT_EQ(w, 2048u);
}

TEST(TfxMrcPages, DefaultPageNeedsGlobalParameters) {
  for (bool global : {false, true}) {
    SCOPED_TRACE(global);
    dw::Document doc;
    doc.kind = dw::Kind::kTiffFx;
    dw::Page p;
    p.image = picture(1, 1, 1728, 16, 200);
    p.image.extraTags.push_back({kTagDefaultPage, 4, 1, {3}});
    // Only the first page carries DefaultPage; the two copies have their extra tags cleared.
    dw::Page q = p;
    q.image.extraTags.clear();
    doc.pages = {p, q, q};
    if (global)
      doc.globalParameters = {{kTagFaxProfile, 1, 1, {2}},
                              {kTagVersionYear, 7, 4, {'1', '9', '9', '8'}}};
    Session s(dw::write(doc).bytes, false);
    // Start values that no correct answer has. Without global parameters only present is checked,
    // not the page number.
    int32_t page = -5;
    uint32_t present = 9;
    EXPECT_EQ(TFX_GetDefaultPage(s.doc, &page, &present), 0u);
    EXPECT_EQ(present, global ? 1u : 0u);
    if (global) {
      // The tag holds 3 and the answer is 2: the file counts pages from 1 and the reader from 0.
      EXPECT_EQ(page, 2);
    }
    // Nothing asked for the document information before this, so TFX_GetDefaultPage itself must
    // have walked the page chain and set the class.
    EXPECT_EQ(s.doc->pageCount, 3);
    EXPECT_EQ(s.doc->docClass, 2) << "class 7 at 200 dpi, with or without profile F";
    TfxPage* first = nullptr;
    ASSERT_EQ(s.page(0, &first), 0u);
    ImageDesc d;
    ASSERT_EQ(describe(first, 2, 0, &d), 0u);
    const uint8_t* year = nullptr;
    uint32_t count = 0;
    // VersionYear is written only among the global parameters, yet it is asked of the page image:
    // the reader makes the global values visible through the page's own fields.
    TFX_GetVersionYear(d.image, &year, &count, &present);
    EXPECT_EQ(present, global ? 1u : 0u);
  }
}

TEST(TfxMrcPages, FieldGettersThroughTheDispatch) {
  dw::Image page = picture(1, 1, 64, 16, 300);
  // Only the tag says 4; the strip bytes stay uncompressed. That does no harm here because the
  // test reads fields and does not decode.
  page.compression = 4;
  // Each entry is tag, type, count and values. Rationals are listed as numerator and denominator
  // in turn, so Decode with count 2 has four numbers and the YCbCr coefficients with count 3 have
  // six.
  page.extraTags = {{kTagT4Options, 4, 1, {0}},
                    {kTagT6Options, 4, 1, {0}},
                    {kTagOrientation, 3, 1, {1}},
                    {kTagFillOrder, 3, 1, {2}},
                    {kTagPredictor, 3, 1, {1}},
                    {kTagThreshholding, 3, 1, {1}},
                    {kTag34690, 4, 1, {64}},
                    {kTagDecode, 10, 2, {0, 1, 100, 1}},
                    {kTagDefaultImageColor, 3, 3, {1, 2, 3}},
                    {kTagYCbCrCoefficients, 5, 3, {299, 1000, 587, 1000, 114, 1000}}};
  OpenedDoc doc(mrcDocument({}, false, true, page));
  ASSERT_EQ(doc.infoResult(), 0u);
  uint32_t* counts = nullptr;
  uint32_t n = 0;
  uint16_t annotations = 0;
  IoPage* p = nullptr;
  ASSERT_EQ(IO_GetPageInfo(doc.doc(), 0, &counts, &n, &annotations, &p), 0u);
  uint32_t x, y, xRes, yRes, w, h, rows, code, type, masks;
  uint8_t palette[768];
  IoImage* image = nullptr;
  ASSERT_EQ(IO_GetImageInfo(p, 2, 0, &x, &y, &xRes, &yRes, &w, &h, &rows, &code, &type, palette,
                            &masks, &image),
            0u);
  uint32_t present = 0;
  uint16_t u16 = 0;
  uint32_t u32 = 0, count = 0;
  EXPECT_EQ(IO_GetCompression(image, &u16, &present), 0u);
  EXPECT_EQ(present, 1u);
  EXPECT_EQ(u16, 4);
  IO_GetFillOrder(image, &u16, &present);
  EXPECT_EQ(u16, 2);
  IO_GetTag34690(image, &u32, &present);
  EXPECT_EQ(u32, 64u);
  const uint32_t* decode = nullptr;
  IO_GetDecode(image, &decode, &count, &present);
  ASSERT_EQ(present, 1u);
  // The count is in rationals while the array holds both halves. Element 2 is therefore the
  // numerator of the second Decode value, and element 5 of the coefficients is the last
  // denominator.
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(decode[2], 100u);
  const uint16_t* colour = nullptr;
  IO_GetDefaultImageColor(image, &colour, &count, &present);
  ASSERT_EQ(present, 1u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(colour[2], 3);
  const uint32_t* coefficients = nullptr;
  IO_GetYCbCrCoefficients(image, &coefficients, &count, &present);
  ASSERT_EQ(present, 1u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(coefficients[5], 1000u);
  IO_GetPredictor(image, &u16, &present);
  EXPECT_EQ(present, 1u);
  // present is still 1 from the Predictor call, so reading 0 now proves that the getter clears it
  // for a missing tag.
  IO_GetYCbCrPositioning(image, &u16, &present);
  EXPECT_EQ(present, 0u);
  const char* text = nullptr;
  IO_GetSoftware(image, &text, &u32, &present);
  EXPECT_EQ(present, 0u);
  IO_GetPageParameterA(p, &u32, &present);
  EXPECT_EQ(present, 0u);
  IO_GetTag34730(p, &u32, &present);
  EXPECT_EQ(present, 0u);
  int32_t defaultPage = 0;
  // A document without a default page is not an error: the call succeeds and only present says
  // that there is no value.
  EXPECT_EQ(IO_GetDefaultPage(doc.doc(), &defaultPage, &present), 0u);
  EXPECT_EQ(present, 0u);
}

}  // namespace
