// Parsing and description of TIFF / TIFF-FX files by the TIFF-FX reader, over files built byte
// by byte: header, page chain, tag values in both byte orders, the image description, the page
// tree of SubIFD layer images, and hostile directories.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "tests/doclayer/tiff/tfx_fixture.h"

using namespace tfxtest;

namespace {

// ---- header and page chain ----

struct HeaderCase {
  const char* name;
  std::vector<uint8_t> bytes;
  // Expected both from TFX_IsTfx and from opening the same bytes as a document.
  uint32_t result;
};

// The version is read in the order the first two bytes announce, so MM followed by 42, 0 reads as
// 10752 and is refused. A first-IFD offset of 0 is accepted: the header alone decides here, and
// fewer than eight bytes are a short read.
TEST(TfxHeader, RefusesWhatIsNotTiff) {
  const HeaderCase cases[] = {
      {"little-endian", {'I', 'I', 42, 0, 0, 0, 0, 0}, 0},
      {"big-endian", {'M', 'M', 0, 42, 0, 0, 0, 0}, 0},
      {"version 43", {'I', 'I', 43, 0, 8, 0, 0, 0}, kIoNotTiff},
      {"big-endian order, little-endian version", {'M', 'M', 42, 0, 0, 0, 0, 8}, kIoNotTiff},
      {"mixed order bytes", {'I', 'M', 42, 0, 8, 0, 0, 0}, kIoNotTiff},
      {"short", {'I', 'I', 42, 0, 8}, kIoShortRead},
      {"empty", {}, kIoShortRead},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemStream s;
    s.bytes = c.bytes;
    // Stands in for the first argument, which only has to be non-null in these cases.
    int dummy = 0;
    // Both start at 9, so the zeros expected for refused headers show that the function writes its
    // outputs on failure as well.
    uint8_t kind = 9, version = 9;
    uint32_t first = 9;
    EXPECT_EQ(TFX_IsTfx(&dummy, &s, MemStream::Read, MemStream::Seek, MemStream::Tell, &kind,
                        &version, &first),
              c.result);
    EXPECT_EQ(kind, c.result == 0 ? kTfxDocKind : 0);
    EXPECT_EQ(version, 0);
    Session session(c.bytes, false);
    EXPECT_EQ(session.openResult, c.result);
    // A refused open leaves the document pointer null, so there is nothing for the caller to
    // close.
    EXPECT_EQ(session.doc == nullptr, c.result != 0);
  }
  MemStream s;
  // Here the first argument and the output pointers are null while the stream is good; the call
  // must answer kIoBadParam and not touch the outputs.
  EXPECT_EQ(TFX_IsTfx(nullptr, &s, MemStream::Read, MemStream::Seek, MemStream::Tell, nullptr,
                      nullptr, nullptr),
            kIoBadParam);
}

// A chain that comes back to an IFD it has passed ends there, as libtiff reads it: every IFD
// before the first repeat is a page (and opens), whatever the loop's length and start.
TEST(TfxPages, ChainCountsAndEndsWhereItLoops) {
  struct Case {
    const char* name;
    int ifds;
    int loopTo;  // the last IFD's next: -1 none, else an earlier IFD
    uint32_t result;
    uint16_t pages;
  } const cases[] = {
      {"three chained", 3, -1, 0, 3},
      {"one", 1, -1, 0, 1},
      {"self loop", 1, 0, 0, 1},
      {"last to itself", 4, 3, 0, 4},
      {"back to the first", 3, 0, 0, 3},
      {"back to the middle", 5, 2, 0, 5},
      {"a long lead into a long loop", 300, 37, 0, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiffBuilder b;
    for (int k = 0; k < c.ifds; ++k) {
      // The builder's IFD numbers are taken to run from 0 in the order of creation, which lets k
      // serve as the index for link. The widths differ so that no two IFDs of a chain are alike.
      addPlainPage(&b, 16 + k, 8, 1);
      if (k > 0) b.link(k - 1, k);
    }
    // Gives the last IFD a successor that was already passed. In the longest case the lead is IFDs
    // 0 to 36 and the loop runs over 37 to 299, and still all 300 count once.
    if (c.loopTo >= 0) b.link(c.ifds - 1, c.loopTo);
    Session s(b.build());
    EXPECT_EQ(s.infoResult, c.result);
    EXPECT_EQ(s.pages, c.pages);
    // Opens pages 0, 1, 2, 4, 8 and so on, up to 256 in the longest chain: enough to reach deep
    // into it without opening every page.
    for (uint16_t k = 0; k < s.pages; k = static_cast<uint16_t>(k == 0 ? 1 : k * 2)) {
      TfxPage* page = nullptr;
      ASSERT_EQ(s.page(k, &page), 0u) << "page " << k;
      EXPECT_NE(page, nullptr);
    }
  }
}

TEST(TfxPages, EmptyFileAndCallOrder) {
  TiffBuilder empty;
  Session none(empty.build(), false);
  // A non-null start value, so the null expected below must have been written by the call.
  TfxPage* page = reinterpret_cast<TfxPage*>(1);
  // Pages cannot be opened before TFX_GetDocInfo has walked the chain; the answer is kIoSequence
  // and the page pointer is cleared.
  EXPECT_EQ(none.page(0, &page), kIoSequence);
  EXPECT_EQ(page, nullptr);
  EXPECT_EQ(TFX_GetDocInfo(none.doc, nullptr, nullptr, &none.pages), 0u);
  EXPECT_EQ(none.pages, 0);
  // With no pages in the file, page 0 answers success with a null page, so a caller has to look at
  // the pointer or the page count and not only at the result.
  EXPECT_EQ(none.page(0, &page), 0u);
  EXPECT_EQ(page, nullptr);

  TiffBuilder b;
  for (int k = 0; k < 3; ++k) {
    addPlainPage(&b, 100 + k, 10, 1);
    if (k > 0) b.link(k - 1, k);
  }
  Session s(b.build());
  ASSERT_EQ(s.infoResult, 0u);
  TfxPage* last = nullptr;
  // Page -1 means the last page. Its width, 100 + 2 = 102, shows which IFD answered, and asking
  // for page 2 returns the very same handle.
  ASSERT_EQ(s.page(-1, &last), 0u);
  ImageDesc d;
  EXPECT_EQ(describe(last, 2, 0, &d), 0u);
  EXPECT_EQ(d.width, 102u);
  TfxPage* again = nullptr;
  EXPECT_EQ(s.page(2, &again), 0u);
  EXPECT_EQ(again, last);
  // One past the last page is kIoInternal, not kIoBadParam as for a layer or image index out of
  // range.
  EXPECT_EQ(s.page(3, &again), kIoInternal);
}

TEST(TfxPages, IfdBeyondTheFile) {
  TiffBuilder b;
  addPlainPage(&b, 10, 10, 1);
  std::vector<uint8_t> bytes = b.build();
  bytes[4] = 0xF0;  // first IFD far beyond the end
  Session s(bytes);
  // Any failure will do here and below; the test does not fix the code.
  EXPECT_NE(s.infoResult, 0u);
  bytes[4] = 4;  // inside the header
  // The other three offset bytes are cleared so that the little-endian value is exactly 4, which
  // lies inside the eight-byte header.
  bytes[5] = bytes[6] = bytes[7] = 0;
  Session inside(bytes);
  EXPECT_NE(inside.infoResult, 0u);
}

// ---- tag values ----

// The same directory in both byte orders, with values that live in the entry and beyond it.
std::vector<uint8_t> twinPage(bool big) {
  TiffBuilder b(big);
  int ifd = b.addIfd();
  b.add(ifd, kTagNewSubfileType, kLong, {16});
  b.add(ifd, kTagImageWidth, kShort, {1728});
  b.add(ifd, kTagImageLength, kLong, {2200});
  b.add(ifd, kTagBitsPerSample, kShort, {1});
  b.add(ifd, kTagCompression, kShort, {4});
  b.add(ifd, kTagPhotometric, kShort, {0});
  // Two SHORTs fill the four-byte value field of the entry exactly, so in the big-endian file they
  // must be read as two 16-bit values and not swapped as one LONG.
  b.add(ifd, kTagStripOffsets, kShort, {8, 9});
  b.add(ifd, kTagRowsPerStrip, kShort, {1100});
  // Two LONGs take eight bytes and do not fit the entry, so this one is read through an offset; it
  // pairs with the inline StripOffsets, and both counts must be 2.
  b.add(ifd, kTagStripByteCounts, kLong, {1, 1});
  // A fraction that is not in lowest terms: 408 / 2 must come out as 204.
  b.add(ifd, kTagXResolution, kRational, {408, 2});
  b.add(ifd, kTagYResolution, kRational, {391, 1});
  b.add(ifd, kTagXPosition, kRational, {1, 4});
  b.add(ifd, kTagResolutionUnit, kShort, {2});
  b.add(ifd, kTagDefaultImageColor, kShort, {1});
  b.addString(ifd, kTagSoftware, "twin writer");
  b.add(ifd, kTagDecode, kSRational, {0, 1, 100, 1});
  return b.build();
}

TEST(TfxTags, BigEndianReadsLikeItsLittleEndianTwin) {
  ImageDesc d[2];
  const char* software[2] = {};
  for (int big = 0; big < 2; ++big) {
    // The Session ends with each pass, so the comparison after the loop uses only the numbers
    // copied into d and does not follow its image pointers.
    Session s(twinPage(big));
    ASSERT_EQ(s.infoResult, 0u);
    TfxPage* page = nullptr;
    std::vector<uint32_t> counts;
    ASSERT_EQ(s.page(0, &page, &counts), 0u);
    // The page is bilevel, so its image counts in layer 2 and layer 1 stays empty.
    EXPECT_EQ(counts, (std::vector<uint32_t>{0, 1}));
    ASSERT_EQ(describe(page, 2, 0, &d[big]), 0u);
    const TfxTiffFields& f = d[big].image->fields;
    EXPECT_EQ(f.stripOffsetCount, 2u);
    EXPECT_EQ(f.stripOffsets[1], 9u);
    EXPECT_EQ(f.decode[2], 100);
    EXPECT_EQ(f.defaultImageColor[0], 1);
    uint32_t length = 0, present = 0;
    EXPECT_EQ(TFX_GetSoftware(d[big].image, &software[big], &length, &present), 0u);
    EXPECT_EQ(present, 1u);
    EXPECT_STREQ(software[big], "twin writer");
  }
  // Both descriptions are held against fixed values and not only against each other, so an error
  // common to both byte orders would show too. Compression tag 4 is reported as code 8.
  for (const ImageDesc& one : d) {
    EXPECT_EQ(one.width, 1728u);
    EXPECT_EQ(one.height, 2200u);
    EXPECT_EQ(one.xRes, 204u);
    EXPECT_EQ(one.yRes, 391u);
    EXPECT_EQ(one.x, 0u) << "the page image is the page, wherever XPosition puts it";
    EXPECT_EQ(one.rows, 1100u);
    EXPECT_EQ(one.compression, 8u);
    EXPECT_EQ(one.type, 1u);
  }
}

// Entries with a bad type, an excessive count or an impossible size are skipped or cut to the slot
// they fill; the document still opens. What ends a directory instead is listed in
// RefusedValuesEndTheDirectory.
TEST(TfxTags, HostileEntriesNeverOverrunTheirSlots) {
  TiffBuilder b;
  int ifd = addPlainPage(&b, 64, 32, 8);
  b.addRaw(ifd, kTagCompression, 0, 1, 7);   // type 0: skipped, Compression stays 1
  b.addRaw(ifd, kTagPhotometric, 99, 1, 0);  // type 99: skipped
  b.add(ifd, kTagOrientation, kShort, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});  // ten values for one slot
  // The slot holds two values; the first two, 2 and 1, are kept and the sevens must not spill into
  // the next field.
  b.add(ifd, kTagYCbCrSubSampling, kShort, {2, 1, 7, 7});                // four for two
  b.add(ifd, kTagSoftware, kShort, {65, 66, 67, 68});                    // a string typed SHORT
  b.addRaw(ifd, kTagImageDescription, kAscii, 0x7FFFFFFF,
           0x100);                                              // a string far larger than the file
  // 0x40000000 LONGs are 2^32 bytes, which becomes 0 in 32-bit arithmetic, so a size check made
  // after such a multiplication would let this through.
  b.addRaw(ifd, kTagStripRowCounts, kLong, 0x40000000, 0x200);  // an array far larger than the file
  // The count 65537 is 0x10001 and comes back below as 1, its low 16 bits.
  b.addDataRefs(ifd, kTagAnnotations, {b.addData(std::vector<uint8_t>(8, 0))}, kLong, 65537);
  b.add(ifd, kTagVersionYear, kByte, {1, 9, 9, 8, 7, 7});  // VersionYear of six bytes
  b.add(ifd, kTagSubImageIfd, kLong, {4});                 // sub-image IFD below 8: no mark
  Session s(b.build());
  ASSERT_EQ(s.infoResult, 0u);
  TfxPage* page = nullptr;
  ASSERT_EQ(s.page(0, &page), 0u);
  ImageDesc d;
  ASSERT_EQ(describe(page, 1, 0, &d), 0u);
  const TfxTiffFields& f = d.image->fields;
  EXPECT_EQ(f.compression, 1);
  EXPECT_EQ(f.photometric, 1);
  EXPECT_EQ(f.orientation, 1);
  EXPECT_EQ(f.yCbCrSubSampling[0], 2);
  EXPECT_EQ(f.yCbCrSubSampling[1], 1);
  EXPECT_EQ(f.software.text, nullptr);
  EXPECT_EQ(f.imageDescription.text, nullptr);
  EXPECT_EQ(f.stripRowCounts, nullptr);
  EXPECT_EQ(f.tag34730Count, 1);
  EXPECT_EQ(f.versionYearCount, 4u);
  EXPECT_EQ(d.image->info.subImageCount, 0u);
  // The bound on peak memory shows that the huge counts were turned down before any buffer of that
  // size was requested.
  EXPECT_LT(s.instance->debug.peak, 64u * 1024);
  const uint8_t* year = nullptr;
  uint32_t count = 0, present = 0;
  TFX_GetVersionYear(d.image, &year, &count, &present);
  EXPECT_EQ(present, 1u);
  EXPECT_EQ(count, 4u);
  // The first four of the six bytes are kept, as raw values and not as digits of text.
  EXPECT_EQ(memcmp(year, "\x01\x09\x09\x08", 4), 0);
}

struct RefusalCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture. It receives the builder
  // and the index of the IFD it should add to.
  void (*edit)(TiffBuilder*, int);
  uint32_t result;  // of the document information, which loads page 0
};

