// The operations this system does not provide, as a table of (call, expected code): every one
// answers 6 and touches nothing; the histogram wrappers and the fixed-factor scale-to-grey check
// their arguments and then end with 6, leaving no counters, tables or images behind.

#include "imagelib/not_provided/not_provided.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imagelib/not_provided/not_provided.h"
#include "imagelib/pixr.h"
#include "imagelib/strel.h"
#include "tests/imagelib/ipfixture.h"

namespace {

// The bytes of a record's whole buffer, to see that nothing changed.
std::vector<uint8_t> snapshot(const pixr* p) {
  // The count of rows includes the frame above and below, and data points to the start of the
  // buffer, so a write into the frame shows up as well.
  const size_t size = size_t(p->height + 2 * p->frame) * p->bytesPerLine;
  return std::vector<uint8_t>(p->data, p->data + size);
}

TEST_F(IpTest, OperationsNotProvidedAnswerNotImplementedAndTouchNothing) {
  pixr* grey = make(40, 20, 8);
  pixr* bilevel = make(40, 20, 1);
  // A diagonal of 20 pixels, so that the grey image is not uniform and a changed or cleared buffer
  // can be noticed.
  for (int32_t y = 0; y < 20; ++y) setPixelAt(grey, y, y, 200);
  const std::vector<uint8_t> greyBefore = snapshot(grey), bilevelBefore = snapshot(bilevel);
  PixrColormap* colormap = nullptr;
  ASSERT_EQ(0u, w_createColormap(state, 16, &colormap));
  Strel* s = nullptr;
  ASSERT_EQ(0u, i_makeBrickStrelWH(state, 3, 3, &s));
  uint8_t table[256] = {};
  // These outputs are shared by all the calls below and start as null or 0. They are checked after
  // each call, so the first call that writes one is named.
  pixr* out = nullptr;
  uint8_t* tableOut = nullptr;
  uint32_t* t0 = nullptr;
  void* context = nullptr;
  Strel* strelOut = nullptr;
  int32_t value = 0;
  uint32_t word = 0;

  // The call is wrapped together with its arguments, since the signatures differ too much for one
  // function pointer type.
  struct Case {
    const char* name;
    std::function<uint32_t()> call;
  };
  // The lambdas capture by reference and run in the loop below, not while the table is built. The
  // second entry passes null even for the state and still expects 6, so the answer has to come
  // before a look at the arguments. The sizes 104 and 84 that return in many entries are 40 and 20
  // plus 32 pixels of frame on either side.
  const Case cases[] = {
      {"w_threshold", [&] { return w_threshold(state, grey, 0, 127, 1000, &out); }},
      {"w_threshold without arguments",
       [&] { return w_threshold(nullptr, nullptr, 0, 0, 0, nullptr); }},
      {"w_thresholdByPixel", [&] { return w_thresholdByPixel(state, grey, grey, &out); }},
      {"w_ditherFloyd", [&] { return w_ditherFloyd(state, grey, 0, table, &out); }},
      {"w_ditherFloyd4To1", [&] { return w_ditherFloyd4To1(state, grey, 0, table, &out); }},
      {"w_ditherFloyd24ToCMap",
       [&] {
         return w_ditherFloyd24ToCMap(state, grey, 0, table, table, table, colormap, table, 0, 4,
                                      &out);
       }},
      {"w_ditherFloyd24To8Init",
       [&] { return w_ditherFloyd24To8Init(state, grey, table, table, table, 8, &context); }},
      {"w_ditherFloyd24To8Process",
       [&] { return w_ditherFloyd24To8Process(state, 0, grey, 0, context, grey); }},
      {"w_ditherFloyd24To8Finish", [&] { return w_ditherFloyd24To8Finish(state, &context); }},
      {"w_ditherFloyd24ToCMapInit",
       [&] { return w_ditherFloyd24ToCMapInit(state, grey, colormap, table, 8, &context); }},
      {"w_ditherFloyd24ToCMapProcess",
       [&] { return w_ditherFloyd24ToCMapProcess(state, 0, grey, 0, context, grey); }},
      {"w_ditherFloyd24ToCMapFinish", [&] { return w_ditherFloyd24ToCMapFinish(state, &context); }},
      {"w_ditherFloydInit",
       [&] { return w_ditherFloydInit(state, grey, 1, 2, 40, table, 16, &context); }},
      {"w_ditherFloydProcess",
       [&] { return w_ditherFloydProcess(state, 0, grey, 1, 0, context, bilevel); }},
      {"w_ditherFloydSingleProcess",
       [&] { return w_ditherFloydSingleProcess(state, 0, grey, 1, 0, context, bilevel); }},
      {"w_ditherFloydFinish", [&] { return w_ditherFloydFinish(state, 32, 8, context, bilevel); }},
      {"w_binarizeInit",
       [&] { return w_binarizeInit(state, 40, 20, 8, 0, table, 300u << 16, &context, &out); }},
      {"w_binarizeBand", [&] { return w_binarizeBand(state, context, grey, 0, 20); }},
      {"w_binarizeFinish", [&] { return w_binarizeFinish(state, &context); }},
      {"w_binarize2Init",
       [&] { return w_binarize2Init(state, 40, 20, 8, 1, 32, 300u << 16, &context, &out); }},
      {"w_binarize2Band", [&] { return w_binarize2Band(state, context, grey, 0, 20); }},
      {"w_binarize2Finish", [&] { return w_binarize2Finish(state, &context); }},
      {"w_binarize", [&] { return w_binarize(state, grey, 0, &out); }},
      {"w_binarize3", [&] { return w_binarize3(state, grey, 0, &out); }},
      {"w_binarizeGetCurImgH", [&] { return w_binarizeGetCurImgH(state, context, &value); }},
      {"wp_setBin2StateEdgeMap", [&] { return wp_setBin2StateEdgeMap(state, context, grey); }},
      {"w_Bin2StateTerm", [&] { return w_Bin2StateTerm(state, &context); }},
      {"i_getBinarizationTableSizes", [&] { return i_getBinarizationTableSizes(state, &word); }},
      {"i_makeBinarizationTables",
       [&] { return i_makeBinarizationTables(state, &t0, &t0, &t0, &t0); }},
      {"i_makeInvBinarizationTables",
       [&] { return i_makeInvBinarizationTables(state, &t0, &t0, &t0, &t0); }},
      {"i_make2To1BinarizationTables",
       [&] { return i_make2To1BinarizationTables(state, &t0, &t0, &t0, &t0); }},
      {"i_make2To1InvBinarizationTables",
       [&] { return i_make2To1InvBinarizationTables(state, &t0, &t0, &t0, &t0); }},
      {"i_make4To1BinarizationTables",
       [&] { return i_make4To1BinarizationTables(state, &t0, &t0, &t0, &t0); }},
      {"i_make4To1InvBinarizationTables",
       [&] { return i_make4To1InvBinarizationTables(state, &t0, &t0, &t0, &t0); }},
      {"i_make2bppBinarizationTables",
       [&] { return i_make2bppBinarizationTables(state, &t0, &t0, &t0, &t0); }},
      {"i_make4To2bppBinarizationTable",
       [&] { return i_make4To2bppBinarizationTable(state, &t0); }},
      {"w_cMapToLut", [&] { return w_cMapToLut(state, colormap, 1, &tableOut); }},
      {"w_makeBrightnessContrastTable",
       [&] { return w_makeBrightnessContrastTable(state, 1.1f, 0.0f, 256, 256, 0, &tableOut); }},
      {"w_makeLinearTable", [&] { return w_makeLinearTable(state, 16, 256, &tableOut); }},
      {"ip_makeRedLUT2", [&] { return ip_makeRedLUT2(state, &tableOut); }},
      {"ip_makeRedLUT4", [&] { return ip_makeRedLUT4(state, &tableOut); }},
      {"ip_makePermuteLUT", [&] { return ip_makePermuteLUT(state, &tableOut); }},
      {"ip_makeInvPermuteLUT", [&] { return ip_makeInvPermuteLUT(state, &tableOut); }},
      {"ip_make4PermuteLUT", [&] { return ip_make4PermuteLUT(state, &tableOut); }},
      {"ip_makeNoInterpRotTable",
       [&] { return ip_makeNoInterpRotTable(state, 40, 20, 900, nullptr); }},
      {"w_resConv", [&] { return w_resConv(state, bilevel, 200, 400, &out); }},
      {"w_resConvBand", [&] { return w_resConvBand(state, bilevel, 300, 100, 0, 20, &out); }},
      {"w_resConvAndBinarize", [&] { return w_resConvAndBinarize(state, grey, 200, 400, &out); }},
      {"w_scaleDownBy2", [&] { return w_scaleDownBy2(state, grey, &out); }},
      {"w_rescaleOnLadder", [&] { return w_rescaleOnLadder(state, grey, 1, &out); }},
      {"w_isOnRescaleLadder", [&] { return w_isOnRescaleLadder(state, 1, 2, &value); }},
      {"w_getLadderValue", [&] { return w_getLadderValue(state, 0, &value, &value); }},
      {"w_depthConvertGray", [&] { return w_depthConvertGray(state, grey, 4, &out); }},
      {"i_findAllRunsInLineArray",
       [&] { return i_findAllRunsInLineArray(state, bilevel->data, 40, &value, 1, &value); }},
      {"i_histoRect", [&] { return i_histoRect(state, grey->data, 64, 32, 32, 40, 20, &word); }},
      {"i_histoRect4", [&] { return i_histoRect4(state, grey->data, 64, 32, 32, 40, 20, &word); }},
      {"i_histoSubSampled8",
       [&] { return i_histoSubSampled8(state, grey->data, 104, 84, 64, 2, &word); }},
      {"i_histoSubSampled4",
       [&] { return i_histoSubSampled4(state, grey->data, 104, 84, 64, 2, &word); }},
      {"i_histoMaskRect",
       [&] {
         return i_histoMaskRect(state, grey->data, 32, 32, 40, 20, 64, 8, bilevel->data, 16, &word);
       }},
      {"i_rasterLine",
       [&] { return i_rasterLine(state, grey->data, 104, 84, 8, 64, 32, 32, 0, 0, 9, 9, 1); }},
      {"i_rasterHorizLine",
       [&] { return i_rasterHorizLine(state, grey->data, 104, 84, 8, 64, 0, 9, 3, 1); }},
      {"w_cutRectIP", [&] { return w_cutRectIP(state, 2, 3, 10, 5, grey); }},
      {"w_cutRectIP without an image", [&] { return w_cutRectIP(state, 0, 0, 0, 0, nullptr); }},
      {"w_crop5", [&] { return w_crop5(state); }},
      {"w_cropPhoto", [&] { return w_cropPhoto(state); }},
      {"w_cropAndRotate", [&] { return w_cropAndRotate(state); }},
      {"w_documentBoundingBox", [&] { return w_documentBoundingBox(state); }},
      {"w_scale", [&] { return w_scale(state); }},
      {"w_rectDilate", [&] { return w_rectDilate(state, bilevel, 4, 4, &out); }},
      {"w_makeBrickStrel", [&] { return w_makeBrickStrel(state, 3, 5, 1, 2, &strelOut); }},
      {"w_makeParityStrel", [&] { return w_makeParityStrel(state, 3, 3, &strelOut); }},
      {"w_maxExtentStrel",
       [&] { return w_maxExtentStrel(state, s, &value, &value, &value, &value); }},
      {"w_strelToPixr", [&] { return w_strelToPixr(state, s, &out); }},
      {"w_pixrToStrel", [&] { return w_pixrToStrel(state, bilevel, 1, 1, &strelOut); }},
      {"w_strelType", [&] { return w_strelType(state, s, &word); }},
      {"w_strelSeparation", [&] { return w_strelSeparation(state, s, &strelOut, &strelOut); }},
      {"i_rescaleAreaMap8bpp",
       [&] {
         // Source and destination are the same buffer. That does no harm as long as the call
         // writes nothing, and the comparison of the buffers after the loop would show if it did.
         return i_rescaleAreaMap8bpp(state, 1, 2, 1, 2, grey->data, 104, 84, 104, grey->data, 84,
                                     74, 104);
       }},
      {"i_countBits", [&] { return i_countBits(state, bilevel->data, 104, 84, 16, &word); }},
      {"i_getSizeOfScaleToGray4bpp2xTab",
       [&] { return i_getSizeOfScaleToGray4bpp2xTab(state, &word); }},
      {"i_fillScaleToGray4bpp8xTab", [&] { return i_fillScaleToGray4bpp8xTab(state, table, 256); }},
      {"i_scaleToGray4bpp1_5x",
       [&] {
         // The one-bit source has 16 bytes per line, that is 128 pixels, enough for the framed
         // width of 104.
         return i_scaleToGray4bpp1_5x(state, bilevel->data, 104, 84, 16, grey->data, 104, 84, 64,
                                      table);
       }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(6u, c.call()) << c.name;
    EXPECT_EQ(out, nullptr) << c.name;
    EXPECT_EQ(tableOut, nullptr) << c.name;
    EXPECT_EQ(t0, nullptr) << c.name;
    EXPECT_EQ(context, nullptr) << c.name;
    EXPECT_EQ(strelOut, nullptr) << c.name;
    // Both numbers start at 0, so one sum covers the calls that take value and those that take
    // word.
    EXPECT_EQ(value + int32_t(word), 0) << c.name;
  }
  // The snapshots are compared once after all the calls. A difference shows that some call wrote
  // to the buffer but not which one.
  EXPECT_EQ(greyBefore, snapshot(grey));
  EXPECT_EQ(bilevelBefore, snapshot(bilevel));
  // These calls answer 6 silently, unlike the histogram wrappers and the scale-to-grey functions
  // further down, which leave reports.
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(0u, ip_useLongRows(state));  // the 8-byte-word rows are never to be used
  i_destroyStrel(state, &s);
  w_destroyColormap(state, &colormap);
}

TEST_F(IpTest, BinarizationLineFunctionsDoNothing) {
  // The destination has a pattern that is neither zero nor the source's, so clearing it and
  // copying into it would both be seen. Looking at the destination is the way to check here, as
  // the calls give no code that is tested.
  std::vector<uint32_t> src(64, 0x12345678u), dst(64, 0xA5A5A5A5u);
  const std::vector<uint32_t> before = dst;
  const uint32_t t[256] = {1};
  ip_toBinary128Line(state, src.data(), dst.data(), 4, 32, 32, t, t, t, t);
  ip_toBinaryFrom2bppLine(state, src.data(), dst.data(), 4, 8, 8, t, t, t, t);
  ip_toBinaryFrom4bppLine(state, src.data(), dst.data(), 4, 16, 16, t, t, t, t);
  ip_toTwoBitsPerPixelLine(state, src.data(), dst.data(), 4, 16, 16, t, t, t, t);
  ip_toBinaryThreshLine(state, src.data(), dst.data(), 4, 32, 32, t, t, t, t, 0x3F3F3F3F);
  ip_toBinaryBandPassLine(state, src.data(), dst.data(), 4, 32, 32, t, t, t, t, 1, 2);
  ip_toBinaryFrom4bppThreshLine(state, src.data(), dst.data(), 4, 16, 16, t, t, t, t, 3, 4);
  // With null for everything the function must return without touching a pointer; a read through
  // one would typically end the test program.
  ip_toBinary128Line(nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(dst, before);
}

TEST_F(IpTest, RescalingLineFunctionsDoNothing) {
  // The same idea as for the binarization lines, with bytes: 0x5A in the source and 0xA5 in the
  // destination, so a copied or cleared byte stands out.
  std::vector<uint8_t> src(256, 0x5A), dst(256, 0xA5);
  const std::vector<uint8_t> before = dst;
  const uint8_t t[16] = {1};
  ip_arbRescale8bppOneLine(state, src.data(), 64, dst.data(), 60, t);
  ip_arbRescale8bppFourLines(state, src.data(), 64, dst.data(), 64, 60, t);
  ip_areaMap8bppLine(state, src.data(), 64, dst.data(), 60, t);
  ip_areaMap8bppLine(nullptr, nullptr, 0, nullptr, 0, nullptr);
  EXPECT_EQ(dst, before);
}

TEST_F(IpTest, HistogramWrappersCheckThenEndNotImplemented) {
  pixr* grey = make(30, 20, 8);
  // An odd width of 31 at 4 bits, where the last pixel of a row fills half a byte.
  pixr* grey4 = make(31, 20, 4);
  pixr* bilevel = make(30, 20, 1);
  pixr* mask = make(30, 20, 1);
  // The limit for a narrower mask is 32 columns: 70 - 38 = 32 passes the check, 70 - 37 = 33 is
  // refused with 2.
  pixr* wide = make(70, 20, 8);
  pixr* mask32 = make(38, 20, 1);  // 32 narrower than wide
  pixr* mask33 = make(37, 20, 1);
  // Left, top, width, height. It touches the far corner of the 30 x 20 image exactly: 1 + 29 = 30
  // and 2 + 18 = 20. With a width of 30 the next rectangle ends at 31, one column too far.
  IPRect inside{nullptr, nullptr, 1, 2, 29, 18, 0};
  IPRect oneBeyond{nullptr, nullptr, 1, 2, 30, 18, 0};
  // Starts at column 3, which at two pixels per byte lies in the middle of a byte.
  IPRect odd{nullptr, nullptr, 3, 0, 5, 4, 0};
  // Lends its address as a pointer that is not null; the value itself plays no part.
  uint32_t held = 0;
  struct Case {
    const char* name;
    std::function<uint32_t(uint32_t**)> call;
    bool presetCounts;  // *counts holds a pointer on entry
    uint32_t code;
  };
  // The wrappers differ in how they treat a pointer that is already set: w_histoRect drops it and
  // goes on to 6, the subsampled and the masked one refuse with 120 and keep it. Code 6 is reached
  // after the checks on image, rectangle and mask, so it also says that the arguments were
  // accepted.
  const Case cases[] = {
      {"rect, whole 8-bit image",
       [&](uint32_t** c) { return w_histoRect(state, grey, nullptr, c); }, false, 6},
      {"rect, a set pointer is dropped",
       [&](uint32_t** c) { return w_histoRect(state, grey, &inside, c); }, true, 6},
      {"rect, 4-bit", [&](uint32_t** c) { return w_histoRect(state, grey4, &odd, c); }, false, 6},
      {"rect, no counts", [&](uint32_t**) { return w_histoRect(state, grey, nullptr, nullptr); },
       false, 118},
      {"rect, no image", [&](uint32_t** c) { return w_histoRect(state, nullptr, nullptr, c); },
       false, 118},
      {"rect, one pixel beyond",
       [&](uint32_t** c) { return w_histoRect(state, grey, &oneBeyond, c); }, false, 100},
      {"rect, 1-bit image", [&](uint32_t** c) { return w_histoRect(state, bilevel, nullptr, c); },
       false, 1001},
      {"subsampled, whole",
       [&](uint32_t** c) { return w_histoSubSampled(state, grey, nullptr, 2, c); }, false, 6},
      {"subsampled, 4-bit odd column",
       [&](uint32_t** c) { return w_histoSubSampled(state, grey4, &odd, 3, c); }, false, 6},
      {"subsampled, counts set",
       [&](uint32_t** c) { return w_histoSubSampled(state, grey, nullptr, 2, c); }, true, 120},
      {"subsampled, beyond",
       [&](uint32_t** c) { return w_histoSubSampled(state, grey, &oneBeyond, 2, c); }, false, 100},
      {"masked, whole",
       [&](uint32_t** c) { return w_histoMaskRect(state, grey, mask, nullptr, c); }, false, 6},
      {"masked, mask 32 narrower",
       [&](uint32_t** c) { return w_histoMaskRect(state, wide, mask32, nullptr, c); }, false, 6},
      {"masked, mask 33 narrower",
       [&](uint32_t** c) { return w_histoMaskRect(state, wide, mask33, nullptr, c); }, false, 2},
      {"masked, counts set",
       [&](uint32_t** c) { return w_histoMaskRect(state, grey, mask, nullptr, c); }, true, 120},
      {"masked, no mask",
       [&](uint32_t** c) { return w_histoMaskRect(state, grey, nullptr, nullptr, c); }, false, 118},
      {"masked, mask of 8 bits",
       [&](uint32_t** c) { return w_histoMaskRect(state, grey, grey, nullptr, c); }, false, 1001},
      {"masked, rectangle beyond the mask",
       [&](uint32_t** c) { return w_histoMaskRect(state, grey, mask, &oneBeyond, c); }, false, 100},
  };
  for (const Case& c : cases) {
    // A fresh variable for each case. The entry without counts ignores it, so there it stays null
    // and passes the check below.
    uint32_t* counts = c.presetCounts ? &held : nullptr;
    EXPECT_EQ(c.code, c.call(&counts)) << c.name;
    // Counters are never handed out: they are freed (the leak checker sees any that are not).
    if (c.code == 120) {
      EXPECT_EQ(counts, &held) << c.name;
    } else {
      EXPECT_EQ(counts, nullptr) << c.name;
    }
  }
  // Every failure was reported under the unit's name.
  ASSERT_FALSE(reports.empty());
  // Looks at the newest report; the earlier ones are not searched.
  EXPECT_NE(reports.back().find("prxform1"), std::string::npos);
}

TEST_F(IpTest, FixedFactorScaleToGreyChecksThenEndsNotImplemented) {
  pixr* src = make(90, 60, 1);
  pixr* grey4 = nullptr;  // the size and resolution a reduction by 2 gives
  // Built directly, because this image needs a given resolution: 150 in the upper 16 bits, for
  // both directions.
  ASSERT_EQ(0u, w_createPixr(state, 45, 30, 4, 150u << 16, 150u << 16, kPixrFrame, &grey4));
  // Hands the image to the fixture's list, so the test does not destroy it itself.
  owned.push_back(grey4);
  pixr* grey8 = make(45, 30, 8);
  uint8_t* table = nullptr;
  // The code is ten times the reduction factor: 20 turns 90 x 60 into 45 x 30, 40 gives 22 x 15
  // since 90 / 4 is rounded down, and 15 stands for a factor of 1.5.
  for (int32_t code : {15, 20, 40, 80}) {
    EXPECT_EQ(6u, w_makeScaleToGray4bppTable(state, code, &table)) << code;
    EXPECT_EQ(table, nullptr);
    pixr* out = nullptr;
    // A null table is accepted as an argument; the call passes its checks and then ends with 6.
    EXPECT_EQ(6u, w_scaleToGray4bpp(state, src, code, nullptr, &out)) << code;
    EXPECT_EQ(out, nullptr);  // the output made on the way is gone again
  }
  pixr* out = grey4;
  // The caller's image fits and is taken, and the 6 that follows must not destroy it, whereas an
  // output the function made itself is removed again.
  EXPECT_EQ(6u, w_scaleToGray4bpp(state, src, 20, nullptr, &out));  // reused, then 6
  EXPECT_EQ(out, grey4);
  out = grey4;
  // The wrong size is noticed before the 6 can be reached, so here the reuse check decides.
  EXPECT_EQ(112u, w_scaleToGray4bpp(state, src, 40, nullptr, &out));  // 22 x 15 wanted
  EXPECT_EQ(out, grey4);
  out = nullptr;
  // A factor of 3 is not among the accepted codes and gives 2, from the scaling as well as from
  // the table maker.
  EXPECT_EQ(2u, w_scaleToGray4bpp(state, src, 30, nullptr, &out));
  EXPECT_EQ(2u, w_makeScaleToGray4bppTable(state, 30, &table));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(1001u, w_scaleToGray4bpp(state, grey8, 20, nullptr, &out));
  // The size of 45 x 30 is right for code 20, so the depth of 8 alone leads to the refusal.
  out = grey8;
  EXPECT_EQ(1001u, w_scaleToGray4bpp(state, src, 20, nullptr, &out));  // the output must be 4-bit
  // A null source answers 1003 here, where the morphology operations and the histogram wrappers
  // answer 118.
  EXPECT_EQ(1003u, w_scaleToGray4bpp(state, nullptr, 20, nullptr, &out));
  ASSERT_FALSE(reports.empty());
  EXPECT_NE(reports.back().find("reduce4"), std::string::npos);
}

}  // namespace
