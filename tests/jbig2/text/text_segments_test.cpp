// Symbol dictionaries and text regions: what the differential test cannot reach (refusals,
// bounds, the export walk) and the cases the library answers differently from other decoders.

#include <gtest/gtest.h>

#include "jb2enc.h"
#include "jbig2/jb2.h"
#include "tests/jbig2/support/page_decoders.h"

namespace {

using jb2enc::BitOut;
using jb2enc::Bytes;

void put32(Bytes& d, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) d.push_back(static_cast<uint8_t>(v >> s));
}

// Dictionary data: flags, SDNUMEXSYMS, SDNUMNEWSYMS, then the coded part.
Bytes dictData(uint16_t flags, uint32_t exported, uint32_t fresh, const Bytes& coded) {
  Bytes d = {static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags)};
  put32(d, exported);
  put32(d, fresh);
  d.insert(d.end(), coded.begin(), coded.end());
  return d;
}

struct Decoded {
  int32_t rc;
  std::string report;
  std::vector<Jb2Symbol> exported;  // copies of the records (bitmaps freed)
  std::vector<std::vector<uint32_t>> bitmaps;
};

// Decodes the segments of a stream and answers the last one's code; a dictionary's exports
// are kept.
Decoded decodeSegments(const Bytes& stream) {
  Decoded out{};
  std::vector<std::string> reports;
  VekState* state = jb2test::newState(&reports);
  Jb2File* file = nullptr;
  jb2NewFile(nullptr, nullptr, state, &file);
  AdtList* retained = nullptr;
  adtListNew(&retained, state);
  DataSource src{stream.data(), static_cast<uint32_t>(stream.size()), 0, nullptr, 0, state};
  std::vector<Jb2Segment*> all;
  while (src.pos < src.end) {
    auto* seg = static_cast<Jb2Segment*>(state->calloc(1, sizeof(Jb2Segment)));
    all.push_back(seg);
    Jb2Segment** referred = nullptr;
    out.rc = jb2ReadSegmentHeader(file, &src, seg);
    if (out.rc == 0) out.rc = jb2ResolveReferredSegments(file, seg, retained, &referred);
    if (out.rc == 0) out.rc = jb2DecodeSegment(file, &src, seg, referred);
    if (referred != nullptr) state->free(referred);
    if (out.rc != 0) break;
    if (seg->retain) adtListAppend(retained, seg, nullptr);
    if (seg->type == kJb2SymbolDictionary) {
      out.exported.clear();
      out.bitmaps.clear();
      const Jb2SymDict& d = seg->typeData.symDict;
      for (uint32_t i = 0; i < d.exportCount; ++i) {
        const Jb2Symbol& s = d.exported[i];
        out.exported.push_back(s);
        out.bitmaps.emplace_back(s.bitmap, s.bitmap + s.wordsPerRow * s.height);
      }
    }
  }
  if (!reports.empty()) out.report = reports.back();
  for (Jb2Segment* seg : all) {
    jb2FreeSegment(seg, state);
    state->free(seg);
  }
  adtListFree(retained);
  jb2FreeFile(file);
  VekState_destroy(&state);
  return out;
}

Bytes oneSegment(uint8_t type, const Bytes& data, std::vector<uint32_t> referred = {},
                 uint32_t number = 0) {
  Bytes s;
  jb2enc::putSegment(s, jb2enc::header(number, type, true, std::move(referred)), data);
  return s;
}

// One height class of height 4 with widths 5, 7 and 6 (DW 5, 2, -1 on B.3), raw collective
// rows of 18 pixels = 3 bytes, then the export runs.
Bytes threeSymbolClass(BitOut& w) {
  const jb2enc::Table dh = jb2enc::standardTable(4), dw = jb2enc::standardTable(3),
                      b1 = jb2enc::standardTable(1);
  jb2enc::putValue(w, dh, 4);
  jb2enc::putValue(w, dw, 5);
  jb2enc::putValue(w, dw, 2);
  jb2enc::putValue(w, dw, -1);
  jb2enc::putValue(w, dw, 0, true);
  jb2enc::putValue(w, b1, 0);
  w.align();
  // Row y: pixel 0 of symbol 0, pixel 5 of symbol 1 (its column 0) and pixel 17 (symbol 2's
  // last column) black.
  for (int y = 0; y < 4; ++y) {
    for (uint8_t b : {uint8_t{0x84}, uint8_t{0x00}, uint8_t{0x40}}) w.bytes().push_back(b);
  }
  return w.bytes();
}