// Structural faults are kIoCorrupt, while well-formed values the reader does not handle are
// kIoNotSupported. The difference matters to the caller: the second kind leaves the document open
// and refuses only the page.
TEST(TfxTags, RefusedValuesEndTheDirectory) {
  const RefusalCase cases[] = {
      {"StripOffsets 4, StripByteCounts 5",
       [](TiffBuilder* b, int i) {
         // Four offsets against five byte counts. Offsets and counts are used as pairs, so unequal
         // lengths are refused; the tile case below is the same rule.
         b->add(i, kTagStripOffsets, kLong, {8, 8, 8, 8});
         b->add(i, kTagStripByteCounts, kLong, {1, 1, 1, 1, 1});
       },
       kIoCorrupt},
      {"TileOffsets 2, TileByteCounts 3",
       [](TiffBuilder* b, int i) {
         b->add(i, kTagTileOffsets, kLong, {8, 8});
         b->add(i, kTagTileByteCounts, kLong, {1, 1, 1});
       },
       kIoCorrupt},
      {"empty TileOffsets",
       [](TiffBuilder* b, int i) { b->addRaw(i, kTagTileOffsets, kLong, 0, 0); }, kIoCorrupt},
      {"Decode typed RATIONAL",
       [](TiffBuilder* b, int i) {
         // Decode must be signed rationals and exactly two of them. This case breaks the type and
         // the next one breaks the count.
         b->add(i, kTagDecode, kRational, {0, 1, 1, 1});
       },
       kIoCorrupt},
      {"Decode of 3 values",
       [](TiffBuilder* b, int i) {
         b->add(i, kTagDecode, kSRational, {0, 1, 1, 1, 2, 1});
       },
       kIoCorrupt},
      {"DefaultImageColor of 2",
       [](TiffBuilder* b, int i) {
         // One value and three values are accepted elsewhere in these tests; two are not.
         b->add(i, kTagDefaultImageColor, kShort, {1, 2});
       },
       kIoCorrupt},
      {"DefaultImageColor typed LONG",
       [](TiffBuilder* b, int i) { b->add(i, kTagDefaultImageColor, kLong, {1}); }, kIoCorrupt},
      {"ColorMap typed LONG",
       [](TiffBuilder* b, int i) {
         b->add(i, kTagColorMap, kLong, {1, 2, 3});
       },
       kIoCorrupt},
      {"ImageLayer (3, 0)",
       [](TiffBuilder* b, int i) {
         // The order within a layer starts at 1 in the file, so 0 is refused.
         b->add(i, kTagImageLayer, kLong, {3, 0});
       },
       kIoCorrupt},
      {"ImageLayer of 3 values",
       [](TiffBuilder* b, int i) {
         b->add(i, kTagImageLayer, kLong, {3, 1, 1});
       },
       kIoCorrupt},
      {"FillOrder 3", [](TiffBuilder* b, int i) { b->add(i, kTagFillOrder, kShort, {3}); },
       kIoNotSupported},
      {"YCbCrPositioning 2",
       [](TiffBuilder* b, int i) { b->add(i, kTagYCbCrPositioning, kShort, {2}); },
       kIoNotSupported},
      {"SamplesPerPixel 2",
       [](TiffBuilder* b, int i) { b->add(i, kTagSamplesPerPixel, kShort, {2}); }, kIoNotSupported},
      {"ImageLayer 6 with NewSubfileType 16",
       [](TiffBuilder* b, int i) {
         // On the page image itself a layer beyond 5 is fatal. The same layer on a SubIFD image
         // only drops that image, as SubIfdLayersAreCountedAndOrdered shows.
         b->add(i, kTagNewSubfileType, kLong, {16});
         b->add(i, kTagImageLayer, kLong, {6, 1});
       },
       kIoCorrupt},
      {"grey page image on layer 2",
       [](TiffBuilder* b, int i) {
         // The base image has eight bits and layer 2 is for bilevel masks. Here too the page image
         // is refused where a SubIFD image would only be dropped.
         b->add(i, kTagNewSubfileType, kLong, {16});
         b->add(i, kTagImageLayer, kLong, {2, 1});
       },
       kIoCorrupt},
      {"width 0", [](TiffBuilder* b, int i) { b->add(i, kTagImageWidth, kLong, {0}); }, kIoCorrupt},
      {"palette with a short ColorMap",
       [](TiffBuilder* b, int i) {
         // Eight bits per sample need 3 x 256 = 768 colour values, and only three are given.
         b->add(i, kTagColorMap, kShort, {0, 0, 0});
       },
       kIoCorrupt},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    TiffBuilder b;
    int ifd = b.addIfd();
    b.add(ifd, kTagImageWidth, kLong, {40});
    b.add(ifd, kTagImageLength, kLong, {20});
    b.add(ifd, kTagBitsPerSample, kShort, {8});
    // The edit comes after the base tags, so a case can restate one of them, as the width 0 case
    // does.
    c.edit(&b, ifd);
    Session s(b.build());
    // A first page refused as not supported leaves the document open; the page answers.
    EXPECT_EQ(s.infoResult, c.result == kIoNotSupported ? kIoOk : c.result);
    TfxPage* page = nullptr;
    // The refusal must repeat on a second request; a failed load may not leave behind a page that
    // a later call would hand out.
    EXPECT_EQ(s.page(0, &page), c.result) << "asked again";
  }
}

