// The encoder side: segment header bytes read back by the header reader, the writers over the
// sink (not provided: 6 at the first sink operation), referred segments appended, and the
// writing bit file over a sink's window.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "jbig2/jb2.h"
#include "tests/jbig2/support/page_decoders.h"

namespace {

struct Lib {
  std::vector<std::string> reports;
  VekState* state = jb2test::newState(&reports);
  Jb2File* file = nullptr;
  uint8_t window[8];
  DataSink sink{};
  Lib() {
    std::memset(window, 0xEE, sizeof window);
    sink = DataSink{window, sizeof window, 0, 0, state};
    jb2NewFile(&sink, nullptr, state, &file);
  }
  ~Lib() {
    jb2FreeFile(file);
    VekState_destroy(&state);
  }
};

TEST(SegmentWriter, HeaderBytesReadBack) {
  struct Case {
    int32_t number;
    uint8_t type;
    uint32_t page;
    int32_t referred;  // referred to segments numbered 1, 2, ...; every other one retained
    uint8_t retain;
    uint8_t deferred;
    uint32_t size;  // bytes of the header without its data length
  };
  const Case cases[] = {
      {5, kJb2PageInformation, 1, 0, 1, 0, 7},
      {256, kJb2ImmediateTextRegion, 255, 3, 0, 1, 10},     // 1-byte numbers, short form
      {257, kJb2SymbolDictionary, 256, 4, 1, 0, 18},        // 2-byte numbers, 4-byte page
      {65536, kJb2Tables, 2, 5, 0, 0, 21},                  // long form, 1 flag byte
      {65537, kJb2ImmediateGenericRegion, 3, 7, 1, 1, 39},  // long form, 1 flag byte
      {70000, kJb2ImmediateTextRegion, 3, 8, 0, 0, 44},     // long form, 2 flag bytes
  };
  for (const Case& c : cases) {
    Lib lib;
    Jb2Segment seg{};
    seg.number = c.number;
    seg.type = c.type;
    seg.pageAssociation = c.page;
    seg.retain = c.retain;
    seg.deferredNonRetain = c.deferred;
    std::vector<Jb2Segment> refs(static_cast<size_t>(c.referred));
    std::vector<Jb2Segment*> add;
    for (int32_t i = 0; i < c.referred; ++i) {
      refs[i].number = i + 1;
      add.push_back(&refs[i]);
    }
    ASSERT_EQ(jb2AppendReferredSegments(lib.file, &seg, add.data(), c.referred), kJb2Ok);
    for (int32_t i = 0; i < c.referred; ++i) seg.referredRetain[i] = i % 2;
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(jb2SegmentHeaderBytes(&seg, lib.state, &bytes, &length), kJb2Ok);
    EXPECT_EQ(length, c.size) << c.number;
    std::vector<uint8_t> stream(bytes, bytes + length);
    lib.state->free(bytes);
    stream.insert(stream.end(), {0, 0, 1, 2});  // data length 258
    DataSource source{stream.data(), static_cast<uint32_t>(stream.size()), 0, nullptr, 0,
                      lib.state};
    Jb2Segment back{};
    ASSERT_EQ(jb2ReadSegmentHeader(lib.file, &source, &back), kJb2Ok) << c.number;
    EXPECT_EQ(source.pos, stream.size());
    EXPECT_EQ(back.number, c.number);
    EXPECT_EQ(back.type, c.type);
    EXPECT_EQ(back.pageAssociation, c.page);
    EXPECT_EQ(back.retain, c.retain);
    EXPECT_EQ(back.deferredNonRetain, c.deferred);
    EXPECT_EQ(back.dataLength, 258u);
    ASSERT_EQ(back.referredCount, c.referred);
    for (int32_t i = 0; i < c.referred; ++i) {
      EXPECT_EQ(back.referredNumbers[i], i + 1);
      EXPECT_EQ(back.referredRetain[i], i % 2);
    }
    lib.state->free(back.referredNumbers);
    lib.state->free(back.referredRetain);
    lib.state->free(seg.referredNumbers);
    lib.state->free(seg.referredRetain);
  }
}

TEST(SegmentWriter, AppendGrowsAndWritersStopAtTheSink) {
  Lib lib;
  Jb2Segment seg{};
  seg.number = 9;
  Jb2Segment a{}, b{}, c{};
  a.number = 3;
  b.number = 4;
  c.number = 8;
  Jb2Segment* first[] = {&a};
  Jb2Segment* more[] = {&b, &c};
  ASSERT_EQ(jb2AppendReferredSegments(lib.file, &seg, first, 1), kJb2Ok);
  seg.referredRetain[0] = 1;
  ASSERT_EQ(jb2AppendReferredSegments(lib.file, &seg, more, 2), kJb2Ok);
  ASSERT_EQ(seg.referredCount, 3);
  EXPECT_EQ(seg.referredNumbers[0], 3);
  EXPECT_EQ(seg.referredNumbers[1], 4);
  EXPECT_EQ(seg.referredNumbers[2], 8);
  EXPECT_EQ(seg.referredRetain[0], 1);
  EXPECT_EQ(seg.referredRetain[1], 0);
  EXPECT_EQ(seg.referredRetain[2], 0);

  // Every writer fails at its first sink operation, which is not provided; the window is
  // untouched and nothing is reported.
  Jb2RegionInfo info{16, 8, 1, 2, 4};
  EXPECT_EQ(jb2WriteSegmentHeader(lib.file, &seg), kJb2NotProvided);
  EXPECT_EQ(jb2WriteSegmentDataLength(lib.file, &seg), kJb2NotProvided);
  EXPECT_EQ(jb2WriteRegionInfo(lib.file, &lib.sink, &info), kJb2NotProvided);
  for (uint8_t byte : lib.window) EXPECT_EQ(byte, 0xEE);
  EXPECT_EQ(lib.sink.pos, 0u);
  EXPECT_TRUE(lib.reports.empty());
  // Without a sink: 118.
  Jb2File* plain = nullptr;
  ASSERT_EQ(jb2NewFile(nullptr, nullptr, lib.state, &plain), kJb2Ok);
  EXPECT_EQ(jb2WriteSegmentHeader(plain, &seg), kJb2NullPointer);
  EXPECT_EQ(jb2WriteRegionInfo(plain, nullptr, &info), kJb2NullPointer);
  jb2FreeFile(plain);
  lib.state->free(seg.referredNumbers);
  lib.state->free(seg.referredRetain);
}

TEST(BitWriter, FieldsIntoTheWindowAndTheFullWindow) {
  {
    Lib lib;
    lib.sink.pos = 1;  // the window starts after the sink's first byte
    JBitFile* bits = nullptr;
    ASSERT_EQ(jbfNewForSink(&lib.sink, &bits), kJb2Ok);
    ASSERT_EQ(jbfWriteBits(bits, 3, 0x5), kJb2Ok);          // 101
    ASSERT_EQ(jbfWriteBits(bits, 13, 0xFFFF1ABC), kJb2Ok);  // only the low 13 bits
    ASSERT_EQ(jbfWriteBits(bits, 32, 0xDEADBEEF), kJb2Ok);
    ASSERT_EQ(jbfWriteBits(bits, 2, 0x3), kJb2Ok);  // 11, padded to a byte with 0 bits
    EXPECT_EQ(jbfWriteBits(bits, 33, 0), kJb2BadParam);
    ASSERT_EQ(jbfCloseSink(bits), kJb2Ok);
    // 101 1101010111100 = 1011 1010 1011 1100, then DEADBEEF, then 1100 0000.
    const uint8_t expected[8] = {0xEE, 0xBA, 0xBC, 0xDE, 0xAD, 0xBE, 0xEF, 0xC0};
    EXPECT_EQ(std::memcmp(lib.window, expected, 8), 0);
    EXPECT_EQ(lib.sink.pos, 8u);
  }
  {
    // A window of 2 bytes: the third byte needs the sink, which is not provided.
    Lib lib;
    lib.sink.end = 2;
    JBitFile* bits = nullptr;
    ASSERT_EQ(jbfNewForSink(&lib.sink, &bits), kJb2Ok);
    EXPECT_EQ(jbfWriteBits(bits, 32, 0x01020304), kJb2NotProvided);
    EXPECT_EQ(lib.window[0], 1);
    EXPECT_EQ(lib.window[1], 2);
    EXPECT_EQ(lib.window[2], 0xEE);
    jbfFree(bits);
    // A sink whose window is full already fails when the bit file is made.
    lib.sink.pos = 2;
    EXPECT_EQ(jbfNewForSink(&lib.sink, &bits), kJb2NotProvided);
  }
  {
    // Hand-over and take-up: the fill level is recorded and writing goes on from it.
    Lib lib;
    JBitFile* bits = nullptr;
    ASSERT_EQ(jbfNewForSink(&lib.sink, &bits), kJb2Ok);
    ASSERT_EQ(jbfWriteBits(bits, 4, 0xA), kJb2Ok);
    ASSERT_EQ(jbfSyncSource(bits), kJb2Ok);
    EXPECT_EQ(lib.sink.pos, 1u);
    EXPECT_EQ(lib.window[0], 0xA0);
    lib.window[1] = 0x77;  // a byte written by someone else
    lib.sink.pos = 2;
    jbfReset(bits);
    ASSERT_EQ(jbfWriteBits(bits, 8, 0x55), kJb2Ok);
    ASSERT_EQ(jbfCloseSink(bits), kJb2Ok);
    EXPECT_EQ(lib.window[2], 0x55);
    EXPECT_EQ(lib.sink.pos, 3u);
  }
}

}  // namespace
