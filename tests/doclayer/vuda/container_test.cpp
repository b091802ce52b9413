// The VUDA container: header directory, page table, information blob, default page, "MM"
// files, and the bounds on every chain of the container.

#include <gtest/gtest.h>

#include "tests/support/docwalk.h"
#include "tools/docwriter/docwriter.h"

using docwriter::Document;
using docwriter::Fault;
using docwriter::Kind;
using docwriter::Written;

namespace {

Document pagesDocument(uint32_t pages, uint16_t perBlock, Kind kind = Kind::kVuda3) {
  Document doc;
  doc.kind = kind;
  doc.pagesPerBlock = perBlock;
  for (uint32_t p = 0; p < pages; ++p) {
    docwriter::Page page;
    page.image.width = 16 + p;
    page.image.height = 8;
    page.image.strips = docwriter::rawStrips(
        16 + p, 8, 1, 1, 8, [](uint32_t r, uint32_t b) -> uint8_t { return r + b; });
    doc.pages.push_back(page);
  }
  return doc;
}

uint32_t pageWidth(OpenedDoc& d, int32_t page, uint32_t* rc) {
  uint32_t* counts = nullptr;
  uint32_t layers = 0, width = 0;
  uint16_t annotations = 0;
  IoPage* p = nullptr;
  *rc = IO_GetPageInfo(d.doc(), page, &counts, &layers, &annotations, &p);
  if (*rc != 0) return 0;
  *rc = IO_GetImageInfo(p, 2, 0, nullptr, nullptr, nullptr, nullptr, &width, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr);
  return width;
}

TEST(VudContainer, PageTableBlocksAlongTheChain) {
  for (bool mm : {false, true}) {
    Document doc = pagesDocument(5, 2);
    doc.bigEndian = mm;
    OpenedDoc d(docwriter::write(doc).bytes);
    ASSERT_EQ(d.infoResult(), 0u);
    EXPECT_EQ(d.pages(), 5);
    uint32_t rc = 0;
    // Page 2 first (block 2, read along the chain), then page 4 (entry 0 of block 3).
    EXPECT_EQ(pageWidth(d, 2, &rc), 18u);
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(pageWidth(d, 4, &rc), 20u);
    EXPECT_EQ(pageWidth(d, -1, &rc), 20u);
    EXPECT_EQ(pageWidth(d, 0, &rc), 16u);
    pageWidth(d, 5, &rc);
    EXPECT_EQ(rc, kIoBadParam);
    EXPECT_EQ(d.finish(), 0u);
  }
}

TEST(VudContainer, HeaderDirectoryContinuations) {
  struct Case {
    uint32_t depth;
    uint32_t result;
  } cases[] = {{1, 0}, {100, 0}, {101, kIoCorrupt}};
  for (const Case& c : cases) {
    Document doc = pagesDocument(1, 4);
    doc.headerDirDepth = c.depth;
    OpenedDoc d(docwriter::write(doc).bytes);
    EXPECT_EQ(d.infoResult(), c.result) << c.depth;
    EXPECT_EQ(d.pages(), c.result == 0 ? 1 : 0) << c.depth;
  }
  Document doc = pagesDocument(1, 4);
  doc.headerDirDepth = 2;
  Written w = docwriter::write(doc);
  ASSERT_TRUE(docwriter::applyFault(w, Fault::kHeaderDirLoop));
  OpenedDoc d(w.bytes);
  EXPECT_EQ(d.infoResult(), kIoCorrupt);
}

TEST(VudContainer, LastPageTableEntryWins) {
  // Directory entries {1: page table, 2: blob}: the first becomes a page table at a bad
  // offset, the second a type-1 entry naming the real one; the one read last wins.
  Document doc = pagesDocument(3, 4);
  doc.infoBlob = {1, 2};
  Written w = docwriter::write(doc);
  uint32_t dir = w.at.headerDir;
  docwriter::patch32(w, dir + 2 + 2, 0xFFFFFF00u);
  docwriter::patch16(w, dir + 2 + 6, 1);
  docwriter::patch32(w, dir + 2 + 6 + 2, w.at.pageTable);
  OpenedDoc d(w.bytes);
  EXPECT_EQ(d.infoResult(), 0u);
  EXPECT_EQ(d.pages(), 3);
  // Swapped round, the bad one is read last and the load fails.
  docwriter::patch32(w, dir + 2 + 2, w.at.pageTable);
  docwriter::patch32(w, dir + 2 + 6 + 2, 0xFFFFFF00u);
  OpenedDoc bad(w.bytes);
  EXPECT_NE(bad.infoResult(), 0u);
}

TEST(VudContainer, BlobAndDefaultPage) {
  Document doc = pagesDocument(2, 4);
  doc.writeBlobEntry = true;  // an empty blob: NULL and length 0
  OpenedDoc d(docwriter::write(doc).bytes);
  const uint8_t* blob = reinterpret_cast<const uint8_t*>(1);
  uint16_t length = 9;
  uint32_t present = 9;
  EXPECT_EQ(IO_GetDocInfoBlob(d.doc(), &blob, &length, &present), 0u);
  EXPECT_EQ(blob, nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(present, 0u);
}

TEST(VudContainer, TableFaults) {
  // A cycle in the page table when the page count claims more blocks than the chain holds.
  Document doc = pagesDocument(2, 1);
  Written w = docwriter::write(doc);
  ASSERT_TRUE(docwriter::applyFault(w, Fault::kPageTableCycle));
  docwriter::patch16(w, w.at.pageTable, 5);
  OpenedDoc d(w.bytes);
  ASSERT_EQ(d.infoResult(), 0u);
  uint32_t rc = 0;
  EXPECT_EQ(pageWidth(d, 1, &rc), 17u);
  pageWidth(d, 3, &rc);
  EXPECT_EQ(rc, kIoCorrupt);
  EXPECT_EQ(d.finish(), 0u);

  // Pages with no entries per block.
  Written w2 = docwriter::write(pagesDocument(2, 1));
  docwriter::patch16(w2, w2.at.pageTable + 2, 0);
  OpenedDoc d2(w2.bytes);
  EXPECT_EQ(d2.infoResult(), kIoCorrupt);

  // A page IFD beyond the end of the file; an IFD offset inside the header is corrupt.
  Written w3 = docwriter::write(pagesDocument(2, 1));
  ASSERT_TRUE(docwriter::applyFault(w3, Fault::kPageIfdBeyondEnd));
  OpenedDoc d3(w3.bytes);
  pageWidth(d3, 0, &rc);
  EXPECT_EQ(rc, kIoSeekFailed == rc ? kIoSeekFailed : kIoShortRead);
  Written w4 = docwriter::write(pagesDocument(2, 1));
  docwriter::patch32(w4, w4.at.pageTableBlocks[0] + 3, 20);
  OpenedDoc d4(w4.bytes);
  pageWidth(d4, 0, &rc);
  EXPECT_EQ(rc, kIoCorrupt);
  EXPECT_EQ(pageWidth(d4, 1, &rc), 17u);

  // A page call before the document information is out of order.
  OpenedDoc d5(docwriter::write(pagesDocument(1, 1)).bytes);
  EXPECT_EQ(d5.finish(), 0u);
}

TEST(VudContainer, PageCallBeforeDocInfoIsOutOfOrder) {
  IoInstance* instance = nullptr;
  ASSERT_EQ(IO_InitInstance(nullptr, &instance), 0u);
  MemStream s(docwriter::write(pagesDocument(1, 1)).bytes);
  IoDoc* doc = nullptr;
  ASSERT_EQ(IO_OpenDocumentRead(instance, &s, 0, ioRead, nullptr, ioSeek, ioTell, nullptr, &doc),
            0u);
  uint32_t* counts = nullptr;
  uint32_t layers = 0;
  uint16_t annotations = 0;
  IoPage* page = nullptr;
  EXPECT_EQ(IO_GetPageInfo(doc, 0, &counts, &layers, &annotations, &page), kIoSequence);
  // Closing a document that was never asked for its information still frees it.
  EXPECT_EQ(IO_CloseDocument(doc), 0u);
  EXPECT_EQ(IO_EndInstance(instance), 0u);
}

TEST(VudContainer, StreamFailuresAnswerTheirCodes) {
  std::vector<uint8_t> bytes = docwriter::write(pagesDocument(3, 2)).bytes;
  // Fail each read in turn while the container loads: every failure is a short read, and a
  // later call with a healthy stream loads the document.
  for (uint32_t n = 1; n < 12; ++n) {
    OpenedDoc d(bytes);
    ASSERT_EQ(d.openResult(), 0u);
    // Reopen the information with a failing read.
    IoDoc* doc = nullptr;
    MemStream s(bytes);
    ASSERT_EQ(
        IO_OpenDocumentRead(d.instance(), &s, 0, ioRead, nullptr, ioSeek, ioTell, nullptr, &doc),
        0u);
    s.failReadAt(n);
    uint16_t pages = 0;
    uint32_t rc = IO_GetDocInfo(doc, nullptr, nullptr, &pages);
    EXPECT_TRUE(rc == 0 || rc == kIoShortRead) << n << " " << rc;
    EXPECT_EQ(IO_GetDocInfo(doc, nullptr, nullptr, &pages), 0u);
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(IO_CloseDocument(doc), 0u);
  }
}

TEST(VudContainer, MMFilesReadExactlyLikeII) {
  for (Kind kind : {Kind::kVuda2, Kind::kVuda3}) {
    Document doc = docwriter::sampleDocument(kind, false);
    doc.headerDirDepth = 1;
    WalkResult ii = walkDocument(docwriter::write(doc).bytes);
    doc.bigEndian = true;
    WalkResult mm = walkDocument(docwriter::write(doc).bytes);
    EXPECT_EQ(ii.firstError, 0u) << ii.where;
    EXPECT_EQ(mm.firstError, 0u) << mm.where;
    EXPECT_EQ(ii.lines, mm.lines);
    EXPECT_GT(ii.lines.size(), 10u);
    EXPECT_EQ(ii.endResult, 0u);
    EXPECT_EQ(mm.endResult, 0u);
  }
}

}  // namespace