// ---- description ----

struct DescribeCase {
  const char* name;
  void (*edit)(TiffBuilder*, int);
  // Expected description, in the order in which the table lists it. compression is the reader's
  // own code and not the tag value: tag 1 gives 1, 7 gives 16 and 5 gives 32768.
  uint32_t xRes, yRes, x, y, rows, compression, type;
};

TEST(TfxDescribe, ResolutionPositionRowsCompression) {
  auto none = [](TiffBuilder*, int) {};
  const DescribeCase cases[] = {
      {"defaults", none, 300, 300, 0, 0, 20, 1, 3},
      {"centimetres 118/1",
       [](TiffBuilder* b, int i) {
         // 118 dots per centimetre x 2.54 = 299.72, which must round to 300; cutting the fraction
         // off would give 299.
         b->add(i, kTagXResolution, kRational, {118, 1});
         b->add(i, kTagYResolution, kRational, {118, 1});
         b->add(i, kTagResolutionUnit, kShort, {3});
       },
       300, 300, 0, 0, 20, 1, 3},
      {"inches 2001/10",
       [](TiffBuilder* b, int i) {
         // 200.1 rounds to 200. Only the horizontal tag is written, so the vertical resolution
         // stays at the default of 300.
         b->add(i, kTagXResolution, kRational, {2001, 10});
       },
       200, 300, 0, 0, 20, 1, 3},
      {"denominator 0 reported as 300",
       [](TiffBuilder* b, int i) {
         b->add(i, kTagXResolution, kRational, {200, 0});
       },
       300, 300, 0, 0, 20, 1, 3},
      {"a page image with XPosition stays at 0",
       [](TiffBuilder* b, int i) {
         // Half an inch would be 150 pixels at 300 dpi, but the page image is the origin against
         // which layer images are placed, so its own position is reported as 0.
         b->add(i, kTagXPosition, kRational, {1, 2});
       },
       300, 300, 0, 0, 20, 1, 3},
      {"RowsPerStrip beyond the height",
       [](TiffBuilder* b, int i) { b->add(i, kTagRowsPerStrip, kLong, {500}); }, 300, 300, 0, 0, 20,
       1, 3},
      {"RowsPerStrip 8", [](TiffBuilder* b, int i) { b->add(i, kTagRowsPerStrip, kShort, {8}); },
       300, 300, 0, 0, 8, 1, 3},
      {"tiles give TileLength",
       [](TiffBuilder* b, int i) {
         // With tiles the row count per piece is the tile length, 16, and not the image height of
         // 20 used when RowsPerStrip is missing.
         b->add(i, kTagTileLength, kLong, {16});
         b->add(i, kTagTileOffsets, kLong, {8, 8});
         b->add(i, kTagTileByteCounts, kLong, {1, 1});
       },
       300, 300, 0, 0, 16, 1, 3},
      {"JPEG", [](TiffBuilder* b, int i) { b->add(i, kTagCompression, kShort, {7}); }, 300, 300, 0,
       0, 20, 16, 3},
      {"LZW goes to a host codec",
       [](TiffBuilder* b, int i) { b->add(i, kTagCompression, kShort, {5}); }, 300, 300, 0, 0, 20,
       32768, 3},
      {"4-bit grey", [](TiffBuilder* b, int i) { b->add(i, kTagBitsPerSample, kShort, {4}); }, 300,
       300, 0, 0, 20, 1, 2},
      {"RGB",
       [](TiffBuilder* b, int i) {
         b->add(i, kTagBitsPerSample, kShort, {8, 8, 8});
         b->add(i, kTagSamplesPerPixel, kShort, {3});
         // JPEG is needed to get a plain 0 from loading the page: uncompressed RGB brings
         // kIoProfileWarning, as DispatchTurnsThemIntoSuccess shows, and the check on infoResult
         // would fail.
         b->add(i, kTagCompression, kShort, {7});
       },
       300, 300, 0, 0, 20, 16, 7},
  };
  for (const DescribeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TiffBuilder b;
    int ifd = b.addIfd();
    b.add(ifd, kTagImageWidth, kLong, {400});
    b.add(ifd, kTagImageLength, kLong, {20});
    b.add(ifd, kTagBitsPerSample, kShort, {8});
    b.add(ifd, kTagCompression, kShort, {1});
    c.edit(&b, ifd);
    Session s(b.build());
    ASSERT_EQ(s.infoResult, 0u);
    TfxPage* page = nullptr;
    std::vector<uint32_t> counts;
    ASSERT_EQ(s.page(0, &page, &counts), 0u);
    // Grey and colour page images belong to layer 1, so the list has a single entry and no place
    // for a mask layer.
    EXPECT_EQ(counts, std::vector<uint32_t>{1});
    ImageDesc d;
    describe(page, 1, 0, &d);
    EXPECT_EQ(d.xRes, c.xRes);
    EXPECT_EQ(d.yRes, c.yRes);
    EXPECT_EQ(d.x, c.x);
    EXPECT_EQ(d.y, c.y);
    EXPECT_EQ(d.rows, c.rows);
    EXPECT_EQ(d.compression, c.compression);
    EXPECT_EQ(d.type, c.type);
  }
}

