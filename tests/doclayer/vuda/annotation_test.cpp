// VUDA annotations in both forms: kind-2 records named one by one from the page image, and the
// kind-3 directory with its chain of blocks of 28- or 32-byte records.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/docwalk.h"
#include "tools/docwriter/docwriter.h"

using docwriter::Annotation;
using docwriter::Document;
using docwriter::Kind;

namespace {

Document annotated(Kind kind, uint32_t count, uint16_t recordSize = 28, uint16_t perBlock = 2,
                   bool mm = false) {
  Document doc;
  doc.kind = kind;
  doc.bigEndian = mm;
  docwriter::Page p;
  p.image.width = 16;
  p.image.height = 8;
  p.image.strips =
      docwriter::rawStrips(16, 8, 1, 1, 8, [](uint32_t, uint32_t) -> uint8_t { return 0; });
  for (uint32_t i = 0; i < count; ++i) {
    Annotation a;
    a.type = static_cast<uint16_t>(100 + i);
    for (uint32_t v = 0; v < 5; ++v) a.values[v] = i * 10 + v + 1;
    a.data.assign(i + 1, static_cast<uint8_t>('a' + i));
    p.annotations.push_back(a);
  }
  p.annotationRecordSize = recordSize;
  p.annotationsPerBlock = perBlock;
  doc.pages.push_back(p);
  return doc;
}

struct Annot {
  uint32_t rc = 0;
  uint16_t type = 0;
  uint32_t v[5] = {};
  uint32_t length = 0;
  std::string data;
};

struct PageOf {
  explicit PageOf(const Document& doc) : d(docwriter::write(doc).bytes) {
    uint32_t* counts = nullptr;
    uint32_t layers = 0;
    rc = IO_GetPageInfo(d.doc(), 0, &counts, &layers, &count, &page);
  }
  Annot get(uint32_t i) {
    Annot a;
    a.rc = IO_GetAnnotationInfo(page, i, &a.type, &a.v[0], &a.v[1], &a.v[2], &a.v[3], &a.v[4],
                                &a.length);
    if (a.rc != 0) return a;
    std::string buf(a.length, '\0');
    a.rc = IO_GetAnnotationData(page, i, a.length, reinterpret_cast<uint8_t*>(buf.data()));
    a.data = buf;
    return a;
  }
  OpenedDoc d;
  uint32_t rc = 0;
  uint16_t count = 0;
  IoPage* page = nullptr;
};

TEST(VudAnnotations, BothFormsInAnyOrder) {
  struct Case {
    Kind kind;
    uint16_t recordSize;
    bool value5;
  } cases[] = {{Kind::kVuda2, 28, false}, {Kind::kVuda3, 28, false}, {Kind::kVuda3, 32, true}};
  for (const Case& c : cases) {
    for (bool mm : {false, true}) {
      PageOf p(annotated(c.kind, 5, c.recordSize, 2, mm));
      ASSERT_EQ(p.rc, 0u);
      ASSERT_EQ(p.count, 5);
      for (uint32_t i : {4u, 0u, 2u, 1u, 3u, 4u}) {
        Annot a = p.get(i);
        ASSERT_EQ(a.rc, 0u) << i;
        EXPECT_EQ(a.type, 100 + i);
        for (uint32_t v = 0; v < 4; ++v) EXPECT_EQ(a.v[v], i * 10 + v + 1);
        EXPECT_EQ(a.v[4], c.value5 ? i * 10 + 5 : 0u);
        EXPECT_EQ(a.length, i + 1);
        EXPECT_EQ(a.data, std::string(i + 1, static_cast<char>('a' + i)));
      }
      EXPECT_EQ(p.get(5).rc, kIoBadParam);
      uint8_t buffer[8];
      EXPECT_EQ(IO_GetAnnotationData(p.page, 2, 2, buffer), kIoBadParam);  // one byte short
      EXPECT_EQ(IO_GetAnnotationData(p.page, 0x10000, 1, buffer), kIoBadParam);
    }
  }
}

TEST(VudAnnotations, EmptyDataAndPagesWithout) {
  Document doc = annotated(Kind::kVuda2, 2);
  doc.pages[0].annotations[1].data.clear();
  PageOf p(doc);
  ASSERT_EQ(p.rc, 0u);
  Annot a = p.get(1);
  EXPECT_EQ(a.rc, 0u);
  EXPECT_EQ(a.length, 0u);
  EXPECT_EQ(a.type, 101);
  PageOf none(annotated(Kind::kVuda3, 0));
  EXPECT_EQ(none.count, 0);
  EXPECT_EQ(none.get(0).rc, kIoBadParam);
}

TEST(VudAnnotations, DamagedDirectoriesAnswerCodes) {
  // A block chain that turns back on itself when the count asks for more blocks.
  Document doc = annotated(Kind::kVuda3, 4, 28, 1);
  docwriter::Written w = docwriter::write(doc);
  ASSERT_TRUE(docwriter::applyFault(w, docwriter::Fault::kAnnotationBlockCycle));
  docwriter::patch16(w, w.at.pages[0].annotationDir, 6);
  {
    OpenedDoc d(w.bytes);
    uint32_t* counts = nullptr;
    uint32_t layers = 0;
    uint16_t count = 0;
    IoPage* page = nullptr;
    ASSERT_EQ(IO_GetPageInfo(d.doc(), 0, &counts, &layers, &count, &page), 0u);
    uint16_t type;
    uint32_t v[6];
    EXPECT_EQ(IO_GetAnnotationInfo(page, 3, &type, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 0u);
    EXPECT_EQ(IO_GetAnnotationInfo(page, 5, &type, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]),
              kIoCorrupt);
  }
  // Records per block of 0 with annotations to find.
  docwriter::Written w2 = docwriter::write(annotated(Kind::kVuda3, 2));
  docwriter::patch16(w2, w2.at.pages[0].annotationDir + 2, 0);
  PageOf p2(annotated(Kind::kVuda3, 0));
  OpenedDoc d2(w2.bytes);
  uint32_t* counts = nullptr;
  uint32_t layers = 0;
  uint16_t count = 0;
  IoPage* page = nullptr;
  EXPECT_EQ(IO_GetPageInfo(d2.doc(), 0, &counts, &layers, &count, &page), kIoCorrupt);
  // A record whose index is not its position.
  docwriter::Written w3 = docwriter::write(annotated(Kind::kVuda3, 2));
  docwriter::patch16(w3, w3.at.pages[0].annotationBlocks[0] + 2 + 28, 7);
  OpenedDoc d3(w3.bytes);
  ASSERT_EQ(IO_GetPageInfo(d3.doc(), 0, &counts, &layers, &count, &page), 0u);
  uint16_t type;
  uint32_t v[6];
  EXPECT_EQ(IO_GetAnnotationInfo(page, 0, &type, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]),
            kIoCorrupt);
  // Data that would run past the end of the file.
  docwriter::Written w5 = docwriter::write(annotated(Kind::kVuda3, 2));
  docwriter::patch32(w5, w5.at.pages[0].annotationBlocks[0] + 2 + 20, 0x7FFFFFFF);
  OpenedDoc d5(w5.bytes);
  ASSERT_EQ(IO_GetPageInfo(d5.doc(), 0, &counts, &layers, &count, &page), 0u);
  EXPECT_EQ(IO_GetAnnotationInfo(page, 0, &type, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]),
            kIoCorrupt);
  EXPECT_EQ(IO_GetAnnotationInfo(page, 1, &type, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 0u);
  // A block whose records (16,000 a block, claimed) lie beyond the end of the file: refused
  // before any record is made for it, however often it is asked for.
  docwriter::Written w6 = docwriter::write(annotated(Kind::kVuda3, 2));
  docwriter::patch16(w6, w6.at.pages[0].annotationDir + 2, 16000);
  OpenedDoc d6(w6.bytes);
  ASSERT_EQ(IO_GetPageInfo(d6.doc(), 0, &counts, &layers, &count, &page), 0u);
  const uint64_t peak = IO_GetDebugCounters(d6.instance())->peak;
  for (uint16_t i = 0; i < 2; ++i) {
    EXPECT_EQ(IO_GetAnnotationInfo(page, i, &type, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]),
              kIoShortRead);
  }
  EXPECT_LT(IO_GetDebugCounters(d6.instance())->peak, peak + 1024);
  // A kind-2 record shorter than its own header.
  docwriter::Written w4 = docwriter::write(annotated(Kind::kVuda2, 1));
  docwriter::patch32(w4, w4.at.pages[0].annotationRecords[0], 17);
  OpenedDoc d4(w4.bytes);
  ASSERT_EQ(IO_GetPageInfo(d4.doc(), 0, &counts, &layers, &count, &page), 0u);
  EXPECT_EQ(IO_GetAnnotationInfo(page, 0, &type, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]),
            kIoCorrupt);
}

}  // namespace