constexpr uint16_t kHuffB3Widths = 1 | 1 << 4;

TEST(SymbolDictionary, CollectiveBitmapIsCutAtTheSymbolColumns) {
  BitOut w;
  threeSymbolClass(w);
  jb2enc::putValue(w, jb2enc::standardTable(1), 0);
  jb2enc::putValue(w, jb2enc::standardTable(1), 3);
  const Decoded d =
      decodeSegments(oneSegment(kJb2SymbolDictionary, dictData(kHuffB3Widths, 3, 3, w.bytes())));
  ASSERT_EQ(d.rc, 0) << d.report;
  ASSERT_EQ(d.exported.size(), 3u);
  const int32_t widths[3] = {5, 7, 6};
  const uint32_t firstWord[3] = {0x80000000u, 0x80000000u, 0x04000000u};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(d.exported[i].width, widths[i]);
    EXPECT_EQ(d.exported[i].height, 4);
    EXPECT_EQ(d.bitmaps[i][3], firstWord[i]) << i;
  }
}

TEST(SymbolDictionary, AZeroWidthClassOfGreatHeightHoldsNoBytes) {
  // One symbol 0 pixels wide and 2^30 high, its uncompressed collective bitmap empty: the
  // dictionary exports it at once (the rows of a zero-width bitmap are not walked).
  BitOut w;
  jb2enc::putValue(w, jb2enc::standardTable(4), int64_t{1} << 30);
  jb2enc::putValue(w, jb2enc::standardTable(3), 0);
  jb2enc::putValue(w, jb2enc::standardTable(3), 0, true);
  jb2enc::putValue(w, jb2enc::standardTable(1), 0);
  w.align();
  jb2enc::putValue(w, jb2enc::standardTable(1), 0);
  jb2enc::putValue(w, jb2enc::standardTable(1), 1);
  const Decoded d =
      decodeSegments(oneSegment(kJb2SymbolDictionary, dictData(kHuffB3Widths, 1, 1, w.bytes())));
  ASSERT_EQ(d.rc, 0) << d.report;
  ASSERT_EQ(d.exported.size(), 1u);
  EXPECT_EQ(d.exported[0].width, 0);
  EXPECT_EQ(d.exported[0].height, 1 << 30);
}

TEST(SymbolDictionary, ExportsStopAtSDNUMEXSYMS) {
  BitOut w;
  threeSymbolClass(w);
  for (int run : {0, 2, 1}) jb2enc::putValue(w, jb2enc::standardTable(1), run);
  const Decoded d =
      decodeSegments(oneSegment(kJb2SymbolDictionary, dictData(kHuffB3Widths, 2, 3, w.bytes())));
  ASSERT_EQ(d.rc, 0) << d.report;
  ASSERT_EQ(d.exported.size(), 2u);
  EXPECT_EQ(d.exported[1].width, 7);
}

TEST(SymbolDictionary, ExportsInputSymbolsWithTheirOwnBitmaps) {
  BitOut w;
  threeSymbolClass(w);
  jb2enc::putValue(w, jb2enc::standardTable(1), 0);
  jb2enc::putValue(w, jb2enc::standardTable(1), 3);
  Bytes s = oneSegment(kJb2SymbolDictionary, dictData(kHuffB3Widths, 3, 3, w.bytes()));
  // A second dictionary without new symbols exports input symbols 1 and 2 of the first.
  BitOut e;
  for (int run : {1, 2}) jb2enc::putValue(e, jb2enc::standardTable(1), run);
  const Bytes second = oneSegment(kJb2SymbolDictionary, dictData(1, 2, 0, e.bytes()), {0}, 1);
  s.insert(s.end(), second.begin(), second.end());
  const Decoded d = decodeSegments(s);
  ASSERT_EQ(d.rc, 0) << d.report;
  ASSERT_EQ(d.exported.size(), 2u);
  EXPECT_EQ(d.exported[0].width, 7);
  EXPECT_EQ(d.exported[1].width, 6);
}