TEST(TfxDescribe, BilevelCompressionCodes) {
  struct Case {
    std::vector<std::pair<uint16_t, uint32_t>> tags;
    uint32_t code;
    // The option bits kept in the fields after describing. They need not come from a T4Options
    // tag: Compression 2 alone sets them to 4.
    uint32_t t4Options;
  } const cases[] = {
      {{}, 1, 0},  // no Compression tag: uncompressed, as TIFF defaults it
      {{{kTagCompression, 1}}, 1, 0},
      {{{kTagCompression, 2}}, 2, 4},
      {{{kTagCompression, 3}}, 4, 0},
      {{{kTagCompression, 3}, {kTagT4Options, 2}}, 4, 2},
      {{{kTagCompression, 4}}, 8, 0},
      {{{kTagCompression, 12}}, 1024, 0},
      {{{kTagCompression, 12}, {kTag436, 4}}, 2048, 0},
      {{{kTagCompression, 34715}, {kTag34690, 4}}, 2048, 0},
      {{{kTagCompression, 34667}}, 64, 0},
      {{{kTagCompression, 34673}}, 128, 0},
      {{{kTagCompression, 6}}, 32768, 0},
  };
  for (const Case& c : cases) {
    // The code is no one-to-one image of the Compression tag. Tag 12 gives 1024 alone but 2048
    // together with kTag436 = 4, and tag 6 shares 32768 with the LZW case above.
    SCOPED_TRACE(c.code);
    TiffBuilder b;
    int ifd = b.addIfd();
    // BitsPerSample is left out, and its TIFF default of 1 makes the image bilevel; that is why it
    // is described from layer 2.
    b.add(ifd, kTagImageWidth, kLong, {64});
    b.add(ifd, kTagImageLength, kLong, {16});
    // Compression is written as SHORT, wide enough for 34715, and the option tags as LONG.
    for (auto [tag, value] : c.tags)
      b.add(ifd, tag, tag == kTagCompression ? kShort : kLong, {value});
    Session s(b.build());
    ASSERT_EQ(s.infoResult, 0u);
    TfxPage* page = nullptr;
    ASSERT_EQ(s.page(0, &page), 0u);
    ImageDesc d;
    EXPECT_EQ(describe(page, 2, 0, &d), 0u);
    EXPECT_EQ(d.compression, c.code);
    EXPECT_EQ(d.image->fields.t4Options, c.t4Options);
  }
}

