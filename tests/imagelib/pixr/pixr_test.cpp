// Tests of the pixr record: line geometry under both word sizes, validation, properties,
// the shared-buffer ring, colormap holds and the buffer utilities.

#include "imagelib/pixr.h"

#include <cstdlib>
#include <vector>

#include "imagelib/rows.h"
#include "tests/imagelib/ipfixture.h"

namespace {

// One record shape with the results expected for it. frame counts pixels on each side, wordSize is
// the byte multiple that lines are rounded up to, and bufferSize is the whole allocation, with its
// rounded-up rows and 4 extra bytes.
struct GeometryCase {
  int32_t width, height, depth, frame, wordSize;
  int32_t bytesPerLine;
  uint32_t bufferSize;
  int32_t firstPixel;  // offset of the first image pixel from an 8-byte aligned buffer
};

// Take the fourth row. 100 bytes round up to 104 for 8-byte words, and 32 frame columns on each
// side make 168 bytes a line. The 10 rows round up to 16, a multiple of the 8 pixels in a word,
// and 64 frame rows make 80, so the buffer is 80 * 168 + 4 = 13444 bytes. The first image pixel is
// 32 lines and 32 bytes in: 32 * 168 + 32 = 5408.
const GeometryCase kGeometry[] = {
    {100, 10, 1, 0, 4, 16, 516, 0},
    {100, 10, 1, 32, 4, 24, 2308, 772},
    {100, 10, 8, 32, 4, 164, 12468, 5280},
    {100, 10, 8, 32, 8, 168, 13444, 5408},
    {100, 10, 1, 32, 8, 24, 3076, 776},  // moved onto an 8-byte boundary: data = buffer + 4
    {100, 10, 1, 0, 8, 16, 1028, 0},
    {5, 3, 32, 32, 4, 276, 276 * 67 + 4, 128 + 32 * 276},
    {33, 1, 2, 0, 4, 12, 12 * 16 + 4, 0},
    {33, 1, 4, 32, 8, 24 + 32, 56 * (16 + 64) + 4, 16 + 32 * 56},
    {7, 5, 16, 32, 4, 16 + 128, 144 * (6 + 64) + 4, 64 + 32 * 144},
    {0, 0, 8, 32, 4, 64, 64 * 64 + 4, 32 + 32 * 64},
};

class PixrGeometry : public IpTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(PixrGeometry, LineSizesOffsetsAndCreatedRecordsAgree) {
  const GeometryCase& c = GetParam();
  plat_forceWordSize(c.wordSize);
  int32_t word = 0;
  ip_getWordSize(state, &word);
  ASSERT_EQ(c.wordSize, word);

  int32_t line = 0;
  uint32_t size = 0;
  ASSERT_EQ(0u, i_calcLineSizes(state, c.width, c.height, c.depth, c.frame, &line, &size));
  EXPECT_EQ(c.bytesPerLine, line);
  EXPECT_EQ(c.bufferSize, size);
  int32_t offset = -1;
  // This stands for the buffer's address, not its storage. With 8-byte words the offset grows by 4
  // when the first image pixel would miss an 8-byte boundary: 32 * 24 + 4 = 772 becomes 776.
  alignas(8) static uint8_t aligned[8];
  ASSERT_EQ(0u, i_calcDataOffset(state, aligned, line, c.depth, c.frame, &offset));
  EXPECT_EQ(c.firstPixel, offset);

