// Hostile documents: every fault docwriter can make, every truncation and every damaged byte of
// the samples is answered with a code; nothing leaks (the instance ends with 0) and, under the
// sanitizer build, nothing is read or written out of bounds.

#include <gtest/gtest.h>

#include "tests/support/docwalk.h"
#include "tools/docwriter/docwriter.h"
#include "tools/docwriter/seeds.h"

using docwriter::Document;
using docwriter::Fault;
using docwriter::Kind;

namespace {

// Each fault must surface as the first error of a full walk, and the instance must still end with
// 0 afterwards.
TEST(VudMalformed, EachFaultAnswersItsCode) {
  struct Case {
    Kind kind;
    Fault fault;
    uint32_t code;
  } cases[] = {
      {Kind::kVuda2, Fault::kLayerChainCycle, kIoCorrupt},
      {Kind::kVuda2, Fault::kMaskChainCycle, kIoCorrupt},
      {Kind::kVuda3, Fault::kMaskChainCycle, kIoCorrupt},
      {Kind::kVuda3, Fault::kLayerCountLie, kIoCorrupt},
      {Kind::kVuda3, Fault::kStripPastEnd, kIoShortRead},
      {Kind::kVuda2, Fault::kPageIfdBeyondEnd, kIoShortRead},
  };
  for (const Case& c : cases) {
    Document doc = docwriter::sampleDocument(c.kind, false);
    // Leaves the first layer image with exactly two masks before the fault is applied. With none,
    // the page image serves as the first mask; the resize then adds a copy or cuts a longer list
    // down to two.
    if (c.fault == Fault::kMaskChainCycle) {
      doc.pages[0].layers[0].masks.push_back(doc.pages[0].layers[0].masks.empty()
                                                 ? doc.pages[0].image
                                                 : doc.pages[0].layers[0].masks[0]);
      doc.pages[0].layers[0].masks.resize(2, doc.pages[0].layers[0].masks[0]);
    }
    docwriter::Written w = docwriter::write(doc);
    ASSERT_TRUE(docwriter::applyFault(w, c.fault)) << static_cast<int>(c.fault);
    WalkResult r = walkDocument(w.bytes);
    EXPECT_EQ(r.firstError, c.code) << static_cast<int>(c.fault) << " at " << r.where;
    EXPECT_EQ(r.endResult, 0u) << static_cast<int>(c.fault);
  }
}

TEST(VudMalformed, PageTableOfOnePagePerBlock) {
  // 2,000 pages, one page-table block each: every page opens, and the blocks are found from the
  // one found before.  A block numbered like the one before it is corrupt.
  Document doc = docwriter::sampleDocument(Kind::kVuda3, false);
  doc.pages.resize(2000, doc.pages[0]);
  doc.pagesPerBlock = 1;
  docwriter::Written w = docwriter::write(doc);
  ASSERT_EQ(w.at.pageTableBlocks.size(), 2000u);
  WalkResult whole = walkDocument(w.bytes);
  EXPECT_EQ(whole.firstError, 0u) << whole.where;
  EXPECT_EQ(whole.endResult, 0u);

  // With one page per block, block 701 holds page 700.
  docwriter::patch16(w, w.at.pageTableBlocks[700], 700);  // block 701 numbered 700
  OpenedDoc d(w.bytes);
  ASSERT_EQ(d.infoResult(), 0u);
  // Page 699 is the last one reached without passing the damaged block. The information and these
  // pages still load because the damage is noticed only when the chain is followed that far; pages
  // 700 and 1999 both need it and fail.
  for (int32_t k : {0, 699}) {
    IoPage* page = nullptr;
    EXPECT_EQ(IO_GetPageInfo(d.doc(), k, nullptr, nullptr, nullptr, &page), 0u) << k;
  }
  IoPage* page = nullptr;
  EXPECT_EQ(IO_GetPageInfo(d.doc(), 700, nullptr, nullptr, nullptr, &page), kIoCorrupt);
  EXPECT_EQ(IO_GetPageInfo(d.doc(), 1999, nullptr, nullptr, nullptr, &page), kIoCorrupt);
  EXPECT_EQ(d.finish(), 0u);
}

// Only the clean end is required here, since a seed may or may not report an error on the way.
TEST(VudMalformed, EverySeedWalksToAnEnd) {
  for (auto& [name, bytes] : docwriter::seedDocuments()) {
    WalkResult r = walkDocument(bytes);
    EXPECT_EQ(r.endResult, 0u) << name;
  }
}

// Tries every third length, starting with an empty file. An error is demanded only for cuts within
// the first nine tenths: of 1000 bytes, 897 must fail, while 900 may still walk through.
TEST(VudMalformed, EveryTruncation) {
  for (Kind kind : {Kind::kVuda2, Kind::kVuda3}) {
    std::vector<uint8_t> whole = docwriter::write(docwriter::sampleDocument(kind, true)).bytes;
    for (size_t n = 0; n < whole.size(); n += 3) {
      std::vector<uint8_t> part(whole.begin(), whole.begin() + n);
      WalkResult r = walkDocument(part);
      EXPECT_EQ(r.endResult, 0u) << n;
      if (n < whole.size() * 9 / 10) {
        EXPECT_NE(r.firstError, 0u) << n;
      }
    }
  }
}

// Each byte is damaged twice, once with all bits inverted and once with only the top bit flipped:
// 0x01 becomes 0xFE, then 0x81. No error is demanded, because a changed byte can still leave a
// readable document. The sample is walked twice per byte, so a larger one slows this test sharply.
TEST(VudMalformed, EveryDamagedByte) {
  for (Kind kind : {Kind::kVuda2, Kind::kVuda3}) {
    Document doc = docwriter::sampleDocument(kind, false);
    doc.objects = {{0, 4, 0, 0, 0, 1, 2, 3, 4}};
    std::vector<uint8_t> whole = docwriter::write(doc).bytes;
    for (size_t at = 0; at < whole.size(); ++at) {
      for (uint8_t flip : {uint8_t{0xFF}, uint8_t{0x80}}) {
        // A fresh copy each time keeps the damage to one byte per walk.
        std::vector<uint8_t> bad = whole;
        bad[at] ^= flip;
        WalkResult r = walkDocument(bad);
        EXPECT_EQ(r.endResult, 0u) << at;
      }
    }
  }
}

}  // namespace