// Some writers store 8-bit colours in the 16-bit ColorMap and others scale them to 16 bits. Values
// up to 255 are taken as they are; a map that goes beyond takes its high bytes.
TEST(TfxDescribe, PaletteTakesLowOrHighBytes) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide);
    TiffBuilder b;
    int ifd = b.addIfd();
    b.add(ifd, kTagImageWidth, kLong, {8});
    b.add(ifd, kTagImageLength, kLong, {8});
    b.add(ifd, kTagBitsPerSample, kShort, {4});
    b.add(ifd, kTagCompression, kShort, {1});
    b.add(ifd, kTagPhotometric, kShort, {3});
    // 3 x 16 values for 4-bit samples, stored as 16 reds, then 16 greens, then 16 blues. The
    // reader's palette interleaves them, which the indices 3 * i, 3 * i + 1 and 3 * i + 2 below
    // check.
    std::vector<uint32_t> map(48);
    for (uint32_t i = 0; i < 16; ++i) {
      map[i] = wide ? i * 0x1111 : i * 17;  // red
      // 0x0100 has high byte 1 and low byte 0, so taking the wrong half shows at once; 0xFF00 in
      // the blues does the same with 255 against 0.
      map[16 + i] = wide ? 0x0100 : 255 - i;
      map[32 + i] = wide ? 0xFF00 : 0;
    }
    b.add(ifd, kTagColorMap, kShort, map);
    Session s(b.build());
    ASSERT_EQ(s.infoResult, 0u);
    TfxPage* page = nullptr;
    ASSERT_EQ(s.page(0, &page), 0u);
    ImageDesc d;
    ASSERT_EQ(describe(page, 1, 0, &d), 0u);
    EXPECT_EQ(d.type, 4u);
    for (uint32_t i = 0; i < 16; ++i) {
      EXPECT_EQ(d.palette[3 * i], wide ? i * 0x11 : i * 17);
      EXPECT_EQ(d.palette[3 * i + 1], wide ? 1 : 255 - i);
      EXPECT_EQ(d.palette[3 * i + 2], wide ? 0xFF : 0);
    }
    // The first byte after the 16 colours must still be 0: nothing is written past the entries
    // that 4 bits can address.
    EXPECT_EQ(d.palette[48], 0);
  }
}

// ---- the page tree ----

// A bilevel mask page image with SubIFD layer images; each layer image is (layer, order, type,
// NewSubfileType) with ImageLayer (layer, order) when layer is not 0.
struct LayerSpec {
  // The tests fill this with positional lists, so the order of the fields matters: {3, 1, 8, 16,
  // 300, 40, 20, 10, 5} is layer 3, order 1, 8 bits, subfile type 16, 300 dpi, 40 x 20 pixels at
  // (10, 5).
  uint32_t layer, order;
  uint32_t bits = 8;
  uint32_t newSubfileType = 16;
  // Used for both directions.
  uint32_t xRes = 300;
  uint32_t width = 100, height = 50;
  uint32_t x = 0, y = 0;  // in 1/300 inch
};

// Builds a 400 x 200 mask page at 300 dpi, labelled as layer 2, order 1. Each inner vector becomes
// one chain of IFDs linked by their next offsets, and the page's SubIFDs tag names the head of
// each chain. The strip entries are placeholders, enough for describing but not for decoding.
std::vector<uint8_t> mrcPage(const std::vector<std::vector<LayerSpec>>& chains,
                             uint32_t pageRows = 200) {
  TiffBuilder b;
  int page = b.addIfd();
  b.add(page, kTagNewSubfileType, kLong, {16});
  b.add(page, kTagImageWidth, kLong, {400});
  b.add(page, kTagImageLength, kLong, {200});
  b.add(page, kTagBitsPerSample, kShort, {1});
  b.add(page, kTagCompression, kShort, {4});
  b.add(page, kTagStripOffsets, kLong, {8});
  b.add(page, kTagRowsPerStrip, kLong, {pageRows});
  b.add(page, kTagStripByteCounts, kLong, {1});
  b.add(page, kTagXResolution, kRational, {300, 1});
  b.add(page, kTagYResolution, kRational, {300, 1});
  b.add(page, kTagImageLayer, kLong, {2, 1});
  std::vector<int> heads;
  for (const auto& chain : chains) {
    // Starts a new chain: the first image is recorded as a head, and the later ones hang on their
    // predecessor.
    int prev = -1;
    for (const LayerSpec& l : chain) {
      int ifd = b.addIfd();
      if (prev < 0) {
        heads.push_back(ifd);
      } else {
        b.link(prev, ifd);
      }
      prev = ifd;
      b.add(ifd, kTagNewSubfileType, kLong, {l.newSubfileType});
      b.add(ifd, kTagImageWidth, kLong, {l.width});
      b.add(ifd, kTagImageLength, kLong, {l.height});
      b.add(ifd, kTagBitsPerSample, kShort, {l.bits});
      // Bilevel images get T.6 and the others JPEG, which is the code 16 that the layer union test
      // expects.
      b.add(ifd, kTagCompression, kShort, {l.bits == 1 ? 4u : 7u});
      b.add(ifd, kTagStripOffsets, kLong, {8});
      b.add(ifd, kTagStripByteCounts, kLong, {1});
      b.add(ifd, kTagXResolution, kRational, {l.xRes, 1});
      b.add(ifd, kTagYResolution, kRational, {l.xRes, 1});
      // The denominator is 300 whatever the layer's own resolution, so x and y are pixels of the
      // 300-dpi page even for a 150-dpi image.
      b.add(ifd, kTagXPosition, kRational, {l.x, 300});
      b.add(ifd, kTagYPosition, kRational, {l.y, 300});
      if (l.layer != 0) b.add(ifd, kTagImageLayer, kLong, {l.layer, l.order});
    }
  }
  // A page without layer images gets no SubIFDs tag at all, not an empty one.
  if (!heads.empty()) b.addIfdRefs(page, kTagSubIfds, heads);
  return b.build();
}

struct TreeCase {
  const char* name;
  // Images in one inner list share a chain; separate inner lists become separate entries of the
  // SubIFDs tag.
  std::vector<std::vector<LayerSpec>> chains;
  std::vector<uint32_t> counts;
  // (layer, index) -> expected width, to see which image answers.
  std::vector<std::array<uint32_t, 3>> lookups;
};

// The widths are chosen as name plates: each image in a case has its own, so a lookup shows which
// image took which rank. Orders 5 and 2 come back as 2 then 5, equal orders keep file order, and
// the page image stays first in layer 2, ahead of the extra masks.
TEST(TfxTree, SubIfdLayersAreCountedAndOrdered) {
  const TreeCase cases[] = {
      {"no SubIFDs", {}, {0, 1}, {{2, 0, 400}}},
      {"background and foreground in one chain",
       {{{1, 1, 8, 16, 300, 101}, {3, 1, 8, 16, 300, 103}}},
       {1, 1, 1},
       {{1, 0, 101}, {3, 0, 103}}},
      {"two foregrounds both (3, 1)",
       {{{3, 1, 8, 16, 300, 31}}, {{3, 1, 8, 16, 300, 32}}},
       {0, 1, 2},
       {{3, 0, 31}, {3, 1, 32}}},
      {"foreground orders given backwards",
       {{{3, 5, 8, 16, 300, 35}, {3, 2, 8, 16, 300, 32}}},
       {0, 1, 2},
       {{3, 0, 32}, {3, 1, 35}}},
      {"extra mask images number from 1 in the page's layer",
       {{{2, 1, 1, 16, 300, 21}, {2, 1, 1, 16, 300, 22}}},
       {0, 3},
       {{2, 0, 400}, {2, 1, 21}, {2, 2, 22}}},
      {"layer 5 grows the counts", {{{5, 1, 8, 16, 300, 51}}}, {0, 1, 0, 0, 1}, {{5, 0, 51}}},
      {"ImageLayer without NewSubfileType 16 stays in layer 1",
       {{{3, 1, 8, 0, 300, 11}}},
       {1, 1},
       {{1, 0, 11}}},
      {"a grey image on the mask layer is dropped, the chain goes on",
       {{{2, 1, 8, 16, 300, 20}, {3, 1, 8, 16, 300, 33}}},
       {0, 1, 1},
       {{3, 0, 33}}},
      {"an image of layer 6 is dropped", {{{6, 1, 8, 16, 300, 60}}}, {0, 1}, {{2, 0, 400}}},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(mrcPage(c.chains));
    ASSERT_EQ(s.infoResult, 0u);
    TfxPage* page = nullptr;
    std::vector<uint32_t> counts;
    ASSERT_EQ(s.page(0, &page, &counts), 0u);
    EXPECT_EQ(counts, c.counts);
    for (const auto& [layer, index, width] : c.lookups) {
      ImageDesc d;
      EXPECT_EQ(describe(page, layer, index, &d), 0u) << layer << "/" << index;
      EXPECT_EQ(d.width, width) << layer << "/" << index;
    }
    ImageDesc beyond;
    // An index past the images of a layer is refused, and so is layer 0, since layers count from
    // 1.
    EXPECT_EQ(describe(page, 1, 7, &beyond), kIoBadParam);
    EXPECT_EQ(describe(page, 0, 0, &beyond), kIoBadParam);
  }
}