TEST(SymbolDictionary, Refusals) {
  const jb2enc::Table b1 = jb2enc::standardTable(1), b5 = jb2enc::standardTable(5),
                      b2 = jb2enc::standardTable(2);
  BitOut zeroHeight;
  jb2enc::putValue(zeroHeight, b5, 0);
  zeroHeight.put(0, 16);
  BitOut fourWidths;
  jb2enc::putValue(fourWidths, jb2enc::standardTable(4), 1);
  for (int i = 0; i < 4; ++i) jb2enc::putValue(fourWidths, b2, 1);
  fourWidths.put(0, 16);
  BitOut surplus;
  {
    // An MMR collective bitmap with 3 bytes left over.
    jb2enc::putValue(surplus, jb2enc::standardTable(4), 2);
    jb2enc::putValue(surplus, b2, 8);
    jb2enc::putValue(surplus, b2, 0, true);
    faxenc::Bitmap b(8, 2);
    b.at(3, 1) = 1;
    Bytes mmr = faxenc::encodeT6(b, true);
    mmr.insert(mmr.end(), {0, 0, 0});
    jb2enc::putValue(surplus, b1, static_cast<int64_t>(mmr.size()));
    surplus.align();
    surplus.bytes().insert(surplus.bytes().end(), mmr.begin(), mmr.end());
    jb2enc::putValue(surplus, b1, 0);
    jb2enc::putValue(surplus, b1, 1);
  }
  Bytes tablesThenDict;
  {
    jb2enc::CustomTable custom;
    custom.low = 0;
    custom.high = 4;
    custom.ordinary = {{1, 2, 0}};
    jb2enc::putSegment(tablesThenDict, jb2enc::header(0, kJb2Tables, true),
                       jb2enc::tablesSegmentData(custom, nullptr));
    jb2enc::putSegment(tablesThenDict, jb2enc::header(1, kJb2SymbolDictionary, true, {0}),
                       dictData(1, 0, 0, {0}));
  }
  BitOut huge;
  {
    // One MMR-coded symbol of 40,000,000 x 8 pixels from 2 bytes: out of proportion.
    jb2enc::putValue(huge, jb2enc::standardTable(4), 8);
    jb2enc::putValue(huge, b2, 40000000);
    jb2enc::putValue(huge, b2, 0, true);
    jb2enc::putValue(huge, b1, 2);
    huge.align();
    huge.bytes().insert(huge.bytes().end(), {0xFF, 0xFF});
  }
  struct Case {
    const char* name;
    Bytes stream;
    int32_t rc;
    const char* report;
  };
  const Case cases[] = {
      {"an MMR bitmap out of proportion to its data",
       oneSegment(0, dictData(1, 1, 1, huge.bytes())), kJb2Corrupt,
       "107: collective bitmap out of proportion to its data"},
      {"first height class of height 0",
       oneSegment(0, dictData(1 | 1 << 2, 1, 1, zeroHeight.bytes())), kJb2Corrupt,
       "107: bad height class height"},
      {"a fourth width for three symbols", oneSegment(0, dictData(1, 3, 3, fourWidths.bytes())),
       kJb2Corrupt, "107: too many symbols"},
      {"SDHUFFDH 2", oneSegment(0, dictData(1 | 2 << 2, 0, 0, {})), kJb2Corrupt,
       "107: bad SDHUFFDH selection"},
      {"SDHUFFDW 2", oneSegment(0, dictData(1 | 2 << 4, 0, 0, {})), kJb2Corrupt,
       "107: bad SDHUFFDW selection"},
      {"context bits with Huffman", oneSegment(0, dictData(1 | 0x100, 0, 0, {})), kJb2Corrupt,
       "107: context used or retained in Huffman symbol dictionary"},
      {"refinement and aggregation", oneSegment(0, dictData(1 | 2, 0, 0, {})), kJb2NotProvided,
       nullptr},
      {"arithmetic coding", oneSegment(0, dictData(0, 0, 0, {})), kJb2NotProvided, nullptr},
      {"a tables segment that no selection uses", tablesThenDict, kJb2BadParam,
       "2: Invalid parameter"},
      // Counts the data cannot hold are refused before anything is made for them.
      {"SDNUMNEWSYMS beyond the data", oneSegment(0, dictData(1, 0, 0x7FFFFFFF, {0, 0})),
       kJb2Corrupt, "107: too many symbols"},
      {"SDNUMEXSYMS beyond the symbols", oneSegment(0, dictData(1, 5, 1, {0, 0, 0, 0})),
       kJb2Corrupt, "107: too many symbols exported"},
      {"MMR bytes left over", oneSegment(0, dictData(1, 1, 1, surplus.bytes())), kJb2Corrupt,
       "107: not all MMR-encoded data consumed"},
  };
  for (const Case& c : cases) {
    const Decoded d = decodeSegments(c.stream);
    EXPECT_EQ(d.rc, c.rc) << c.name;
    if (c.report != nullptr) {
      EXPECT_EQ(d.report, c.report) << c.name;
    }
  }
}

