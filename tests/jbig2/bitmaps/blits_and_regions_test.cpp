// Blits, packed images and generic region segments.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "jb2enc.h"
#include "jbig2/jb2.h"
#include "tests/jbig2/support/page_decoders.h"

namespace {

TEST(PackedImage, LayoutAndTags) {
  VekState* state = jb2test::newState(nullptr);
  VekImage* image = nullptr;
  ASSERT_EQ(imNew(state, kImTagPacked, 33, 2, 5, 3, &image), kJb2Ok);
  EXPECT_EQ(image->bytesPerRow, 8);
  EXPECT_EQ(image->rows[1] - image->rows[0], 2);
  EXPECT_EQ(image->rows[0][0] | image->rows[0][1] | image->rows[1][0] | image->rows[1][1], 0u);
  imFree(image);
  EXPECT_EQ(imNew(state, 0, 1, 1, 0, 0, &image), kJb2BadTag);
  EXPECT_EQ(imNew(state, 10, 1, 1, 0, 0, &image), kJb2BadTag);
  // An image without rows still owns (and frees) its block.
  for (const auto& [w, h] : {std::pair{5, 0}, std::pair{0, 3}}) {
    ASSERT_EQ(imNew(state, kImTagPacked, w, h, 0, 0, &image), kJb2Ok);
    imFree(image);
  }
  ASSERT_EQ(imNew(state, 135, 4, 4, 0, 0, &image), kJb2Ok);
  EXPECT_EQ(image->tag, 7);
  imFree(image);
  // A bitmap above the limit is refused before its pixels are allocated.
  image = nullptr;
  EXPECT_EQ(imNew(state, kImTagPacked, 1 << 20, 1 << 15, 0, 0, &image), kJb2NoPixelMemory);
  EXPECT_EQ(image, nullptr);
  uint32_t words[4] = {1, 2, 3, 4};
  ASSERT_EQ(imWrapPacked(state, words, 40, 2, 2, &image), kJb2Ok);
  uint32_t* back = nullptr;
  imUnwrapPacked(image, &back);
  EXPECT_EQ(back, words);
  VekState_destroy(&state);
}

struct Row {
  uint32_t w[2];
};

// One 64-pixel destination row after a blit of a one-row source.
Row blitRow(Row dst, uint32_t src, int32_t srcWidth, int64_t x, int32_t op) {
  blitClipped(dst.w, 2, 0, 0, 64, 1, &src, 1, srcWidth, 1, x, 0, op, nullptr);
  return dst;
}

TEST(Blits, OperatorsPositionsAndClipping) {
  struct Case {
    const char* name;
    Row dst;
    uint32_t src;
    int32_t width;
    int64_t x;
    int32_t op;
    Row want;
  };
  const Case cases[] = {
      {"OR at 35", {0, 0}, 0xB0000000u, 8, 35, kBlitOr, {0, 0x16000000u}},
      {"REPLACE straddling a word", {~0u, ~0u}, 0, 3, 30, kBlitReplace, {~0u << 2, ~0u >> 1}},
      {"XNOR with zeros inverts", {0xF0F0F0F0u, 0}, 0, 8, 0, kBlitXnor, {0x0FF0F0F0u, 0}},
      {"AND with ones keeps", {0xF0F0F0F0u, 0}, 0xFF000000u, 8, 0, kBlitAnd, {0xF0F0F0F0u, 0}},
      {"XOR", {0xFF000000u, 0}, 0xF0000000u, 4, 2, kBlitXor, {0xC3000000u, 0}},
      {"left of the row: columns 5 on", {0, 0}, 0xFFFFFFFFu, 8, -5, kBlitOr, {0xE0000000u, 0}},
      {"left of the row, replace", {~0u, 0}, 0x04000000u, 8, -5, kBlitReplace, {0x9FFFFFFFu, 0}},
      {"wholly outside", {0, 0}, ~0u, 32, 64, kBlitOr, {0, 0}},
      {"far outside in 64 bits", {0, 0}, ~0u, 32, int64_t{1} << 40, kBlitOr, {0, 0}},
      {"right edge clipped", {0, 0}, 0xFFFFFFFFu, 32, 60, kBlitReplace, {0, 0xFu}},
  };
  for (const Case& c : cases) {
    const Row got = blitRow(c.dst, c.src, c.width, c.x, c.op);
    EXPECT_EQ(got.w[0], c.want.w[0]) << c.name;
    EXPECT_EQ(got.w[1], c.want.w[1]) << c.name;
  }
}

TEST(Blits, FillOnesAndBadOperation) {
  std::vector<std::string> reports;
  VekState* state = jb2test::newState(&reports);
  VekImage* image = nullptr;
  ASSERT_EQ(imNew(state, kImTagPacked, 33, 2, 0, 0, &image), kJb2Ok);
  imFillOnes(image);
  EXPECT_EQ(image->rows[1][0], ~0u);
  EXPECT_EQ(image->rows[1][1], 0x80000000u);
  // An operation other than the five is an internal failure: reported, nothing drawn, no exit.
  EXPECT_EQ(imBlit(image, image, 0, 0, 3), kJb2Internal);
  EXPECT_EQ(reports.back(), "10006: bad blitop");
  imFree(image);
  VekState_destroy(&state);
}

jb2enc::Bytes pageWith(const jb2enc::Bytes& regionData, uint8_t type, uint32_t w, uint32_t h,
                       bool unknownLength = false) {
  jb2enc::Bytes s;
  jb2enc::PageInfo info;
  info.width = w;
  info.height = h;
  jb2enc::putSegment(s, jb2enc::header(0, kJb2PageInformation), jb2enc::pageInfoData(info));
  jb2enc::Header g = jb2enc::header(1, type);
  g.unknownLength = unknownLength;
  jb2enc::putSegment(s, g, regionData);
  return s;
}

TEST(GenericRegion, RefusalsAndTruncation) {
  faxenc::Bitmap b(16, 4);
  for (int32_t x = 0; x < 16; ++x) b.at(x, 0) = b.at(x, 3) = 1;
  const jb2enc::Bytes mmr = jb2enc::genericMmrData(b, {16, 4, 0, 0, 0});
  struct Case {
    const char* name;
    jb2enc::Bytes stream;
    int32_t rc;
  };
  jb2enc::Bytes arith = mmr;
  arith[17] = 0x02;  // template 1, arithmetic: one AT pair follows
  arith.insert(arith.begin() + 18, {0xFD, 0xFF});
  jb2enc::Bytes badAt = arith;
  badAt[18] = 0x00;
  badAt[19] = 0x00;  // (0, 0) is the current pixel
  jb2enc::Bytes refer;
  jb2enc::PageInfo info;
  info.width = 16;
  info.height = 4;
  jb2enc::putSegment(refer, jb2enc::header(0, kJb2PageInformation, true),
                     jb2enc::pageInfoData(info));
  jb2enc::putSegment(refer, jb2enc::header(3, kJb2ImmediateGenericRegion, false, {0}), mmr);
  jb2enc::Bytes huge = mmr;
  huge[0] = 0x7F;  // 0x7F000010 x 0x7F000004
  huge[4] = 0x7F;
  const Case cases[] = {
      {"off the page", pageWith(mmr, kJb2ImmediateGenericRegion, 15, 4), kJb2Corrupt},
      {"arithmetic coding is not provided", pageWith(arith, kJb2ImmediateGenericRegion, 16, 4),
       kJb2NotProvided},
      {"AT pixel on the current pixel", pageWith(badAt, kJb2ImmediateGenericRegion, 16, 4),
       kJb2BadParam},
      {"intermediate, unknown length", pageWith(mmr, kJb2IntermediateGenericRegion, 16, 4, true),
       kJb2Corrupt},
      {"immediate, unknown length", pageWith(mmr, kJb2ImmediateGenericRegion, 16, 4, true),
       kJb2NotProvided},
      {"refers to a segment", refer, kJb2Corrupt},
      {"a bitmap too large to make", pageWith(huge, kJb2ImmediateGenericRegion, 16, 4),
       kJb2NoMemory},
      {"a page too large to make", pageWith(mmr, kJb2ImmediateGenericRegion, 0x7F000000, 0x100),
       kJb2NoMemory},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jb2test::decodeWithLibrary(c.stream).rc, c.rc) << c.name;
  }
  // Coded data that ends before a line decodes the rest as white.
  jb2enc::Bytes cut = mmr;
  cut.resize(18);
  const jb2test::Page page =
      jb2test::decodeWithLibrary(pageWith(cut, kJb2ImmediateGenericRegion, 16, 4));
  EXPECT_EQ(page.rc, 0);
  EXPECT_EQ(std::count(page.px.begin(), page.px.end(), 1), 0);
}