TEST(TfxTree, SubIfdCyclesAndCrowdsAreCorrupt) {
  // A chain whose last IFD leads back to its first.
  TiffBuilder b;
  // Unlike the page chain, which simply ends where it loops, a loop among layer images makes the
  // whole page corrupt.
  int page = addPlainPage(&b, 100, 100, 1);
  int a = addPlainPage(&b, 10, 10, 8);
  int c = addPlainPage(&b, 10, 10, 8);
  for (int i : {a, c}) {
    // Both images are proper foreground images, so the loop is the only thing left to refuse.
    b.add(i, kTagNewSubfileType, kLong, {16});
    b.add(i, kTagImageLayer, kLong, {3, 1});
  }
  b.link(a, c);
  b.link(c, a);
  b.addIfdRefs(page, kTagSubIfds, {a});
  Session s(b.build());
  EXPECT_EQ(s.infoResult, kIoCorrupt);
  TfxPage* p = nullptr;
  // The document information failed while loading page 0; asking for the page directly must give
  // the same answer and not a half-built tree.
  EXPECT_EQ(s.page(0, &p), kIoCorrupt) << "asked again";

  // Many SubIFD entries naming one layer image: the page may not hold more than its limit.
  TiffBuilder many;
  int top = addPlainPage(&many, 100, 100, 1);
  int one = addPlainPage(&many, 10, 10, 8);
  many.add(one, kTagNewSubfileType, kLong, {16});
  many.add(one, kTagImageLayer, kLong, {3, 1});
  // Every entry names the same IFD and no chain loops, so detecting repeats within a chain does
  // not help here. The limit has to count images as they are added, across the entries of the tag.
  many.addIfdRefs(top, kTagSubIfds, std::vector<int>(kTfxMaxPageImages + 1, one));
  Session crowd(many.build());
  EXPECT_EQ(crowd.infoResult, kIoCorrupt);
}

TEST(TfxTree, LayerInfoIsTheUnionOfItsImages) {
  // The images cover (10, 5) to (50, 25) and (100, 50) to (130, 80). The union runs from (10, 5)
  // to (130, 80), which gives 130 - 10 = 120 columns and 80 - 5 = 75 rows, with the gap between
  // them included.
  Session s(mrcPage({{{3, 1, 8, 16, 300, 40, 20, 10, 5}, {3, 2, 8, 16, 300, 30, 30, 100, 50}}}));
  ASSERT_EQ(s.infoResult, 0u);
  TfxPage* page = nullptr;
  ASSERT_EQ(s.page(0, &page), 0u);
  uint32_t x, y, xRes, yRes, w, h, codes, type;
  TfxImage* first = nullptr;
  ASSERT_EQ(TFX_GetLayerInfo(page, 3, &x, &y, &xRes, &yRes, &w, &h, &codes, &type, nullptr, &first),
            0u);
  EXPECT_EQ(x, 10u);
  EXPECT_EQ(y, 5u);
  EXPECT_EQ(w, 120u);
  EXPECT_EQ(h, 75u);
  EXPECT_EQ(codes, 16u);
  EXPECT_EQ(type, 3u);
  ImageDesc d;
  describe(page, 3, 0, &d);
  EXPECT_EQ(first, d.image);
  // Layer 4 lies above the highest layer in use and layer 0 below the first; both are kIoBadParam
  // and not an empty union.
  EXPECT_EQ(TFX_GetLayerInfo(page, 4, &x, &y, &xRes, &yRes, &w, &h, &codes, &type, nullptr, &first),
            kIoBadParam);
  EXPECT_EQ(TFX_GetLayerInfo(page, 0, &x, &y, &xRes, &yRes, &w, &h, &codes, &type, nullptr, &first),
            kIoBadParam);
}

// Layer images against the page image (400 x 200 at 300 dpi, strips of 200 or 50 rows).
struct PlacementCase {
  const char* name;
  LayerSpec layer;
  uint32_t result;
  // The width reported after the image has been fitted to the page, which may be less than the
  // width in its tag.
  uint32_t width;
};

TEST(TfxTree, LayerPositionsInCentimetres) {
  TiffBuilder b;
  int page = addPlainPage(&b, 400, 200, 1);
  int fg = addPlainPage(&b, 50, 20, 8);
  b.add(fg, kTagNewSubfileType, kLong, {16});
  b.add(fg, kTagImageLayer, kLong, {3, 1});
  // 118.11 dots per centimetre x 2.54 = 299.999, which must round to 300.
  b.add(fg, kTagXResolution, kRational, {11811, 100});  // 300 dots per inch
  b.add(fg, kTagYResolution, kRational, {11811, 100});
  b.add(fg, kTagXPosition, kRational, {1, 1});
  b.add(fg, kTagYPosition, kRational, {1, 2});
  // Unit 3 applies to the position as well as the resolution: one centimetre is 300 / 2.54 = 118.1
  // pixels and half a centimetre is 59.06, reported as 118 and 59.
  b.add(fg, kTagResolutionUnit, kShort, {3});
  b.addIfdRefs(page, kTagSubIfds, {fg});
  Session s(b.build());
  ASSERT_EQ(s.infoResult, 0u);
  TfxPage* p = nullptr;
  ASSERT_EQ(s.page(0, &p), 0u);
  ImageDesc d;
  ASSERT_EQ(describe(p, 3, 0, &d), 0u);
  EXPECT_EQ(d.xRes, 300u);
  EXPECT_EQ(d.x, 118u) << "1 cm at 300 dots per inch";
  EXPECT_EQ(d.y, 59u);
}