  pixr* p = nullptr;
  ASSERT_EQ(0u, w_createPixr(state, c.width, c.height, c.depth, 0, 0, c.frame, &p));
  EXPECT_EQ(c.bytesPerLine, p->bytesPerLine);
  const int64_t first = (p->data - p->buffer) + int64_t(c.frame) * line + c.frame * c.depth / 8;
  EXPECT_EQ(c.firstPixel, first);  // malloc'd buffers are 8-byte aligned here
  EXPECT_EQ(p, p->ringNext);
  EXPECT_EQ(kPixrColorSingle, p->colorSpace);
  int32_t natural = 0;
  uint32_t area = 0;
  // A 32-bit record can be created, but the width getter refuses its depth, so the line and area
  // checks are made for the other depths.
  if (c.depth == 32) {
    EXPECT_EQ(kIpPixrDepth, w_getPixrWidth(state, p, &natural));
  } else {
    ASSERT_EQ(0u, w_getPixrNaturalBytesPerLine(state, p, &natural));
    EXPECT_EQ(c.bytesPerLine, natural);
    ASSERT_EQ(0u, w_getPixrBufferSize(state, p, &area));
    // This size counts the real rows, without the row rounding and the 4 extra bytes: 16 * 10 =
    // 160 for the first case, against 516 allocated.
    EXPECT_EQ(uint32_t(c.bytesPerLine) * uint32_t(c.height + 2 * c.frame), area);
  }
  // The whole buffer is there (ASan checks the last byte is ours).
  p->buffer[size - 1] = 0;
  EXPECT_EQ(0u, w_destroyPixr(state, &p));
  EXPECT_EQ(nullptr, p);
}

INSTANTIATE_TEST_SUITE_P(BothWordSizes, PixrGeometry, ::testing::ValuesIn(kGeometry));

TEST_F(IpTest, WordSizeIsFourWithoutTheMmxFlagAndAlignedFormNeedsEightByteStrides) {
  plat_forceWordSize(8);
  int32_t word = 0;
  ip_getWordSize(state, &word);
  EXPECT_EQ(8, word);
  alignas(8) static uint8_t rows[64];
  // A result of 8 needs both addresses and both strides to be multiples of 8. A stride of 12, or
  // an address 4 bytes off, brings it down to 4.
  ip_getAlignedWordSize(state, rows, 16, rows + 8, 24, &word);
  EXPECT_EQ(8, word);
  ip_getAlignedWordSize(state, rows, 12, rows, 16, &word);
  EXPECT_EQ(4, word);
  ip_getAlignedWordSize(state, rows + 4, 16, rows, 16, &word);
  EXPECT_EQ(4, word);
  ASSERT_EQ(0u, w_setMmxFlag(state, 0));
  ip_getWordSize(state, &word);
  EXPECT_EQ(4, word);
}

TEST_F(IpTest, SizesThatDoNotFitAreRefusedNotWrapped) {
  pixr* p = nullptr;
  EXPECT_EQ(kIpBadParam, w_createPixr(state, -1, 10, 8, 0, 0, 0, &p));
  EXPECT_EQ(kIpBadParam, w_createPixr(state, 10, -1, 8, 0, 0, 0, &p));
  EXPECT_EQ(kIpNoMemory, w_createPixr(state, 1 << 28, 8, 8, 0, 0, 32, &p));  // 2^31 + bytes
  // 0x7FFFFFF0 plus 64 frame pixels already passes the signed 32-bit limit, here in the width and
  // on the next line in the height.
  EXPECT_EQ(kIpNoMemory, w_createPixr(state, 0x7FFFFFF0, 1, 8, 0, 0, 32, &p));
  EXPECT_EQ(kIpNoMemory, w_createPixr(state, 100, 0x7FFFFFF0, 1, 0, 0, 32, &p));
  EXPECT_EQ(kIpNoMemory, w_createPixr(state, 65536, 32768, 8, 0, 0, 0, &p));  // exactly 2^31 + 4
  EXPECT_EQ(nullptr, p);
  // Frame before depth; 32 bits is a creatable depth.
  EXPECT_EQ(kIpBadParam, w_createPixr(state, 4, 4, 3, 0, 0, 16, &p));
  EXPECT_EQ(kIpBadParam, w_createPixr(state, 4, 4, 3, 0, 0, 0, &p));
  EXPECT_EQ(kIpBadParam, w_createMultiPixr(state, 4, 4, 8, 0, 0, 0, 5, 1, nullptr, &p));
  EXPECT_EQ(kIpBadParam, w_createMultiPixr(state, 4, 4, 8, 0, 0, 0, 3, 7, nullptr, &p));
  EXPECT_EQ(nullptr, p);
}

TEST_F(IpTest, AllocationFailureReleasesEverything) {
  // The allocator must convert to a plain function pointer, so the lambda cannot capture and its
  // counter has to be static.
  static int budget;
  auto failing = [](size_t count, size_t size, uint32_t, void*) -> void* {
    return budget-- > 0 ? calloc(count, size) : nullptr;
  };
  ASSERT_EQ(
      0u, w_setMemFuncs(state, 1, state->alloc1, failing, state->realloc1, state->free1, nullptr));
  // Allowing 0, 1 and 2 zeroed allocations makes the first, second and third one fail in turn.
  // What was obtained before the failure has to be released again, and the output must stay null.
  for (int allowed = 0; allowed < 3; ++allowed) {
    budget = allowed;
    pixr* p = nullptr;
    EXPECT_EQ(kIpNoMemory, w_createMultiPixr(state, 8, 8, 8, 0, 0, 32, 3, 1, nullptr, &p));
    EXPECT_EQ(nullptr, p);
  }
}

TEST_F(IpTest, ValidatorCodesInOrder) {
  pixr* one = make(8, 8, 8);
  pixr* rgb = make(8, 8, 8, kPixrFrame, 3);
  pixr* deep = nullptr;
  ASSERT_EQ(0u, w_createPixr(state, 5, 3, 32, 0, 0, 32, &deep));
  owned.push_back(deep);

  EXPECT_EQ(kIpPixrNull, wp_checkPixr(state, nullptr, 0x600, 0x7F, 0x180, 0x1800));
  // The four masks list what a caller accepts: byte orders, depths, channel layouts and framing.
  // Each refusal from here on comes from one property lying outside its mask while the other masks
  // stay wide. For a depth of 8, mask 0x01 refuses and 0x08 accepts; 0x7F still leaves out 32-bit
  // records.
  EXPECT_EQ(kIpPixrChannels, wp_checkPixr(state, rgb, 0x600, 0x7F, 0x80, 0x1800));
  EXPECT_EQ(kIpPixrChannels, wp_checkPixr(state, one, 0x600, 0x7F, 0x100, 0x1800));
  EXPECT_EQ(kIpPixrDepth, wp_checkPixr(state, one, 0x600, 0x01, 0x180, 0x1800));
  EXPECT_EQ(kIpPixrDepth, wp_checkPixr(state, deep, 0x600, 0x7F, 0x180, 0x1800));
  EXPECT_EQ(kIpPixrNeedsFrame, wp_checkPixr(state, one, 0x600, 0x7F, 0x180, 0x800));
  one->byteOrder = 1;
  EXPECT_EQ(kIpPixrByteOrder, wp_checkPixr(state, one, 0x200, 0x7F, 0x180, 0x1800));
  EXPECT_EQ(0u, wp_checkPixr(state, one, 0x400, 0x7F, 0x180, 0x1800));
  one->byteOrder = 0;
  EXPECT_EQ(0u, wp_checkPixr(state, rgb, 0x200, 0x08, 0x100, 0x1000));

  // A failing getter reports twice: once in the validator, once in the getter.
  reports.clear();
  int32_t w = 0;
  EXPECT_EQ(kIpPixrDepth, w_getPixrWidth(state, deep, &w));
  ASSERT_EQ(2u, reports.size());
  EXPECT_NE(std::string::npos, reports[0].find("props2"));
  EXPECT_NE(std::string::npos, reports[1].find("Error: 1001"));
  EXPECT_EQ(kIpNullPointer, w_getPixrWidth(state, one, nullptr));
}

TEST_F(IpTest, MultiChannelGettersReadTheRepresentativeChannel) {
  pixr* rgb = make(8, 8, 8, kPixrFrame, 3);
  rgb->channels[0]->width = 10;
  rgb->channels[1]->width = 11;
  int32_t w = 0;
  ASSERT_EQ(0u, w_getPixrWidth(state, rgb, &w));
  EXPECT_EQ(11, w);  // colour space 1: channel 1
  // With the channels marked kPixrColorSingle the getter reads channel 0 instead of channel 1,
  // hence 10 and not 11.
  for (int c = 0; c < 3; ++c) rgb->channels[c]->colorSpace = kPixrColorSingle;
  ASSERT_EQ(0u, w_getPixrWidth(state, rgb, &w));
  EXPECT_EQ(10, w);
  ASSERT_EQ(0u, w_setPixrWidth(state, rgb, 8));
  for (int c = 0; c < 3; ++c) EXPECT_EQ(8, rgb->channels[c]->width);
  EXPECT_EQ(kIpBadParam, w_setPixrWidth(state, rgb, -1));
  EXPECT_EQ(kIpBadParam, w_setPixrByteOrder(state, rgb, 2));

  pixr* ch = nullptr;
  EXPECT_EQ(0u, w_getPixrChannel(state, rgb, 2, &ch));
  EXPECT_EQ(rgb->channels[2], ch);
  // A one-channel record acts as its own channel 0, so index 1 is refused, and so is replacing
  // channel 0.
  pixr* one = make(4, 4, 1);
  EXPECT_EQ(0u, w_getPixrChannel(state, one, 0, &ch));
  EXPECT_EQ(one, ch);
  EXPECT_EQ(kIpBadParam, w_getPixrChannel(state, one, 1, &ch));
  EXPECT_EQ(kIpBadParam, w_setPixrChannel(state, one, 0, nullptr));
  int32_t n = 0;
  EXPECT_EQ(0u, w_getPixrChannelCount(state, rgb, &n));
  EXPECT_EQ(3, n);

  // A null channel pointer is refused by the validator.
  pixr* saved = rgb->channels[2];
  // Storing null is accepted here; the next call that validates the record refuses it. The saved
  // pointer is then put back directly, so that the record is whole for the calls below.
  ASSERT_EQ(0u, w_setPixrChannel(state, rgb, 2, nullptr));
  EXPECT_EQ(kIpPixrNull, w_getPixrWidth(state, rgb, &w));
  rgb->channels[2] = saved;

  uint8_t* start = nullptr;
  ASSERT_EQ(0u, w_getPixrImageStart(state, one, &start));
  EXPECT_EQ(one->data + 32 * one->bytesPerLine + 4, start);
  uint8_t* row = nullptr;
  EXPECT_EQ(kIpRangeError, w_getPixrRowAddress(state, one, 4, &row));
  ASSERT_EQ(0u, w_getPixrRowAddress(state, one, 3, &row));
  EXPECT_EQ(start + 3 * one->bytesPerLine, row);
  uint8_t* starts[3] = {};
  int32_t line = 0, width = 0, height = 0;
  ASSERT_EQ(0u, w_getPixrImageInfo(state, rgb, starts, &line, &width, &height));
  EXPECT_EQ(rgb->channels[2]->data + 32 * line + 32, starts[2]);
}

TEST_F(IpTest, RingSharesTheBufferUntilTheLastRecordGoes) {
  pixr* src = make(16, 4, 8, kPixrFrame, 3);
  pixr* ref1 = nullptr;
  pixr* ref2 = nullptr;
  ASSERT_EQ(0u, w_createPixrRef(state, src, &ref1));
  ASSERT_EQ(0u, w_createPixrRef(state, ref1, &ref2));
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(src->channels[c]->buffer, ref2->channels[c]->buffer);
    EXPECT_EQ(src->channels[c]->data, ref2->channels[c]->data);
    // src -> ref2 -> ref1 -> src: each new record just before its source.
    EXPECT_EQ(ref2->channels[c], src->channels[c]->ringNext);
    EXPECT_EQ(ref1->channels[c], ref2->channels[c]->ringNext);
    EXPECT_EQ(src->channels[c], ref1->channels[c]->ringNext);
  }
  setPixelAt(ref1->channels[0], 3, 2, 77);
  EXPECT_EQ(77u, pixelAt(src->channels[0], 3, 2));
  // The source goes first. The buffer belongs to the ring as a whole, so the two references have
  // to keep it alive without the record it was created for.
  drop(src);
  EXPECT_EQ(0u, w_destroyPixr(state, &ref1));
  setPixelAt(ref2->channels[1], 0, 0, 5);  // the buffer lives on (ASan would see a freed one)
  EXPECT_EQ(0u, w_destroyPixr(state, &ref2));