// A region over one dictionary of one 3 x 2 symbol, with the given flags and Huffman flags.
Bytes regionStream(uint16_t flags, uint16_t huff, uint32_t instances, const Bytes& coded,
                   uint32_t pageWidth = 0, uint32_t regionX = 0) {
  Bytes s;
  if (pageWidth != 0) {
    jb2enc::PageInfo info;
    info.width = pageWidth;
    info.height = 8;
    jb2enc::putSegment(s, jb2enc::header(9, kJb2PageInformation), jb2enc::pageInfoData(info));
  }
  faxenc::Bitmap b(3, 2);
  b.at(0, 0) = b.at(2, 1) = 1;
  jb2enc::SymDictOptions o;
  jb2enc::putSegment(s, jb2enc::header(10, kJb2SymbolDictionary, true),
                     jb2enc::symbolDictionaryData({{b}}, o));
  Bytes d;
  jb2enc::putRegionInfo(d, {100, 8, regionX, 0, 0});
  d.push_back(static_cast<uint8_t>(flags >> 8));
  d.push_back(static_cast<uint8_t>(flags));
  d.push_back(static_cast<uint8_t>(huff >> 8));
  d.push_back(static_cast<uint8_t>(huff));
  put32(d, instances);
  d.insert(d.end(), coded.begin(), coded.end());
  jb2enc::putSegment(s, jb2enc::header(11, kJb2ImmediateTextRegion, false, {10}), d);
  return s;
}

// Symbol ID table for one symbol (every run code 4 bits long, the symbol's length 1), then the
// instances: initial DT, the strip's DT, FS, and the symbol ID bit; then either DS OOB (end)
// or one more DS value.
Bytes oneStrip(bool extraInstance) {
  BitOut w;
  for (int i = 0; i < 35; ++i) w.put(i < 16 ? 5 : 6, 4);  // a prefix code over 35 run codes
  w.put(1, 5);                                            // run code 1: length 1
  w.align();
  jb2enc::putValue(w, jb2enc::standardTable(11), 1);
  jb2enc::putValue(w, jb2enc::standardTable(11), 1);
  jb2enc::putValue(w, jb2enc::standardTable(6), 0);
  w.put(0, 1);
  if (extraInstance) {
    jb2enc::putValue(w, jb2enc::standardTable(8), 2);
    w.put(0, 1);
  }
  jb2enc::putValue(w, jb2enc::standardTable(8), 0, true);
  return w.bytes();
}