TEST(TfxTree, LayerImagesMustLieWithinThePageImage) {
  // Columns beyond the page are cut: 350 + 100 = 450 against 400 leaves 50. At 150 dpi, starting
  // at 300 leaves 100 page pixels, again 50 of the layer's. Rows are not cut: 160 + 50 = 210
  // against 200 is corrupt. A layer may not be finer than the page, and 300 / 200 leaves a
  // remainder and so only a warning.
  const PlacementCase cases[] = {
      {"inside", {3, 1, 8, 16, 300, 100, 50, 10, 10}, 0, 100},
      {"600 dpi on a 300-dpi page", {3, 1, 8, 16, 600, 100, 50}, kIoCorrupt, 100},
      {"100 dpi", {3, 1, 8, 16, 100, 100, 50}, 0, 100},
      {"200 dpi leaves a remainder", {3, 1, 8, 16, 200, 100, 50}, kIoProfileWarning, 100},
      {"last column beyond: cut", {3, 1, 8, 16, 300, 100, 50, 350}, 0, 50},
      {"coarser and beyond: cut", {3, 1, 8, 16, 150, 100, 50, 300}, 0, 50},
      {"last row beyond", {3, 1, 8, 16, 300, 100, 50, 0, 160}, kIoCorrupt, 0},
  };
  // The page image is tried in one strip and in strips of 50 rows; the placement rules must give
  // the same answers for both.
  for (uint32_t pageRows : {200u, 50u}) {
    for (const PlacementCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " rows " + std::to_string(pageRows));
      Session s(mrcPage({{c.layer}}, pageRows));
      // Placement is judged when the image is described and not when the page is loaded, so even a
      // misplaced layer image lets the document and the page open.
      ASSERT_EQ(s.infoResult, 0u);
      TfxPage* page = nullptr;
      ASSERT_EQ(s.page(0, &page), 0u);
      ImageDesc d;
      EXPECT_EQ(describe(page, 3, 0, &d), c.result);
      EXPECT_EQ(d.width, c.width);
    }
  }
}

TEST(TfxTree, SubImagesAndAnnotationDirectory) {
  TiffBuilder b;
  int page = addPlainPage(&b, 64, 64, 8);
  int s1 = addPlainPage(&b, 11, 64, 1);
  int s2 = addPlainPage(&b, 12, 64, 1);
  // The tag names only the first sub-image. The second is reached through the chain, so sub-image
  // index k follows the next offsets: widths 11 and 12 below.
  b.link(s1, s2);
  b.addIfdRefs(page, kTagSubImageIfd, {s1});
  // Little-endian data read as four 16-bit values and one 32-bit value: 3, 2, 32, 7 and 0x40,
  // checked below through the page's annotation fields.
  b.addDataRefs(page, kTagAnnotations, {b.addData({3, 0, 2, 0, 32, 0, 7, 0, 0x40, 0, 0, 0})});
  Session s(b.build());
  ASSERT_EQ(s.infoResult, 0u);
  TfxPage* p = nullptr;
  uint32_t* counts = nullptr;
  uint32_t n = 0;
  uint16_t annotations = 0;
  ASSERT_EQ(TFX_GetPageInfo(s.doc, 0, &counts, &n, &annotations, &p), 0u);
  EXPECT_EQ(annotations, 3);
  EXPECT_EQ(p->annotations.perBlock, 2);
  EXPECT_EQ(p->annotations.recordSize, 32);
  EXPECT_EQ(p->annotations.spare, 7);
  EXPECT_EQ(p->annotations.firstBlock, 0x40u);
  uint32_t value = 0, present = 0;
  // Only the annotation entry was added to the page, and it is what makes this getter report a
  // value.
  EXPECT_EQ(TFX_GetTag34730(p, &value, &present), 0u);
  EXPECT_EQ(present, 1u);
  ImageDesc d;
  ASSERT_EQ(describe(p, 1, 0, &d), 0u);
  for (uint32_t k = 0; k < 2; ++k) {
    int32_t v[8] = {};
    TfxImage* sub = nullptr;
    ASSERT_EQ(TFX_GetSubImageInfo(d.image, k, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                                  &v[7], &sub),
              0u);
    // Element 4 of the eight outputs is the width, which tells the two sub-images apart.
    EXPECT_EQ(v[4], int32_t(11 + k));
    EXPECT_EQ(sub->info.kind, kTfxKindSubImage);
  }
  int32_t v[8];
  TfxImage* none = nullptr;
  // The chain has two images, so index 2 is one too far.
  EXPECT_EQ(TFX_GetSubImageInfo(d.image, 2, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                                &none),
            kIoBadParam);
  std::vector<uint32_t> again;
  ASSERT_EQ(s.page(0, &p, &again), 0u);
  EXPECT_EQ(again, std::vector<uint32_t>{1}) << "sub-images are not layer images";
}

TEST(TfxTree, SubImageChainThatComesBack) {
  TiffBuilder b;
  int page = addPlainPage(&b, 64, 64, 8);
  int s1 = addPlainPage(&b, 11, 64, 1);
  int s2 = addPlainPage(&b, 12, 64, 1);
  b.link(s1, s2);
  b.link(s2, s1);
  b.addIfdRefs(page, kTagSubImageIfd, {s1});
  Session s(b.build());
  // The page loads without complaint: the sub-image chain is walked only when a sub-image is asked
  // for. In a SubIFD chain of layer images the same loop already fails the loading.
  ASSERT_EQ(s.infoResult, 0u);
  TfxPage* p = nullptr;
  ASSERT_EQ(s.page(0, &p), 0u);
  ImageDesc d;
  ASSERT_EQ(describe(p, 1, 0, &d), 0u);
  int32_t v[8];
  TfxImage* sub = nullptr;
  // Even index 0 is refused, although its IFD comes before the point where the chain turns back:
  // the chain is checked as a whole before any sub-image is handed out.
  EXPECT_EQ(
      TFX_GetSubImageInfo(d.image, 0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &sub),
      kIoCorrupt);
}