  // A header over a caller's buffer leaves the buffer to the caller.
  uint8_t* block = static_cast<uint8_t*>(malloc(4096));
  pixr* h = nullptr;
  ASSERT_EQ(0u, w_makePixrHeader(state, 10, 10, 8, 0, 0, 0, block, &h));
  EXPECT_EQ(block, h->data);
  EXPECT_EQ(0u, w_destroyPixrHeader(state, &h));
  free(block);
}

TEST_F(IpTest, SharedColormapIsFreedOnceByItsLastHolder) {
  // The map comes from the library's header allocators because the library frees it when the last
  // record lets go.
  auto* map = static_cast<PixrColormap*>(ip_allocHeader(state, sizeof(PixrColormap)));
  *map = PixrColormap{16, 1, static_cast<uint8_t*>(ip_callocHeader(state, 16, 4)), 0};
  pixr* base = nullptr;
  ASSERT_EQ(0u, w_createMultiPixr(state, 8, 8, 4, 0, 0, 32, 1, kPixrColorSingle, map, &base));
  pixr* like = nullptr;
  ASSERT_EQ(0u, w_createPixrLike(state, base, &like));
  pixr* ref = nullptr;
  ASSERT_EQ(0u, w_createPixrRef(state, base, &ref));
  pixr* planes = nullptr;
  ASSERT_EQ(0u, w_createMultiPixr(state, 8, 8, 8, 0, 0, 32, 3, 1, map, &planes));
  // base, like and ref hold the map once each, and planes once per channel: 1 + 1 + 1 + 3 = 6.
  EXPECT_EQ(6, map->holders);
  PixrColormap* got = nullptr;
  ASSERT_EQ(0u, w_getPixrColormap(state, like, &got));
  EXPECT_EQ(map, got);
  // like already holds this map. The refusal must leave the count alone, since an extra hold would
  // keep the map from being freed with its last record.
  EXPECT_EQ(kIpPixrColormap, w_setPixrColormap(state, like, map));
  EXPECT_EQ(6, map->holders);
  // The count falls from 6 to 5 with base, to 2 with the three planes and to 1 with ref. Once like
  // is gone too, map points to freed memory and must not be read.
  ASSERT_EQ(0u, w_destroyPixr(state, &base));
  ASSERT_EQ(0u, w_destroyPixr(state, &planes));
  ASSERT_EQ(0u, w_destroyPixr(state, &ref));
  EXPECT_EQ(1, map->holders);
  ASSERT_EQ(0u, w_destroyPixr(state, &like));  // frees it; LeakSanitizer checks the rest

  pixr* plain = make(4, 4, 8);
  auto* second = static_cast<PixrColormap*>(ip_allocHeader(state, sizeof(PixrColormap)));
  *second = PixrColormap{256, 1, static_cast<uint8_t*>(ip_callocHeader(state, 256, 4)), 0};
  ASSERT_EQ(0u, w_setPixrColormap(state, plain, second));
  EXPECT_EQ(1, second->holders);
}