TEST(TextRegion, RefusalsAndBounds) {
  constexpr uint16_t kHuff = 1, kTopLeft = 1 << 4;
  BitOut runs;
  for (int i = 0; i < 35; ++i) runs.put(i < 16 ? 5 : 6, 4);
  runs.put(50, 6);   // run code 34: the 19th 6-bit code, after 16 5-bit ones
  runs.put(127, 7);  // 138 zeros for 1 symbol
  struct Case {
    const char* name;
    Bytes stream;
    int32_t rc;
    const char* report;
  };
  const Case cases[] = {
      {"one instance, strip ended by OOB",
       regionStream(kHuff | kTopLeft, 0, 1, oneStrip(false), 100), kJb2Ok, nullptr},
      {"a further instance past SBNUMINSTANCES",
       regionStream(kHuff | kTopLeft, 0, 1, oneStrip(true), 100), kJb2Corrupt,
       "107: too many symbol instances"},
      {"SBHUFFRDX 2 without refinement", regionStream(kHuff, 2 << 10, 1, {}), kJb2Corrupt,
       "107: bad SBHUFFRDX selection"},
      {"SBHUFFFS 2", regionStream(kHuff, 2, 1, {}), kJb2Corrupt, "107: bad SBHUFFFS selection"},
      {"refinement", regionStream(kHuff | 2, 0, 1, {}), kJb2NotProvided, nullptr},
      {"arithmetic coding", regionStream(0, 0, 1, {}), kJb2NotProvided, nullptr},
      {"template flag without refinement", regionStream(kHuff | 0x8000, 0, 1, {}), kJb2Corrupt,
       "107: bad template flag for non-refining symbol region"},
      {"run code 34 past the symbols", regionStream(kHuff, 0, 1, runs.bytes()), kJb2Corrupt,
       "107: too many runcodes"},
      {"SBNUMINSTANCES beyond the data", regionStream(kHuff, 0, 0x7FFFFFFF, {0}), kJb2Corrupt,
       "107: too many symbol instances"},
      {"a region past the page's right edge",
       regionStream(kHuff | kTopLeft, 0, 1, oneStrip(false), 100, 1), kJb2Corrupt,
       "107: region extends off page"},
  };
  for (const Case& c : cases) {
    const jb2test::Page p = jb2test::decodeWithLibrary(c.stream);
    EXPECT_EQ(p.rc, c.rc) << c.name;
    if (c.report != nullptr) {
      ASSERT_FALSE(p.reports.empty()) << c.name;
      EXPECT_EQ(p.reports.back(), c.report) << c.name;
    }
  }
  // The instance of the first case stands at the region's top-left corner.
  const jb2test::Page p =
      jb2test::decodeWithLibrary(regionStream(kHuff | kTopLeft, 0, 1, oneStrip(false), 100));
  EXPECT_EQ(p.at(0, 0), 1);
  EXPECT_EQ(p.at(2, 1), 1);
  EXPECT_EQ(p.at(1, 0), 0);
}

// A dictionary of n symbols of width 0 and height 1, raw, all exported.
Bytes emptySymbols(uint32_t n) {
  BitOut w;
  jb2enc::putValue(w, jb2enc::standardTable(4), 1);
  for (uint32_t i = 0; i < n; ++i) jb2enc::putValue(w, jb2enc::standardTable(2), 0);
  jb2enc::putValue(w, jb2enc::standardTable(2), 0, true);
  jb2enc::putValue(w, jb2enc::standardTable(1), 0);
  w.align();
  jb2enc::putValue(w, jb2enc::standardTable(1), 0);
  jb2enc::putValue(w, jb2enc::standardTable(1), n);
  return dictData(1, n, n, w.bytes());
}