TEST(BitReader, LoadsPeeksAndHandsBack) {
  std::vector<std::string> reports;
  VekState* state = jb2test::newState(&reports);
  const uint8_t bytes[6] = {0xA5, 0x0F, 0xF0, 0x33, 0xC3, 0x81};
  DataSource source{bytes, 6, 0, nullptr, 0, state};
  JBitFile* bits = nullptr;
  ASSERT_EQ(jbfNewFromSource(&source, &bits), kJb2Ok);
  uint32_t v = 0;
  ASSERT_EQ(jbfReadBits(bits, 5, &v), kJb2Ok);
  EXPECT_EQ(v, 0x14u);
  ASSERT_EQ(jbfReadBits(bits, 32, &v), kJb2Ok);  // 27 held bits and 5 from the next load
  EXPECT_EQ(v, 0xA1FE0678u);
  EXPECT_EQ(jbfPeekByte(bits), 0x70);  // 3 bits held, then the first 5 of 0x81
  jbfCloseSource(bits);
  EXPECT_EQ(source.pos, 5u);
  // After 16 bits the source stands 2 bytes on although 4 were loaded.
  source.pos = 0;
  ASSERT_EQ(jbfNewFromSource(&source, &bits), kJb2Ok);
  jbfReadBits(bits, 16, &v);
  jbfSyncSource(bits);
  EXPECT_EQ(source.pos, 2u);
  source.pos += 3;  // a byte-oriented reader takes 3 bytes
  jbfReset(bits);
  jbfReadBits(bits, 8, &v);
  EXPECT_EQ(v, 0x81u);
  EXPECT_EQ(jbfReadBits(bits, 1, &v), kJb2NullPointer);  // the end of the stream
  jbfCloseSource(bits);
  source.pos = 6;
  EXPECT_EQ(jbfNewFromSource(&source, &bits), kJb2NullPointer);
  VekState_destroy(&state);
}

