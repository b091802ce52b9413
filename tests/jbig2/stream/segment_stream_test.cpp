// Segment headers, referred-segment lookup, region information and the page segments.

#include <gtest/gtest.h>

#include <cstring>

#include "jb2enc.h"
#include "jbig2/jb2.h"
#include "tests/jbig2/support/page_decoders.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Stream {
  std::vector<std::string> reports;
  VekState* state = jb2test::newState(&reports);
  Jb2File* file = nullptr;
  Bytes bytes;
  DataSource source{};
  Jb2Segment seg{};

  explicit Stream(Bytes b) : bytes(std::move(b)) {
    jb2NewFile(nullptr, nullptr, state, &file);
    source = DataSource{bytes.data(), static_cast<uint32_t>(bytes.size()), 0, nullptr, 0, state};
  }
  ~Stream() {
    jb2FreeSegment(&seg, state);
    jb2FreeFile(file);
    VekState_destroy(&state);
  }
  int32_t header() { return jb2ReadSegmentHeader(file, &source, &seg); }
  int32_t headerAndData() {
    int32_t rc = header();
    return rc != 0 ? rc : jb2DecodeSegment(file, &source, &seg, nullptr);
  }
};

Bytes headerBytes(uint32_t number, uint8_t flags, Bytes count, Bytes rest) {
  Bytes b = {static_cast<uint8_t>(number >> 24), static_cast<uint8_t>(number >> 16),
             static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number), flags};
  b.insert(b.end(), count.begin(), count.end());
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

TEST(SegmentHeader, CountFormsRetainFlagsAndNumberWidths) {
  struct Case {
    const char* name;
    Bytes bytes;
    int32_t count;
    uint8_t retain;
    std::vector<uint8_t> flags;
    std::vector<int32_t> numbers;
  };
  const Case cases[] = {
      {"no references", headerBytes(1, 48, {0x00}, {1, 0, 0, 0, 0}), 0, 0, {}, {}},
      {"retained", headerBytes(1, 48, {0x01}, {1, 0, 0, 0, 0}), 0, 1, {}, {}},
      {"two, the first retained",
       headerBytes(9, 6, {0x43}, {3, 5, 1, 0, 0, 0, 0}),
       2,
       1,
       {1, 0},
       {3, 5}},
      {"long form, 7: one flag byte",
       headerBytes(9, 6, {0xE0, 0, 0, 7, 0x03}, {1, 2, 3, 4, 5, 6, 7, 1, 0, 0, 0, 0}),
       7,
       1,
       {1, 0, 0, 0, 0, 0, 0},
       {1, 2, 3, 4, 5, 6, 7}},
      {"long form, 8: two flag bytes",
       headerBytes(9, 6, {0xE0, 0, 0, 8, 0x00, 0x01}, {1, 2, 3, 4, 5, 6, 7, 8, 1, 0, 0, 0, 0}),
       8,
       0,
       {0, 0, 0, 0, 0, 0, 0, 1},
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"number 256: 1-byte references",
       headerBytes(256, 6, {0x20}, {255, 1, 0, 0, 0, 0}),
       1,
       0,
       {0},
       {255}},
      {"number 257: 2-byte references",
       headerBytes(257, 6, {0x20}, {1, 0, 1, 0, 0, 0, 0}),
       1,
       0,
       {0},
       {256}},
      {"number 65536: 2-byte references",
       headerBytes(65536, 6, {0x20}, {0, 7, 1, 0, 0, 0, 0}),
       1,
       0,
       {0},
       {7}},
      {"number 65537: 4-byte references",
       headerBytes(65537, 6, {0x20}, {0, 1, 0, 0, 1, 0, 0, 0, 0}),
       1,
       0,
       {0},
       {65536}},
  };
  for (const Case& c : cases) {
    Stream s(c.bytes);
    ASSERT_EQ(s.header(), kJb2Ok) << c.name;
    EXPECT_EQ(s.seg.referredCount, c.count) << c.name;
    EXPECT_EQ(s.seg.retain, c.retain) << c.name;
    for (int32_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(s.seg.referredRetain[i], c.flags[i]) << c.name << " flag " << i;
      EXPECT_EQ(s.seg.referredNumbers[i], c.numbers[i]) << c.name << " number " << i;
    }
    EXPECT_EQ(s.source.pos, s.bytes.size()) << c.name;
  }
}