// Export runs cost a few bits for any number of symbols and a referred list a byte a
// dictionary: a chain of dictionaries that each re-export all before it doubles the records
// with every link, and a text region that names one dictionary again and again multiplies its
// symbol list.  Both stop at the stream's budget of symbol records, after a few megabytes.
TEST(SymbolRecords, StreamBudgetBoundsReexportsAndRepeatedReferrals) {
  const uint32_t base = 1000;
  Bytes chain;
  jb2enc::putSegment(chain, jb2enc::header(0, kJb2SymbolDictionary, true), emptySymbols(base));
  uint64_t exported = base;
  for (uint32_t k = 1; k < 20; ++k) {
    std::vector<uint32_t> referred;
    for (uint32_t j = 0; j < k; ++j) referred.push_back(j);
    BitOut w;
    jb2enc::putValue(w, jb2enc::standardTable(1), 0);
    jb2enc::putValue(w, jb2enc::standardTable(1), static_cast<int64_t>(exported));
    jb2enc::putSegment(chain, jb2enc::header(k, kJb2SymbolDictionary, true, referred),
                       dictData(1, static_cast<uint32_t>(exported), 0, w.bytes()));
    exported *= 2;
  }
  ASSERT_LT(chain.size(), 1000u);

  Bytes repeated;
  jb2enc::putSegment(repeated, jb2enc::header(0, kJb2SymbolDictionary, true), emptySymbols(20000));
  Bytes region;
  jb2enc::putRegionInfo(region, jb2enc::Region{64, 64, 0, 0, 0});
  for (uint8_t b : {0, 1, 0, 0, 0, 0, 0, 1}) region.push_back(b);  // Huffman, standard tables
  region.resize(region.size() + 40);
  jb2enc::Header h =
      jb2enc::header(1, kJb2ImmediateTextRegion, false, std::vector<uint32_t>(300, 0));
  h.longForm = true;
  jb2enc::putSegment(repeated, h, region);

  for (const Bytes* stream : {&chain, &repeated}) {
    const jb2test::Page p = jb2test::decodeWithLibrary(*stream, 64);
    EXPECT_EQ(p.rc, kJb2NoMemory);
    ASSERT_FALSE(p.reports.empty());
    EXPECT_NE(p.reports.back().find("too many symbols"), std::string::npos) << p.reports.back();
  }
}

// Instances of one 256 x 256 black symbol all at the region's origin: up to 64 times the
// region plus 2^24 pixels are drawn, past that the region is corrupt, whether the instances go
// straight into the page (OR over white) or through the region bitmap (XOR).
TEST(TextRegion, InstancesCoverTheirRegionABoundedNumberOfTimes) {
  const int32_t side = 256;
  faxenc::Bitmap black(side, side);
  for (uint8_t& p : black.px) p = 1;
  jb2enc::SymDictOptions mmr;
  mmr.mmr = true;
  struct Case {
    uint32_t instances;
    uint8_t combOp;
    int32_t rc;
  };
  for (const Case c : {Case{300, 0, kJb2Ok}, Case{400, 0, kJb2Corrupt}, Case{300, 2, kJb2Ok},
                       Case{400, 2, kJb2Corrupt}}) {
    Bytes stream;
    jb2enc::putSegment(stream, jb2enc::header(0, kJb2SymbolDictionary, true),
                       jb2enc::symbolDictionaryData({{black}}, mmr));
    jb2enc::PageInfo info;
    info.width = side;
    info.height = side;
    jb2enc::putSegment(stream, jb2enc::header(1, kJb2PageInformation), jb2enc::pageInfoData(info));
    jb2enc::TextOptions o;
    o.combOp = c.combOp;
    const std::vector<jb2enc::Placed> placed(c.instances, jb2enc::Placed{0, 0, 0});
    jb2enc::putSegment(stream, jb2enc::header(2, kJb2ImmediateTextRegion, false, {0}),
                       jb2enc::textRegionData({side, side, 0, 0, 0}, placed, {black}, o));
    const jb2test::Page p = jb2test::decodeWithLibrary(stream);
    EXPECT_EQ(p.rc, c.rc) << c.instances << " op " << int(c.combOp);
    if (c.rc != kJb2Ok) {
      EXPECT_EQ(p.reports.back(), "107: symbol instances cover their region too many times");
    } else {
      EXPECT_EQ(p.at(0, 0), c.combOp == 0 ? 1 : 0) << "an even number of XORs leaves white";
      EXPECT_EQ(p.at(side - 1, side - 1), c.combOp == 0 ? 1 : 0);
    }
  }
}

}  // namespace