// A list of instances drawn into words of the caller's: in list order, each clipped to the
// bitmap, combined by the operator (REPLACE lets a later instance's white pixels win).
TEST(Blits, InstanceListsIntoWords) {
  VekState* state = jb2test::newState(nullptr);
  uint32_t black[2] = {0xF0000000u, 0xF0000000u};   // 4 x 2, all black
  uint32_t hollow[2] = {0x90000000u, 0x90000000u};  // 4 x 2, black at columns 0 and 3
  const Jb2Symbol solid{4, 2, black, 1, {}};
  const Jb2Symbol ring{4, 2, hollow, 1, {}};
  const Jb2SymbolInstance list[] = {{0, 0, &solid, nullptr, 0},
                                    {2, 0, &ring, nullptr, 0},
                                    {-2, 1, &solid, nullptr, 0},
                                    {30, 5, &solid, nullptr, 0}};  // wholly outside
  // Rows 0 and 1: the solid symbol at columns 0 to 3, the ring at 2 to 5 (black at 2 and 5);
  // rows 1 and 2: the solid symbol's right half at columns 0 and 1.
  struct Case {
    uint8_t op;
    uint32_t rows[3];
  };
  const Case cases[] = {{0, {0xF4000000u, 0xF4000000u, 0xC0000000u}},   // OR
                        {4, {0xE4000000u, 0xE4000000u, 0xC0000000u}}};  // REPLACE
  for (const Case& c : cases) {
    uint32_t rows[3] = {0, 0, 0};  // 8 x 3, one word a row
    ASSERT_EQ(jb2BlitInstances(rows, 8, 3, 1, list, 4, c.op, state), kJb2Ok);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(rows[y], c.rows[y]) << int(c.op) << " row " << y;
  }
  VekState_destroy(&state);
}

}  // namespace