TEST(SegmentHeader, RefusesWhatCannotBe) {
  struct Case {
    const char* name;
    Bytes bytes;
    int32_t rc;
    const char* report;
  };
  const Case cases[] = {
      {"reference to itself", headerBytes(3, 6, {0x20}, {3, 1, 0, 0, 0, 0}), kJb2Corrupt,
       "107: bad referenced segment number"},
      // A count the rest of the stream cannot hold is refused before anything is allocated.
      {"huge long-form count", headerBytes(3, 6, {0xFF, 0xFF, 0xFF, 0xFF}, {0, 0}), kJb2ShortRead,
       nullptr},
      {"ends inside the data length", headerBytes(3, 48, {0x00}, {1, 0, 0}), kJb2NullPointer,
       nullptr},
  };
  for (const Case& c : cases) {
    Stream s(c.bytes);
    EXPECT_EQ(s.header(), c.rc) << c.name;
    EXPECT_EQ(s.seg.referredNumbers, nullptr) << c.name;
    if (c.report != nullptr) {
      ASSERT_FALSE(s.reports.empty());
      EXPECT_EQ(s.reports.back(), c.report) << c.name;
    }
  }
}

TEST(SegmentDispatch, UnknownTypesProfilesAndExtensions) {
  {
    Stream s(headerBytes(0, 17, {0}, {1, 0, 0, 0, 0}));
    EXPECT_EQ(s.headerAndData(), kJb2Corrupt);
    EXPECT_EQ(s.reports.back(), "107: bad segment type");
  }
  {
    // Profiles: the data is skipped and the next header starts after it.
    Bytes b = headerBytes(0, kJb2Profiles, {0}, {1, 0, 0, 0, 8, 1, 2, 3, 4, 5, 6, 7, 8});
    Stream s(b);
    EXPECT_EQ(s.headerAndData(), kJb2Ok);
    EXPECT_EQ(s.source.pos, b.size());
  }
  {
    // An extension without its necessary bit (a comment) is skipped; one with it is refused.
    Bytes comment = headerBytes(0, kJb2Extension, {0}, {1, 0, 0, 0, 6, 0x20, 0, 0, 0, 'h', 'i'});
    Stream s(comment);
    EXPECT_EQ(s.headerAndData(), kJb2Ok);
    EXPECT_EQ(s.source.pos, comment.size());
    Stream n(headerBytes(0, kJb2Extension, {0}, {1, 0, 0, 0, 4, 0x80, 0, 0, 0}));
    EXPECT_EQ(n.headerAndData(), kJb2NotProvided);
  }
  // Every type reaches a handler: refused types answer, none crashes; free is always safe.
  for (uint8_t type = 0; type < 64; ++type) {
    Stream s(headerBytes(0, type, {0}, {1, 0, 0, 0, 0}));
    const int32_t rc = s.headerAndData();
    EXPECT_NE(rc, kJb2Internal) << int(type);
    if (!jb2IsRegionType(type)) {
      EXPECT_EQ(jb2RenderSegment(s.file, &s.seg), kJb2Internal) << int(type);
    }
  }
}

TEST(SegmentStream, ResolvesReferencesAmongTheRetained) {
  std::vector<std::string> reports;
  VekState* state = jb2test::newState(&reports);
  Jb2File* file = nullptr;
  jb2NewFile(nullptr, nullptr, state, &file);
  AdtList* retained = nullptr;
  adtListNew(&retained, state);
  Jb2Segment held[3] = {};
  held[0].number = 2;
  held[1].number = 3;
  held[2].number = 5;
  for (Jb2Segment& h : held) adtListAppend(retained, &h, nullptr);
  int32_t numbers[3] = {3, 5, 2};
  Jb2Segment seg{};
  seg.referredCount = 3;
  seg.referredNumbers = numbers;
  Jb2Segment** out = nullptr;
  ASSERT_EQ(jb2ResolveReferredSegments(file, &seg, retained, &out), kJb2Ok);
  EXPECT_EQ(out[0], &held[1]);
  EXPECT_EQ(out[1], &held[2]);
  EXPECT_EQ(out[2], &held[0]);
  state->free(out);
  numbers[1] = 4;
  EXPECT_EQ(jb2ResolveReferredSegments(file, &seg, retained, &out), kJb2NullPointer);
  EXPECT_EQ(out, nullptr);
  adtListFree(retained);
  jb2FreeFile(file);
  VekState_destroy(&state);
}

