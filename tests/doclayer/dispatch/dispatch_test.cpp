// Detection, opening and the node tree of the dispatch layer; the guarded allocator.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "doclayer/iomrc.h"
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include "tests/doclayer/tiff/tfx_fixture.h"
#include "tests/support/docwalk.h"
#include "tests/support/memstream.h"
#include "tools/docwriter/docwriter.h"

using docwriter::Document;
using docwriter::Kind;

namespace {

// Writes the sample afresh on each call, so a caller may patch the bytes, as withSignature does,
// without touching another case.
std::vector<uint8_t> sample(Kind kind, bool mm = false) {
  return docwriter::write(docwriter::sampleDocument(kind, mm)).bytes;
}

// Patches a kind 3 sample in place: ten signature characters go to bytes 8 to 17, the kind to byte
// 18 and the version to byte 19. memcpy does not look for a terminator, so `sig` must hold at
// least ten characters; the spaces at both ends of " eXtended " bring it to ten.
std::vector<uint8_t> withSignature(const char* sig, uint8_t kind, uint8_t version) {
  std::vector<uint8_t> b = sample(Kind::kVuda3);
  memcpy(b.data() + 8, sig, 10);
  b[18] = kind;
  b[19] = version;
  return b;
}

// One row of the detection table. `type` is checked for refused streams too, where 0 is expected.
struct DetectCase {
  const char* name;
  std::vector<uint8_t> bytes;
  uint32_t result;
  int32_t type;
};

// Signature, kind and version are judged together. " eXtended " with kind 3 is accepted even at
// version 9, while the same characters with kind 2 leave a plain TIFF, as does KELMO QUIM with
// kind 3 or with version 1. Such a mismatch is no error: the result stays 0 and only the type
// changes.
TEST(Dispatch, DetectionTable) {
  std::vector<uint8_t> garbage(64, 0x5a);
  // Read little-endian, bytes 2 and 3 give 43 where TIFF has 42. The eight bytes make a full
  // header, so the answer is kIoNotTiff and not kIoShortRead.
  std::vector<uint8_t> wrongVersion = {'I', 'I', 43, 0, 8, 0, 0, 0};
  // A big-endian header pointing at offset 8, where a directory of zero entries starts. The file
  // ends after ten bytes, too early for a signature at byte 8 to fit, and still counts as a TIFF.
  std::vector<uint8_t> plainTiff = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
  const DetectCase cases[] = {
      {"empty", {}, kIoShortRead, 0},
      {"short", {'I', 'I', 42}, kIoShortRead, 0},
      {"garbage", garbage, kIoNotTiff, 0},
      {"version 43", wrongVersion, kIoNotTiff, 0},
      {"plain TIFF, no signature", plainTiff, 0, kIoFileTiff},
      {"kind 2", sample(Kind::kVuda2), 0, kIoFileVudaKind2},
      {"kind 2 MM", sample(Kind::kVuda2, true), 0, kIoFileVudaKind2},
      {"kind 3", sample(Kind::kVuda3), 0, kIoFileVudaKind3},
      {"kind 3 MM", sample(Kind::kVuda3, true), 0, kIoFileVudaKind3},
      {"kind 3, version 9", withSignature(" eXtended ", 3, 9), 0, kIoFileVudaKind3},
      {"KELMO QUIM with kind 3", withSignature("KELMO QUIM", 3, 0), 0, kIoFileTiff},
      {"KELMO QUIM with version 1", withSignature("KELMO QUIM", 2, 1), 0, kIoFileTiff},
      {" eXtended  with kind 2", withSignature(" eXtended ", 2, 0), 0, kIoFileTiff},
      {"TIFF written by docwriter", sample(Kind::kTiff), 0, kIoFileTiff},
  };
  for (const DetectCase& c : cases) {
    IoInstance* instance = nullptr;
    ASSERT_EQ(IO_InitInstance(nullptr, &instance), 0u);
    MemStream s(c.bytes);
    // No row expects -5, so a refused row passes only if the call itself stored 0.
    int32_t type = -5;
    uint8_t kind = 0, version = 0;
    uint32_t aux = 0;
    EXPECT_EQ(IO_GetFileType(instance, &s, ioRead, ioSeek, ioTell, &type, &kind, &version, &aux),
              c.result)
        << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    // An instance with blocks still counted answers kIoSequence here, so 0 also shows that
    // detection released what it took.
    EXPECT_EQ(IO_EndInstance(instance), 0u) << c.name;
  }
}

// An unclaimed stream opens nothing and says why (the detection's code), so that a stream
// that stopped reading as a document between detection and open is a bad file, not a success
// without a document.
TEST(Dispatch, UnclaimedStreamOpensNothing) {
  IoInstance* instance = nullptr;
  ASSERT_EQ(IO_InitInstance(nullptr, &instance), 0u);
  // Long enough for a header but without a byte order mark, so the refusal is kIoNotTiff rather
  // than kIoShortRead.
  MemStream s(std::vector<uint8_t>(32, 0));
  // Starts as a non-null address, so that the null check below proves the call cleared it.
  IoDoc* doc = reinterpret_cast<IoDoc*>(&s);
  EXPECT_EQ(IO_OpenDocumentRead(instance, &s, 0, ioRead, nullptr, ioSeek, ioTell, nullptr, &doc),
            kIoNotTiff);
  EXPECT_EQ(doc, nullptr);
  MemStream shortTiff(std::vector<uint8_t>{'I', 'I', 42, 0});  // the header cut short
  EXPECT_EQ(
      IO_OpenDocumentRead(instance, &shortTiff, 0, ioRead, nullptr, ioSeek, ioTell, nullptr, &doc),
      kIoShortRead);
  EXPECT_EQ(doc, nullptr);
  uint16_t pages = 0;
  EXPECT_EQ(IO_GetDocInfo(nullptr, nullptr, nullptr, &pages), kIoBadParam);
  EXPECT_EQ(IO_EndInstance(instance), 0u);
}

TEST(Dispatch, HandleChecks) {
  IoInstance* instance = nullptr;
  ASSERT_EQ(IO_InitInstance(nullptr, &instance), 0u);
  // The two fields the handle check looks at: a pointer that must lead back to the struct itself,
  // then a tag.
  struct Fake {
    void* self;
    uint32_t tag;
  } fake{nullptr, 0x494f00};
  fake.self = &fake;
  // Carries the same tag as `fake`, but its self pointer leads to `fake` and not to itself, which
  // gives kIoBadParam.
  Fake foreign{&fake, 0x494f00};
  Fake wrongTag{nullptr, 0x12345678};
  // With the self pointer right, the check gets as far as the tag and the answer becomes
  // kIoWrongKind.
  wrongTag.self = &wrongTag;
  uint16_t pages = 0;
  EXPECT_EQ(IO_GetDocInfo(reinterpret_cast<IoDoc*>(&foreign), nullptr, nullptr, &pages),
            kIoBadParam);
  EXPECT_EQ(IO_GetDocInfo(reinterpret_cast<IoDoc*>(&wrongTag), nullptr, nullptr, &pages),
            kIoWrongKind);
  EXPECT_EQ(IO_SetMallocFuncs(instance, nullptr, nullptr, IoDebugFree), kIoBadParam);
  // The second argument is the address of the caller's pointer, which the call sets to null after
  // freeing, so that address itself may not be null.
  EXPECT_EQ(IO_FreeMemory(instance, nullptr), kIoBadParam);
  EXPECT_EQ(IO_EndInstance(instance), 0u);
}

TEST(Dispatch, NodesAreSharedAndVudaInstanceIsReused) {
  std::vector<uint8_t> bytes = sample(Kind::kVuda3);
  OpenedDoc d(bytes);
  ASSERT_EQ(d.openResult(), 0u);
  ASSERT_EQ(d.infoResult(), 0u);
  EXPECT_EQ(d.type(), kIoFileVudaKind3);
  uint32_t* counts = nullptr;
  uint32_t layers = 0;
  uint16_t annotations = 0;
  IoPage* page1 = nullptr;
  IoPage* page2 = nullptr;
  ASSERT_EQ(IO_GetPageInfo(d.doc(), 0, &counts, &layers, &annotations, &page1), 0u);
  ASSERT_EQ(IO_GetPageInfo(d.doc(), 0, &counts, &layers, &annotations, &page2), 0u);
  EXPECT_EQ(page1, page2);
  IoImage* byImage = nullptr;
  IoImage* byLayer = nullptr;
  uint32_t v[9], masks;
  uint8_t palette[768];
  ASSERT_EQ(IO_GetImageInfo(page1, 2, 0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                            &v[8], palette, &masks, &byImage),
            0u);
  // This call takes no image index; it must reach the same node that layer 2, image 0 gave above.
  ASSERT_EQ(IO_GetLayerInfo(page1, 2, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                            palette, &byLayer),
            0u);
  EXPECT_EQ(byImage, byLayer);
  // Strip headers and dictionary blocks belong to TIFF-FX documents.
  uint16_t ids = 0;
  EXPECT_EQ(IO_ParseStripHeader(byImage, palette, 8, &ids, nullptr, nullptr, nullptr),
            kIoNotSupported);
  // The VUDA page answers the fixed strip: the whole page image.
  uint32_t strip = 9, first = 9, rows = 0;
  // Strip 5 is asked for and strip 0 comes back. The start values 9, 9 and 0 differ from the
  // expected ones, so the call must have written all three.
  EXPECT_EQ(IO_GetStripInfo(page1, 5, &strip, &first, &rows), 0u);
  EXPECT_EQ(strip, 0u);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(rows, 48u);
  // Default page 1 in the file is page 0; the blob is there.
  int32_t defaultPage = -9;
  uint32_t present = 0;
  EXPECT_EQ(IO_GetDefaultPage(d.doc(), &defaultPage, &present), 0u);
  EXPECT_EQ(defaultPage, 0);
  EXPECT_EQ(present, 1u);
  const uint8_t* blob = nullptr;
  uint16_t length = 0;
  EXPECT_EQ(IO_GetDocInfoBlob(d.doc(), &blob, &length, &present), 0u);
  // Asserted before the string is built from it, so a wrong length ends the test before the blob
  // is read with it.
  ASSERT_EQ(length, 6);
  EXPECT_EQ(std::string(blob, blob + length), "sample");
  uint16_t compression = 0;
  // A value that is not there is no error: the call answers 0 and reports the absence through
  // `present`.
  EXPECT_EQ(IO_GetCompression(byImage, &compression, &present), 0u);
  EXPECT_EQ(present, 0u);

  // A second document on the same instance reuses the VUDA instance.
  IoDoc* second = nullptr;
  // The first document is still open, so the second one reads through a stream of its own.
  MemStream s2(bytes);
  ASSERT_EQ(
      IO_OpenDocumentRead(d.instance(), &s2, 0, ioRead, nullptr, ioSeek, ioTell, nullptr, &second),
      0u);
  ASSERT_NE(second, nullptr);
  // Closed before d finishes, because an instance that ends with a document open answers
  // kIoSequence.
  EXPECT_EQ(IO_CloseDocument(second), 0u);
  EXPECT_EQ(d.finish(), 0u);
}

TEST(Dispatch, PagesAndImagesOfLargeDocumentsAreFoundAgainByIndex) {
  // 5,000 pages; the first page's SubIFD array lists one layer IFD 2,000 times.
  tfxtest::TiffBuilder b;
  for (int k = 0; k < 5000; ++k) {
    tfxtest::addPlainPage(&b, 16, 8, 1);
    // Chains each page to the one before it; page 0 has no predecessor. The links use k as the
    // directory index, so the pages must be added first and in order.
    if (k > 0) b.link(k - 1, k);
  }
  // This directory is never linked into the page chain and is reached only through page 0's SubIFD
  // array, so the page count stays 5000.
  int layer = tfxtest::addPlainPage(&b, 8, 8, 8);
  b.add(layer, kTagNewSubfileType, tfxtest::kLong, {16});
  // The 3 is the layer number that the image requests below ask for.
  b.add(layer, kTagImageLayer, tfxtest::kLong, {3, 1});
  b.addIfdRefs(0, kTagSubIfds, std::vector<int>(2000, layer));
  OpenedDoc d(b.build());
  ASSERT_EQ(d.infoResult(), 0u);
  ASSERT_EQ(d.pages(), 5000);
  std::vector<IoPage*> pages(5000);
  // Round 0 records the nodes, and round 1 must get the same pointers back for each index.
  for (int round = 0; round < 2; ++round) {
    for (int32_t k = 0; k < 5000; ++k) {
      IoPage* page = nullptr;
      ASSERT_EQ(IO_GetPageInfo(d.doc(), k, nullptr, nullptr, nullptr, &page), 0u) << k;
      if (round == 0) pages[k] = page;
      EXPECT_EQ(page, pages[k]) << k;
    }
  }
  IoPage* last = nullptr;
  // Index -1 asks for the last page, here index 4999.
  ASSERT_EQ(IO_GetPageInfo(d.doc(), -1, nullptr, nullptr, nullptr, &last), 0u);
  EXPECT_EQ(last, pages[4999]);
  std::vector<IoImage*> images(2000);
  uint32_t v[9], masks;
  for (int round = 0; round < 2; ++round) {
    for (uint32_t i = 0; i < 2000; ++i) {
      IoImage* image = nullptr;
      ASSERT_EQ(IO_GetImageInfo(pages[0], 3, i, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                                &v[7], &v[8], nullptr, &masks, &image),
                0u)
          << i;
      if (round == 0) images[i] = image;
      EXPECT_EQ(image, images[i]) << i;
    }
  }
  // Both indexes refer to the same directory, yet they have separate nodes: a node belongs to its
  // position in the array, not to the directory behind it.
  EXPECT_NE(images[0], images[1999]);
  EXPECT_EQ(d.finish(), 0u);
}

// The stored number counts from 1 and the answer from 0, so 3 gives page 2. A document without the
// entry answers page 0 with `present` 1, whereas a stored 0 gives -1 with `present` 0.
TEST(Dispatch, DefaultPageForms) {
  struct Case {
    uint32_t stored;
    bool entry;
    int32_t page;
    uint32_t present;
  } cases[] = {{0, false, 0, 1}, {1, true, 0, 1}, {3, true, 2, 1}, {0, true, -1, 0}};
  for (const Case& c : cases) {
    Document doc = docwriter::sampleDocument(Kind::kVuda2, false);
    doc.defaultPage = c.stored;
    doc.writeDefaultPageEntry = c.entry;
    OpenedDoc d(docwriter::write(doc).bytes);
    int32_t page = 99;
    uint32_t present = 9;
    EXPECT_EQ(IO_GetDefaultPage(d.doc(), &page, &present), 0u);
    EXPECT_EQ(page, c.page) << c.stored;
    EXPECT_EQ(present, c.present) << c.stored;
  }
}

TEST(Dispatch, EndingWithADocumentOpenAnswers21) {
  // The open document's records stay behind when the instance ends: that is the fault the
  // answer reports, so the leak checker is told to look away.
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler leaksExpected;
#endif
  IoInstance* instance = nullptr;
  ASSERT_EQ(IO_InitInstance(nullptr, &instance), 0u);
  MemStream s(sample(Kind::kVuda2));
  IoDoc* doc = nullptr;
  ASSERT_EQ(IO_OpenDocumentRead(instance, &s, 0, ioRead, nullptr, ioSeek, ioTell, nullptr, &doc),
            0u);
  ASSERT_NE(doc, nullptr);
  // Shows that the open document holds counted memory, which is what the end of the instance then
  // finds.
  EXPECT_GT(IO_GetDebugCounters(instance)->current, 0u);
  EXPECT_EQ(IO_EndInstance(instance), kIoSequence);
}

TEST(GuardedAllocator, CountsRoundedSizesAndRefusesDamagedBlocks) {
  IoDebugCounters counters{0, 0};
  // A size of zero and a missing counter block are both refused with null.
  EXPECT_EQ(IoDebugAlloc(0, 0, &counters), nullptr);
  EXPECT_EQ(IoDebugAlloc(5, 0, nullptr), nullptr);
  auto* p = static_cast<uint8_t*>(IoDebugAlloc(5, 0, &counters));
  ASSERT_NE(p, nullptr);
  // Sizes are counted rounded up to a multiple of four, without the guards: 5 becomes 8, and the
  // 12 below stays 12, which makes 20 in total.
  EXPECT_EQ(counters.current, 8u);
  EXPECT_EQ(IoDebugBlockSize(p, &counters), 8u);
  auto* q = static_cast<uint8_t*>(IoDebugAlloc(12, 0, &counters));
  EXPECT_EQ(counters.current, 20u);
  EXPECT_EQ(counters.peak, 20u);
  IoDebugFree(q, 0, &counters);
  EXPECT_EQ(counters.current, 8u);
  // Freeing lowers `current` only; `peak` keeps the highest total reached.
  EXPECT_EQ(counters.peak, 20u);

  // One byte written past the 8 data bytes damages the trailing guard.
  p[8] ^= 0xFF;
  testing::internal::CaptureStderr();
  IoDebugFree(p, 0, &counters);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Memory key corrupted, memory after buffer invalid\n");
  // A refused free changes nothing: the block is still counted and still allocated, so the test
  // can go on using it.
  EXPECT_EQ(counters.current, 8u);
  // The same XOR again restores the trailing guard, so that the next free finds only the leading
  // one damaged.
  p[8] ^= 0xFF;
  p[-1] ^= 0x01;
  testing::internal::CaptureStderr();
  IoDebugFree(p, 0, &counters);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Memory key corrupted, memory before buffer invalid\n");
  testing::internal::CaptureStderr();
  // The leading guard is still damaged, but only the alignment message appears, so alignment is
  // checked before the guards.
  IoDebugFree(p + 1, 0, &counters);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Invalid memory free, buffer is not long aligned\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(IoDebugBlockSize(p + 2, &counters), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid memory, buffer is not long aligned\n");
  // With both guards whole again the block can really be freed, and the count returns to 0.
  p[-1] ^= 0x01;
  IoDebugFree(p, 0, &counters);
  EXPECT_EQ(counters.current, 0u);
}

TEST(GuardedAllocator, LeakedBlockMakesEndInstanceAnswer21) {
  IoInstance* instance = nullptr;
  ASSERT_EQ(IO_InitInstance(nullptr, &instance), 0u);
  IoInstance* other = nullptr;
  ASSERT_EQ(IO_InitInstance(nullptr, &other), 0u);
  // Allocating on the instance's own counters makes the block count as the instance's memory. The
  // cast is needed because the counters are handed out as const.
  void* block = IoDebugAlloc(16, 0, const_cast<IoDebugCounters*>(IO_GetDebugCounters(instance)));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(IO_FreeMemory(instance, &block), 0u);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(IO_EndInstance(instance), 0u);
  void* leaked = IoDebugAlloc(16, 0, const_cast<IoDebugCounters*>(IO_GetDebugCounters(other)));
  EXPECT_EQ(IO_EndInstance(other), kIoSequence);
  // The instance has ended, so its counters can't serve for a guarded free. The heap block starts
  // 8 bytes before the data pointer, and that start is what free needs.
  free(static_cast<uint8_t*>(leaked) - 8);
}

}  // namespace