TEST_F(IpTest, CombineChannelsTakesTheRecordsOver) {
  pixr* parts[3] = {};
  for (auto& p : parts) ASSERT_EQ(0u, w_createPixr(state, 6, 6, 8, 72u << 16, 0, 32, &p));
  parts[2]->xRes = 1;
  pixr* all = nullptr;
  EXPECT_EQ(kIpBadParam, w_combineChannels(state, parts, 3, 0, &all));
  ASSERT_EQ(0u, w_combineChannels(state, parts, 3, kPixrColorRgb, &all));
  EXPECT_EQ(72u << 16, all->channels[2]->xRes);
  EXPECT_EQ(kPixrColorRgb, all->channels[0]->colorSpace);
  // The combined record has taken the parts over, so this one call releases them; destroying the
  // entries of parts as well would free them twice.
  EXPECT_EQ(0u, w_destroyPixr(state, &all));
}

TEST_F(IpTest, NoInitCreationClearsTheFrameOnly) {
  // Fresh memory is filled with 0xA5 so that pixels the library leaves unwritten can be
  // recognised: the first image pixel reads 0xA below, the top half of such a byte.
  auto dirty = [](size_t size, uint32_t, void*) -> void* {
    void* p = malloc(size);
    memset(p, 0xA5, size);
    return p;
  };
  ASSERT_EQ(0u,
            w_setMemFuncs(state, 1, dirty, state->calloc1, state->realloc1, state->free1, nullptr));
  pixr* p = nullptr;
  ASSERT_EQ(0u, w_createPixrNoInit(state, 37, 5, 4, 0, 0, 32, &p));
  owned.push_back(p);
  // Width 37 at depth 4 ends 20 bits into a word, so frame columns 37 to 39 share that word with
  // image pixels and must be cleared without touching them.
  for (int32_t y = -32; y < 5 + 32; ++y) {
    for (int32_t x = -32; x < 37 + 32; ++x) {
      const bool image = x >= 0 && x < 37 && y >= 0 && y < 5;
      if (!image) {
        ASSERT_EQ(0u, pixelAt(p, x, y)) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(0xAu, pixelAt(p, 0, 0));
}

TEST_F(IpTest, MaskLineEndsAndFillFrameBuffer) {
  pixr* p = make(33, 3, 1);
  uint8_t* start = p->data + 32 * p->bytesPerLine + 4;
  memset(start, 0xFF, 8);
  // 33 one-bit pixels fill one word and a single bit of the next, so masking keeps just the top
  // bit there: 0x80000000.
  ASSERT_EQ(0u, i_maskLineEnds(state, start, 33, 1, p->bytesPerLine, 1));
  uint32_t words[2];
  memcpy(words, start, 8);
  EXPECT_EQ(0xFFFFFFFFu, words[0]);
  EXPECT_EQ(0x80000000u, words[1]);
  ASSERT_EQ(0u, i_maskLineEnds(state, start, 32, 1, p->bytesPerLine, 1));
  memcpy(words, start, 8);
  EXPECT_EQ(0x80000000u, words[1]);  // a full last word: nothing
  EXPECT_EQ(kIpBadParam, i_maskLineEnds(state, start, 3, 1, p->bytesPerLine, 16));

  // Depth 8, width 100: columns 100 and 101 lie in the next word, the band clear takes them.
  pixr* g = make(100, 4, 8);
  for (int32_t y = 0; y < 4 + 32; ++y) {
    for (int32_t x = 0; x < 132; ++x) setPixelAt(g, x, y, 0xEE);
  }
  // 164 and 68 are the outer sizes, frame included. The last two arguments ask for 2 columns right
  // of the image and 3 rows below it, and the row band runs on through the right frame to column
  // 131.
  ASSERT_EQ(0u, i_fillFrameBuffer(state, g->data, 164, 68, g->bytesPerLine, 8, 2, 3));
  for (int32_t y = 0; y < 4 + 32; ++y) {
    for (int32_t x = 0; x < 132; ++x) {
      const bool cleared = (y < 4 && (x == 100 || x == 101)) || (y >= 4 && y < 7);
      ASSERT_EQ(cleared ? 0u : 0xEEu, pixelAt(g, x, y)) << x << "," << y;
    }
  }
  EXPECT_EQ(kIpBadParam, i_fillFrameBuffer(state, g->data, 164, 68, g->bytesPerLine, 32, 1, 1));
}

TEST_F(IpTest, DestructionCompletesEvenWhenTheYieldCallbackAborts) {
  pixr* p = nullptr;
  ASSERT_EQ(0u, w_createMultiPixr(state, 8, 8, 8, 0, 0, 32, 3, 1, nullptr, &p));
  auto abortAll = [](void*) -> uint32_t { return 9; };
  ASSERT_EQ(0u, i_setYieldFunc(state, 1, abortAll, nullptr));
  // The callback's 9 comes back as the result, but destruction goes on past it. Stopping there
  // would leave channels unfreed with the caller's pointer already null.
  EXPECT_EQ(9u, w_destroyPixr(state, &p));
  EXPECT_EQ(nullptr, p);  // and LeakSanitizer sees nothing left
  ASSERT_EQ(0u, i_setYieldFunc(state, 0, nullptr, nullptr));
}

}  // namespace

namespace {

TEST_F(IpTest, FramingRawBuffersRoundTrips) {
  // With 4-byte words a framed line is 12 + 64 = 76 bytes. The plain lines are 12 bytes, 10 pixels
  // and 2 spare bytes.
  plat_forceWordSize(4);
  const int32_t w = 10, h = 3;
  uint8_t plain[h * 12];
  // Counting from 1 to 36 keeps all the plain bytes non-zero, spare ones included, so none can be
  // mistaken for a cleared frame pixel.
  for (int i = 0; i < h * 12; ++i) plain[i] = uint8_t(i + 1);
  int32_t line = 0;
  uint32_t size = 0;
  ASSERT_EQ(0u, i_calcLineSizes(state, w, h, 8, 32, &line, &size));
  std::vector<uint8_t> framed(size, 0xEE);
  ASSERT_EQ(0u, i_addFrameToBuffer(state, plain, w, h, 8, 12, framed.data(), line));
  pixr* p = nullptr;
  ASSERT_EQ(0u, w_makePixrHeader(state, w, h, 8, 0, 0, 32, framed.data(), &p));
  for (int32_t y = -32; y < h + 32; ++y) {
    for (int32_t x = -32; x < w + 32; ++x) {
      const bool image = x >= 0 && x < w && y >= 0 && y < h;
      // x ^ 3 turns a column into its byte, because the leftmost pixel is the highest byte of a
      // little-endian 32-bit word: column 0 is byte 3 and column 9 is byte 10. Columns 10 and 11
      // would map to the spare bytes 9 and 8, whose values must not reach the frame.
      ASSERT_EQ(image ? uint32_t(plain[y * 12 + (x ^ 3)]) : 0u, pixelAt(p, x, y)) << x << "," << y;
    }
  }
  uint8_t back[h * 12] = {};
  // The outer size is passed here, where i_addFrameToBuffer took the image size. The comparison
  // below covers the 10 image columns and leaves the spare bytes of back unchecked.
  ASSERT_EQ(0u, i_removeFrameFromBuffer(state, framed.data(), w + 64, h + 64, 8, line, back, 12));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) EXPECT_EQ(plain[y * 12 + (x ^ 3)], back[y * 12 + (x ^ 3)]);
  }
  EXPECT_EQ(0u, w_destroyPixrHeader(state, &p));
}

}  // namespace