// Many retained segments and many referrals to the last of them: each lookup walks the
// whole list, so the stream fails at the lookup budget instead of taking time in the square of
// its length (12000 x 12000 steps here).
TEST(SegmentStream, ReferredLookupsAreBoundedPerStream) {
  const uint32_t n = 12000;
  Bytes stream;
  for (uint32_t i = 0; i < n; ++i) {
    jb2enc::putSegment(stream, jb2enc::header(i, kJb2EndOfStripe, true), {0, 0, 0, 0});
  }
  for (uint32_t i = n; i < 2 * n; ++i) {
    jb2enc::putSegment(stream, jb2enc::header(i, kJb2Profiles, false, {n - 1}), {});
  }
  const jb2test::Page p = jb2test::decodeWithLibrary(stream, 16);
  EXPECT_EQ(p.rc, kJb2Corrupt);
  ASSERT_FALSE(p.reports.empty());
  EXPECT_EQ(p.reports.back(), "107: too many referred-to segment lookups");
}

TEST(DataSourceEnd, PeekAtTheEndReportsOnce) {
  Stream s({});
  int32_t b = 0;
  EXPECT_EQ(dsPeekByte(&s.source, &b), kJb2NullPointer);
  EXPECT_EQ(b, -1);
  ASSERT_EQ(s.reports.size(), 1u);
  EXPECT_EQ(s.reports[0], "118: Unexpected NULL pointer");
}

TEST(RegionInfo, CombinationOperatorAndFlags) {
  struct Case {
    uint8_t flags;
    int32_t rc;
    const char* report;
  };
  for (const Case c :
       {Case{0x04, kJb2Ok, nullptr}, Case{0x05, kJb2Corrupt, "107: bad combination operator"},
        Case{0x08, kJb2Corrupt, "107: bad region flags"}}) {
    Stream s({0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, c.flags});
    Jb2RegionInfo info{};
    EXPECT_EQ(jb2ReadRegionInfo(s.file, &s.source, &info), c.rc);
    if (c.rc == kJb2Ok) {
      EXPECT_EQ(info.combOp, 4);
      EXPECT_EQ(info.width, 1u);
      EXPECT_EQ(info.y, 4u);
    } else {
      EXPECT_EQ(s.reports.back(), c.report);
    }
  }
}

TEST(PageSegments, PageInformationAndEndSegments) {
  {
    Stream s(headerBytes(0, 48, {0}, {1,    0, 0, 0,    19,   0, 0, 2,    0x64, 0,    0,    3,
                                      0x58, 0, 0, 0x0B, 0x86, 0, 0, 0x0B, 0x86, 0x01, 0x81, 0x00}));
    ASSERT_EQ(s.headerAndData(), kJb2Ok);
    const Jb2PageInfo& p = s.seg.typeData.pageInfo;
    EXPECT_EQ(p.width, 612u);
    EXPECT_EQ(p.height, 856u);
    EXPECT_EQ(p.xResolution, 2950u);
    EXPECT_EQ(p.eventuallyLossless, 1);
    EXPECT_EQ(p.defaultPixel, 0);
    EXPECT_EQ(p.striped, 1);
    EXPECT_EQ(p.maxStripeSize, 256);
  }
  struct Case {
    const char* name;
    Bytes bytes;
    int32_t rc;
    const char* report;
  };
  const Case cases[] = {
      {"reserved page flag", headerBytes(0, 48, {0}, {1, 0, 0, 0, 19, 0, 0, 0, 1, 0,    0, 0,
                                                      1, 0, 0, 0, 0,  0, 0, 0, 0, 0x80, 0, 0}),
       kJb2Corrupt, "107: reserved flag is 1 in page info segment"},
      {"end of page with data", headerBytes(0, 49, {0}, {1, 0, 0, 0, 1, 0}), kJb2Corrupt,
       "107: end of page segment has data!"},
      {"end of page referring", headerBytes(2, 49, {0x20}, {1, 1, 0, 0, 0, 0}), kJb2Corrupt,
       "107: end of page segment referencing another segment"},
      {"end of file", headerBytes(2, 51, {0}, {1, 0, 0, 0, 0}), kJb2Ok, nullptr},
      {"end of stripe", headerBytes(2, 50, {0}, {1, 0, 0, 0, 4, 0, 0, 1, 0}), kJb2Ok, nullptr},
  };
  for (const Case& c : cases) {
    Stream s(c.bytes);
    EXPECT_EQ(s.headerAndData(), c.rc) << c.name;
    if (c.report != nullptr) {
      EXPECT_EQ(s.reports.back(), c.report) << c.name;
    }
  }
}

}  // namespace