// The reader's warnings come with a whole description; the dispatch layer hands it out as a
// success.
TEST(TfxWarnings, DispatchTurnsThemIntoSuccess) {
  struct Case {
    const char* name;
    uint32_t bits, samples, compression;
    // What the TFX functions return. The IO functions must answer 0 for the same bytes in every
    // case, including kIoWrongKind for four samples.
    uint32_t result;
  } const cases[] = {
      {"uncompressed RGB", 8, 3, 1, kIoProfileWarning},
      {"T.4 on a grey image", 8, 1, 3, kIoProfileWarning},
      {"four samples", 8, 4, 1, kIoWrongKind},
      {"JPEG RGB", 8, 3, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiffBuilder b;
    // The last argument is the photometric value: 1 for a single sample and 2 for three or four.
    addPlainPage(&b, 32, 16, c.bits, c.samples, c.compression, c.samples == 1 ? 1 : 2);
    std::vector<uint8_t> bytes = b.build();
    Session s(bytes);
    EXPECT_EQ(s.infoResult, c.result) << "the warning of loading page 0";
    TfxPage* page = nullptr;
    // The warning belongs to the loading, which has already happened, so this call returns 0.
    // Describing the image below brings the result again.
    ASSERT_EQ(s.page(0, &page), 0u) << "page 0 is loaded already";
    ImageDesc d;
    EXPECT_EQ(describe(page, 1, 0, &d), c.result);
    EXPECT_EQ(d.width, 32u) << "described all the same";

    IoInstance* instance = nullptr;
    // From here on the same bytes go through the dispatch layer in the order it needs: file type,
    // open, document information, page, image. The aux value found with the file type is handed on
    // to the open call.
    ASSERT_EQ(IO_InitInstance(nullptr, &instance), 0u);
    MemStream m;
    m.bytes = bytes;
    int32_t type = 0;
    uint8_t kind = 0, version = 0;
    uint32_t aux = 0;
    ASSERT_EQ(IO_GetFileType(instance, &m, MemStream::Read, MemStream::Seek, MemStream::Tell, &type,
                             &kind, &version, &aux),
              0u);
    IoDoc* doc = nullptr;
    ASSERT_EQ(IO_OpenDocumentRead(instance, &m, aux, MemStream::Read, MemStream::Write,
                                  MemStream::Seek, MemStream::Tell, MemStream::Op4, &doc),
              0u);
    uint16_t pages = 0;
    ASSERT_EQ(IO_GetDocInfo(doc, &kind, &version, &pages), 0u);
    uint32_t* counts = nullptr;
    uint32_t n = 0;
    uint16_t annotations = 0;
    IoPage* p = nullptr;
    ASSERT_EQ(IO_GetPageInfo(doc, 0, &counts, &n, &annotations, &p), 0u);
    uint32_t x, y, xRes, yRes, w, h, rows, code, itype, masks;
    uint8_t palette[768];
    IoImage* image = nullptr;
    // The call for which the reader gave c.result above; here the caller sees 0 and the full
    // description.
    EXPECT_EQ(IO_GetImageInfo(p, 1, 0, &x, &y, &xRes, &yRes, &w, &h, &rows, &code, &itype, palette,
                              &masks, &image),
              0u);
    EXPECT_EQ(w, 32u);
    // The document is closed before its instance; an instance with memory still in use refuses to
    // end, as MemoryIsReturnedAndCounted shows for the reader's own.
    EXPECT_EQ(IO_CloseDocument(doc), 0u);
    EXPECT_EQ(IO_EndInstance(instance), 0u);
  }
}

TEST(TfxTree, GlobalParameters) {
  struct Case {
    const char* name;
    bool loop;
    uint32_t result;
  } const cases[] = {{"one global IFD", false, 0},
                     {"a global IFD naming itself", true, kIoCorrupt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiffBuilder b;
    // The page itself carries no resolution, so the 200 x 100 expected below can only come from
    // the global IFD and not from the default of 300.
    int page = b.addIfd();
    b.add(page, kTagImageWidth, kLong, {1728});
    b.add(page, kTagImageLength, kLong, {100});
    int global = b.addIfd();
    b.add(global, kTagXResolution, kRational, {200, 1});
    b.add(global, kTagYResolution, kRational, {100, 1});
    b.add(global, kTagFaxProfile, kLong, {2});
    b.addIfdRefs(global, kTagGlobalParametersIfd, {global});  // nested: ignored
    b.add(page, kTagDefaultPage, kLong, {1});
    b.addIfdRefs(page, kTagGlobalParametersIfd, {global}, kIfdType);
    // Sets the next offset of the global IFD to itself. This is separate from the nested tag
    // above, which is present in both cases and does no harm.
    if (c.loop) b.link(global, global);
    Session s(b.build());
    EXPECT_EQ(s.infoResult, c.result);
    if (c.result != 0) continue;
    TfxPage* p = nullptr;
    ASSERT_EQ(s.page(0, &p), 0u);
    ImageDesc d;
    ASSERT_EQ(describe(p, 2, 0, &d), 0u);
    EXPECT_EQ(d.xRes, 200u);
    EXPECT_EQ(d.yRes, 100u);
    // The page and the global IFD have four entries each. The count stays at 4, so global entries
    // are not added to it although their values take effect.
    EXPECT_EQ(d.image->fields.entryCount, 4);
  }
}

TEST(TfxInstance, MemoryIsReturnedAndCounted) {
  TfxInstance* instance = nullptr;
  ASSERT_EQ(TFX_InitInstance(nullptr, &instance), 0u);
  EXPECT_EQ(instance->id, kTfxInstanceId);
  void* block = TfxDebugAlloc(5, 0, instance->counters);
  // A request for 5 bytes is counted as 8: sizes are rounded up, and the guard starts at the
  // rounded end, which is why byte 8 is the one damaged below.
  EXPECT_EQ(instance->debug.current, 8u);
  EXPECT_EQ(TfxDebugBlockSize(block, instance->counters), 8u);
  static_cast<uint8_t*>(block)[8] ^= 1;  // the trailing guard
  testing::internal::CaptureStderr();
  TfxDebugFree(block, 0, instance->counters);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Memory key corrupted, memory after buffer invalid\n");
  // A block with a broken guard is reported but not released, so the count stays. That also keeps
  // the pointer valid for the repair that follows.
  EXPECT_EQ(instance->debug.current, 8u);
  // The same XOR a second time restores the guard byte, and now the free goes through.
  static_cast<uint8_t*>(block)[8] ^= 1;
  TfxDebugFree(block, 0, instance->counters);
  EXPECT_EQ(instance->debug.current, 0u);

  MemStream s;
  s.bytes = twinPage(false);
  TfxDoc* doc = nullptr;
  ASSERT_EQ(TFX_OpenDocumentRead(instance, &s, 0, MemStream::Read, MemStream::Write,
                                 MemStream::Seek, MemStream::Tell, MemStream::Op4, &doc),
            0u);
  ASSERT_EQ(TFX_GetDocInfo(doc, nullptr, nullptr, nullptr), 0u);
  // A zeroed document is kIoBadParam, like a null one, while a real document whose tag names
  // another kind is kIoWrongKind.
  TfxDoc foreign{};
  EXPECT_EQ(TFX_GetDocInfo(&foreign, nullptr, nullptr, nullptr), kIoBadParam);
  EXPECT_EQ(TFX_GetDocInfo(nullptr, nullptr, nullptr, nullptr), kIoBadParam);
  uint32_t tag = doc->tag;
  doc->tag = 0x494f00;
  EXPECT_EQ(TFX_GetDocInfo(doc, nullptr, nullptr, nullptr), kIoWrongKind);
  // The true tag has to come back before closing, which needs a document it recognises.
  doc->tag = tag;
  EXPECT_EQ(TFX_CloseDocument(doc), 0u);
  uint32_t withState = instance->debug.current;  // the library state made by the first close
  // A second round of opening and closing, because the first close leaves the library state
  // allocated. Only from this baseline can the count be expected to return to the same value.
  ASSERT_EQ(TFX_OpenDocumentRead(instance, &s, 0, MemStream::Read, MemStream::Write,
                                 MemStream::Seek, MemStream::Tell, MemStream::Op4, &doc),
            0u);
  ASSERT_EQ(TFX_GetDocInfo(doc, nullptr, nullptr, nullptr), 0u);
  EXPECT_GT(instance->debug.current, withState);
  EXPECT_EQ(TFX_CloseDocument(doc), 0u);
  EXPECT_EQ(instance->debug.current, withState) << "a closed document returns all it took";
  void* kept = TfxDebugAlloc(16, 0, instance->counters);
  EXPECT_EQ(TFX_EndInstance(instance), kIoSequence) << "memory still in use";
  // The allocator's pointer lies 8 bytes into the underlying block, behind the leading guard, so
  // free needs the start of the block. The instance has refused to end, and this releases the
  // memory directly, without its bookkeeping.
  free(static_cast<uint8_t*>(kept) - 8);
}

}  // namespace
