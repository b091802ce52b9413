// What token and JBIG2 strips of TIFF-FX documents refer to, and page annotations: the strip
// header in its two layouts, the shared-object table and its dictionary blocks, image
// statistics, and the annotation directory's blocks and records.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "doclayer/tiff/tfx_internal.h"
#include "tests/doclayer/tiff/tfx_fixture.h"
#include "tests/support/docwalk.h"
#include "tools/docwriter/docwriter.h"

using namespace tfxtest;

namespace {

// Little-endian bytes appended after a built TIFF file.
struct Tail {
  // File offset of bytes[0]; here() adds the bytes appended so far, so it gives the absolute
  // offset at which the next append lands, the form that TIFF offset fields need.
  uint32_t base = 0;
  std::vector<uint8_t> bytes;
  uint32_t here() const { return base + static_cast<uint32_t>(bytes.size()); }
  void u8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) {
    u8(v);
    u8(v >> 8);
  }
  void u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  // Overwrites four bytes that were appended earlier. Writers put a zero where an offset is still
  // unknown, remember here(), and fill it in later. The argument is a file offset, not an index,
  // so it must be at least base and its four bytes must already exist.
  void put32(uint32_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes[at - base + k] = static_cast<uint8_t>(v >> (8 * k));
  }
};

// A file whose first IFD is made by page (given the offset where the tail will start) and
// whose tail is written by tail.
std::vector<uint8_t> withTail(const std::function<void(TiffBuilder&, uint32_t)>& page,
                              const std::function<void(Tail&)>& tail) {
  // The page has to name the tail's offset, which depends on the page's own size. A first build
  // with offset 0 measures the size, then a second build uses the real offset. This holds as long
  // as page produces the same number of bytes whatever offset it is given.
  TiffBuilder probe;
  page(probe, 0);
  // Rounds up to a multiple of four: a 101-byte file gives 104, and a 104-byte file stays at 104.
  uint32_t base = static_cast<uint32_t>(probe.build().size() + 3) & ~3u;
  TiffBuilder b;
  page(b, base);
  std::vector<uint8_t> out = b.build();
  // Fills the rounding gap with zeros so that the first tail byte really lies at base.
  out.resize(base, 0);
  Tail t;
  t.base = base;
  tail(t);
  out.insert(out.end(), t.bytes.begin(), t.bytes.end());
  return out;
}

// A bilevel page of one strip; extra entries name the tail.
void plainPage(TiffBuilder& b, uint32_t compression,
               const std::vector<std::pair<uint16_t, uint32_t>>& longs,
               std::vector<uint8_t> strip = std::vector<uint8_t>(16, 0)) {
  int ifd = b.addIfd();
  b.add(ifd, kTagImageWidth, kLong, {32});
  b.add(ifd, kTagImageLength, kLong, {4});
  b.add(ifd, kTagCompression, kShort, {compression});
  b.add(ifd, kTagPhotometric, kShort, {0});
  b.add(ifd, kTagRowsPerStrip, kLong, {4});
  // The byte count follows the strip passed in, so a test can supply a strip of another length
  // without touching the other entries.
  b.add(ifd, kTagStripByteCounts, kLong, {static_cast<uint32_t>(strip.size())});
  b.addDataRefs(ifd, kTagStripOffsets, {b.addData(strip)});
  // Each pair becomes an entry with a single LONG value, which is how callers store the tail's
  // offset under a private tag.
  for (auto [tag, value] : longs) b.add(ifd, tag, kLong, {value});
}

struct Doc {
  explicit Doc(std::vector<uint8_t> bytes) : s(std::move(bytes)) {
    // Results are stored instead of asserted, because a constructor cannot return them and some
    // tests want to compare them with their own messages.
    pageResult = s.page(0, &page);
    // With no page there is nothing to describe and infoResult keeps its initial 0, so pageResult
    // is the one that reports a failed page.
    if (page != nullptr) infoResult = describe(page, 2, 0, &d);
  }
  Session s;
  TfxPage* page = nullptr;
  ImageDesc d;
  uint32_t pageResult = 0, infoResult = 0;
};

TEST(TfxStripHeader, TwoLayouts) {
  // The document is needed just for its image object. The strips under test come from memory, so
  // one image serves the whole case list.
  Doc doc(withTail([](TiffBuilder& b, uint32_t) { plainPage(b, 34715, {}); }, [](Tail&) {}));
  ASSERT_EQ(doc.infoResult, 0u);
  TfxImage* im = doc.d.image;
  // Layout A: flag, count 2, ids 7 and 9, length 3, data.
  const std::vector<uint8_t> a = {0, 2, 0, 7, 0, 0, 0, 9, 0, 0, 0, 3, 0, 0, 0, 0xA, 0xB, 0xC};
  // Layout B: flag, length 4, count 1, id 0x11223344, data; read as A its count would be 4.
  const std::vector<uint8_t> b = {0, 4, 0, 0, 0, 1, 0, 0x44, 0x33, 0x22, 0x11, 1, 2, 3, 4};
  // dataAt is the header size. Layout A takes 1 + 2 + 4 * ids + 4 bytes, so two ids give 15;
  // layout B takes 1 + 4 + 2 + 4 * ids, so one id gives 11. With no ids both need 7 bytes, which
  // is why the six-byte strip fails. On failure just rc is taken from the case, and the last three
  // fields are placeholders.
  struct Case {
    const char* name;
    std::vector<uint8_t> strip;
    bool forceA;
    uint32_t rc;
    std::vector<uint32_t> ids;
    uint32_t dataAt, length;
  } cases[] = {
      {"A", a, false, 0, {7, 9}, 15, 3},
      {"B", b, false, 0, {0x11223344}, 11, 4},
      // A's length field no longer matches, and as B the count 3 would need 19 bytes.
      {"neither",
       {0, 3, 0, 7, 0, 0, 0, 9, 0, 0, 0, 4, 0, 0, 0, 0xA, 0xB, 0xC},
       false,
       kIoCorrupt,
       {},
       0,
       0},
      // Tag 436 bit 64 forces A; the length handed out stops at the strip's end.
      {"forced A", {0, 1, 0, 5, 0, 0, 0, 0x40, 0, 0, 0, 1, 2}, true, 0, {5}, 11, 2},
      {"no ids", {0, 0, 0, 2, 0, 0, 0, 9, 9}, false, 0, {}, 7, 2},
      {"too short", {0, 0, 0, 0, 0, 0}, false, kIoCorrupt, {}, 0, 0},
  };
  for (const Case& c : cases) {
    // Set afresh for each case, since the image is shared and the forced layout would otherwise
    // carry over to the cases that follow.
    im->fields.tag436 = c.forceA ? 64 : 0;
    // 99 matches no expected count, so the case without ids passes only if the parser really
    // stores 0.
    uint16_t n = 99;
    uint32_t* ids = nullptr;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t size = static_cast<uint32_t>(c.strip.size());
    ASSERT_EQ(TFX_ParseStripHeader(im, c.strip.data(), size, &n, &ids, &data, &length), c.rc)
        << c.name;
    // A strip that fits neither layout still yields usable outputs: data points at its first byte
    // and length covers it whole, header included.
    if (c.rc != 0) {
      EXPECT_EQ(data, c.strip.data()) << c.name;
      EXPECT_EQ(length, size) << c.name;
      continue;
    }
    ASSERT_EQ(n, c.ids.size()) << c.name;
    for (size_t k = 0; k < c.ids.size(); ++k) EXPECT_EQ(ids[k], c.ids[k]) << c.name;
    // An empty id list is reported as a null pointer, not as an allocation of zero entries.
    EXPECT_EQ(ids == nullptr, c.ids.empty()) << c.name;
    // data points into the strip passed in and is not a copy, so it lives as long as that buffer;
    // ids is a separate allocation that the caller releases.
    EXPECT_EQ(data - c.strip.data(), c.dataAt) << c.name;
    EXPECT_EQ(length, c.length) << c.name;
    tfxFree(doc.s.instance, ids);
  }
}

// A shared-object table of two blocks of four entries, followed by the objects.  Object k's
// entry: length, offset, type, value16 = 100 + k, value32 = 1000 + k.
struct Object {
  // Type 1 marks an object that can be read as a dictionary block; the tests give another type to
  // see it refused.
  uint16_t type = 1;
  std::vector<uint8_t> bytes;
  uint32_t claimed = 0;  // length in the entry, 0: the bytes' own
};

std::vector<uint8_t> tableFile(const std::vector<Object>& objects, bool cycle = false,
                               std::vector<uint8_t> strip = std::vector<uint8_t>(16, 0)) {
  return withTail(
      [&](TiffBuilder& b, uint32_t base) {
        // Tag 34689 holds the offset of the first table block, which is the very start of the
        // tail.
        plainPage(b, 34715, {{34689, base}}, strip);
      },
      [&](Tail& t) {
        uint32_t first = t.here();
        std::vector<uint32_t> entryAt;
        uint32_t nextField[2] = {};
        // Each block is a 16-bit entry count, four 16-byte entries and a 32-bit offset of the next
        // block: 2 + 64 + 4 = 70 bytes. The second block so starts at base + 70, and the objects
        // at base + 140. Id k is entry k % 4 of block k / 4.
        for (uint32_t block = 0; block < 2; ++block) {
          // The first block was written before the position of the second was known, so its link
          // is filled in here.
          if (block == 1) t.put32(nextField[0], t.here());
          t.u16(4);
          for (uint32_t i = 0; i < 4; ++i) {
            entryAt.push_back(t.here());
            for (int k = 0; k < 4; ++k) t.u32(0);
          }
          nextField[block] = t.here();
          // A zero link ends the chain; in the second block it stays zero unless a cycle is asked
          // for.
          t.u32(0);
        }
        if (cycle) t.put32(nextField[1], first);
        // The table has room for eight objects. With fewer, the remaining entries stay all zero
        // but still count as present.
        for (size_t k = 0; k < objects.size() && k < 8; ++k) {
          uint32_t at = t.here();
          t.bytes.insert(t.bytes.end(), objects[k].bytes.begin(), objects[k].bytes.end());
          uint32_t length = objects[k].claimed ? objects[k].claimed
                                               : static_cast<uint32_t>(objects[k].bytes.size());
          t.put32(entryAt[k], length);
          t.put32(entryAt[k] + 4, at);
          // Type is the low half and value16 the high half of one little-endian word, so type lies
          // at entry + 8 and value16 at entry + 10. Object 1 of type 1 gives 0x00650001.
          uint32_t w = objects[k].type | (100 + static_cast<uint32_t>(k)) << 16;
          t.put32(entryAt[k] + 8, w);
          t.put32(entryAt[k] + 12, 1000 + static_cast<uint32_t>(k));
        }
      });
}

// Five header bytes, the flag and a 32-bit length, then the data. The length is not checked
// against the data, so that tests can make the two disagree.
std::vector<uint8_t> dictionary(uint8_t flag, uint32_t length, std::vector<uint8_t> data) {
  std::vector<uint8_t> b = {flag, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                            uint8_t(length >> 24)};
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST(TfxSharedObjects, EntriesAndDictionaryBlocks) {
  std::vector<Object> objects(8);
  objects[0].bytes = dictionary(0, 3, {'a', 'b', 'c'});
  objects[1].bytes = dictionary(1, 3, {'a', 'b', 'c'});   // stored another way: 6
  objects[2].bytes = dictionary(0, 10, {'a', 'b', 'c'});  // longer than the object: 23
  objects[3].bytes = dictionary(0, 3, {'a', 'b', 'c'});
  objects[3].type = 2;  // not a dictionary block
  // Two bytes cannot hold the five-byte header.
  objects[4].bytes = {0, 0};
  // The header says 2 but four data bytes follow. The reader reports both: length is the header's
  // 2, size is the 4 bytes handed out.
  objects[5].bytes = dictionary(0, 2, {'x', 'y', 'z', 'w'});
  // A bare header is valid and gives length 0 and size 0, not an error.
  objects[6].bytes = dictionary(0, 0, {});
  objects[7].bytes = dictionary(0, 1, {'q'});
  objects[7].claimed = 1u << 30;  // far beyond the file: no allocation of that size
  Doc doc(tableFile(objects));
  ASSERT_EQ(doc.infoResult, 0u);
  TfxDoc* d = doc.s.doc;
  struct Case {
    uint32_t id;
    uint32_t rc;
    std::vector<uint8_t> data;
    uint32_t dataLength;
  } cases[] = {
      {0, 0, {'a', 'b', 'c'}, 3},
      {1, kIoNotSupported, {}, 0},
      {2, kIoCorrupt, {}, 0},
      {3, kIoCorrupt, {}, 0},
      {4, kIoCorrupt, {}, 0},
      {5, 0, {'x', 'y', 'z', 'w'}, 2},  // id 5 is entry 1 of the second block
      {6, 0, {}, 0},
      {7, kIoSeekFailed, {}, 0},
      {8, kIoCorrupt, {}, 0},
      {8, kIoCorrupt, {}, 0},  // beyond the table, twice
  };
  for (const Case& c : cases) {
    // Reset for each case, so the null check after a failure cannot be met or upset by a pointer
    // from the case before.
    uint8_t* buffer = nullptr;
    uint32_t length = 0, size = 0, v32 = 0;
    uint16_t v16 = 0;
    ASSERT_EQ(TFX_ReadDictionaryBlock(d, c.id, &buffer, &length, &size, &v16, &v32), c.rc)
        << "id " << c.id;
    if (c.rc != 0) {
      EXPECT_EQ(buffer, nullptr);
      continue;
    }
    EXPECT_EQ(length, c.dataLength) << c.id;
    ASSERT_EQ(size, c.data.size()) << c.id;
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), c.data) << c.id;
    EXPECT_EQ(v16, 100 + c.id);
    EXPECT_EQ(v32, 1000 + c.id);
    tfxFree(doc.s.instance, buffer);
  }
  uint32_t offset = 0, length = 0;
  uint16_t type = 0;
  // The entry lookup does not care about the type: id 3, refused above as a dictionary block,
  // still yields its entry. Its length of 8 is the five header bytes plus three data bytes.
  ASSERT_EQ(wp_TfxGetObjectEntry(d, 3, &offset, &length, &type, nullptr, nullptr), 0u);
  EXPECT_EQ(type, 2u);
  EXPECT_EQ(length, 8u);
}

TEST(TfxSharedObjects, TablesThatAreNotThere) {
  // A chain that comes back to its first block is corrupt; a document without the tag has no
  // table at all.
  std::vector<Object> objects(1);
  objects[0].bytes = dictionary(0, 1, {'a'});
  Doc cyclic(tableFile(objects, true));
  uint8_t* buffer = nullptr;
  uint32_t a = 0, b = 0, c = 0;
  uint16_t v = 0;
  // Id 20 lies beyond the eight entries, so the search has to follow the links and meets the first
  // block again. Id 0 lies in the first block and stays readable even after that failure.
  EXPECT_EQ(TFX_ReadDictionaryBlock(cyclic.s.doc, 20, &buffer, &a, &b, &v, &c), kIoCorrupt);
  EXPECT_EQ(TFX_ReadDictionaryBlock(cyclic.s.doc, 0, &buffer, &a, &b, &v, &c), 0u);
  tfxFree(cyclic.s.instance, buffer);
  Doc none(withTail([](TiffBuilder& tb, uint32_t) { plainPage(tb, 34715, {}); }, [](Tail&) {}));
  // A missing table is reported as corrupt data, a missing document as a bad parameter.
  EXPECT_EQ(TFX_ReadDictionaryBlock(none.s.doc, 0, &buffer, &a, &b, &v, &c), kIoCorrupt);
  EXPECT_EQ(TFX_ReadDictionaryBlock(nullptr, 0, &buffer, &a, &b, &v, &c), kIoBadParam);
}

TEST(TfxSharedObjects, ImageStatisticsOfAJbig2Image) {
  std::vector<Object> objects(8);
  // Object k is a five-byte header plus k + 1 data bytes, so sizes differ by id and a mixed-up
  // lookup shows.
  for (size_t k = 0; k < 8; ++k) objects[k].bytes = dictionary(0, 1, std::vector<uint8_t>(k + 1));
  // Layout B: length 2, ids 0 and 5, data.
  std::vector<uint8_t> strip = {0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0xAA, 0xBB};
  // The strip fits layout B alone. Read as A its count would also be 2, but the length field at
  // byte 11 would be 5 with two bytes left.
  Doc doc(tableFile(objects, false, strip));
  ASSERT_EQ(doc.infoResult, 0u);
  EXPECT_EQ(doc.d.compression, 1024u);
  uint32_t total = 0, n = 0;
  uint32_t* ids = nullptr;
  uint32_t* sizes = nullptr;
  ASSERT_EQ(TFX_GetImageStats(doc.d.image, &total, &n, &ids, &sizes), 0u);
  // The total counts the whole strip, header included, while sizes holds the full object lengths
  // from the table: 5 + 1 for id 0 and 5 + 6 for id 5.
  EXPECT_EQ(total, strip.size());
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(ids[0], 0u);
  EXPECT_EQ(ids[1], 5u);
  EXPECT_EQ(sizes[0], 6u);
  EXPECT_EQ(sizes[1], 11u);
}

// An annotation directory and its blocks; record k: index k, type k + 1, values 10k + 1 to
// 10k + 4, data "k" repeated k + 1 times, and value 5 = 10k + 5 when records are 32 bytes.
std::vector<uint8_t> annotationFile(uint32_t count, uint32_t perBlock, uint32_t recordSize,
                                    const std::function<void(Tail&, uint32_t)>& damage = {}) {
  return withTail(
      [&](TiffBuilder& b, uint32_t base) {
        plainPage(b, 4, {{34730, base}});
      },
      [&](Tail& t) {
        // The directory is three 16-bit fields and the offset of the first block. The 32-byte form
        // has two bytes of padding before that offset, which makes the header 12 bytes instead of
        // 10.
        t.u16(count);
        t.u16(perBlock);
        t.u16(recordSize);
        if (recordSize == 32) t.u16(0);
        uint32_t firstField = t.here();
        t.u32(0);
        std::vector<uint32_t> recordAt;
        // Rounds up, so 3 records at 2 per block make 2 blocks. Zero per block would divide by
        // zero; it gives no blocks, and the first-block offset stays 0.
        uint32_t blocks = perBlock ? (count + perBlock - 1) / perBlock : 0;
        // Starts at the directory's own offset field, so the loop links the first block just as it
        // links later ones.
        uint32_t lastNext = firstField;
        for (uint32_t k = 0; k < blocks; ++k) {
          t.put32(lastNext, t.here());
          t.u16(k + 1);
          // Blocks are written full even when count ends inside one. With count 3 and 2 per block,
          // a record of index 3 exists, but its data offset stays 0.
          for (uint32_t i = 0; i < perBlock; ++i) {
            uint32_t idx = k * perBlock + i;
            recordAt.push_back(t.here());
            t.u16(idx);
            t.u16(idx + 1);
            for (uint32_t v = 1; v <= 4; ++v) t.u32(10 * idx + v);
            t.u32(idx + 1);  // data length
            t.u32(0);        // data offset, set below
            if (recordSize == 32) t.u32(10 * idx + 5);
          }
          lastNext = t.here();
          t.u32(0);
        }
        for (uint32_t idx = 0; idx < count && idx < recordAt.size(); ++idx) {
          // The data offset follows index and type (4 bytes), four values (16) and the data length
          // (4), hence 24.
          t.put32(recordAt[idx] + 24, t.here());
          for (uint32_t k = 0; k <= idx; ++k) t.u8('0' + idx);
        }
        // Runs last, when offsets and data are final, so nothing overwrites the damage. It gets
        // the file offset of record 0, or 0 if there are no records.
        if (damage) damage(t, recordAt.empty() ? 0 : recordAt[0]);
      });
}

TEST(TfxAnnotations, RecordsAndData) {
  for (uint32_t recordSize : {28u, 32u}) {
    // Three records at two per block put record 2 in the second block, so the lookup must follow a
    // link.
    Doc doc(annotationFile(3, 2, recordSize));
    ASSERT_EQ(doc.pageResult, 0u);
    uint16_t count = 0;
    uint32_t* c = nullptr;
    uint32_t layers = 0;
    ASSERT_EQ(TFX_GetPageInfo(doc.s.doc, 0, &c, &layers, &count, nullptr), 0u);
    EXPECT_EQ(count, 3u);
    for (uint32_t k = 0; k < 3; ++k) {
      uint16_t type = 0;
      uint32_t v[5] = {}, length = 0;
      ASSERT_EQ(
          TFX_GetAnnotationInfo(doc.page, k, &type, &v[0], &v[1], &v[2], &v[3], &v[4], &length), 0u)
          << k;
      EXPECT_EQ(type, k + 1);
      for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(v[i], 10 * k + i + 1);
      // The 28-byte record has no fifth value, and the reader then reports 0.
      EXPECT_EQ(v[4], recordSize == 32 ? 10 * k + 5 : 0u);
      ASSERT_EQ(length, k + 1);
      std::vector<uint8_t> data(length);
      // The requested size must equal the record's length. Asking for one byte more is refused,
      // and the buffer has no room for that byte.
      EXPECT_EQ(TFX_GetAnnotationData(doc.page, k, length + 1, data.data()), kIoBadParam);
      ASSERT_EQ(TFX_GetAnnotationData(doc.page, k, length, data.data()), 0u);
      EXPECT_EQ(data, std::vector<uint8_t>(length, '0' + k));
    }
    uint16_t type = 0;
    EXPECT_EQ(TFX_GetAnnotationInfo(doc.page, 3, &type, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr),
              kIoBadParam);
  }
}

TEST(TfxAnnotations, DamagedDirectories) {
  struct Case {
    const char* name;
    uint32_t count, perBlock;
    std::function<void(Tail&, uint32_t)> damage;
    uint32_t infoRc, dataRc;
  } cases[] = {
      {"a record with another index", 2, 2,
       [](Tail& t, uint32_t first) { t.bytes[first - t.base] = 7; }, kIoCorrupt, kIoCorrupt},
      {"a block numbered out of turn", 2, 2,
       [](Tail& t, uint32_t first) { t.bytes[first - 2 - t.base] = 5; }, kIoCorrupt, kIoCorrupt},
      {"no data", 2, 2, [](Tail& t, uint32_t first) { t.put32(first + 24, 0); }, kIoCorrupt,
       kIoCorrupt},
      {"no records per block", 2, 0, {}, kIoCorrupt, kIoCorrupt},
  };
  for (const Case& c : cases) {
    Doc doc(annotationFile(c.count, c.perBlock, 28, c.damage));
    // Damage in the directory does not stop the page from opening; it shows when an annotation is
    // asked for.
    ASSERT_EQ(doc.pageResult, 0u) << c.name;
    uint16_t type = 0;
    uint32_t length = 0;
    EXPECT_EQ(TFX_GetAnnotationInfo(doc.page, 0, &type, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    &length),
              c.infoRc)
        << c.name;
    uint8_t data[4];
    EXPECT_EQ(TFX_GetAnnotationData(doc.page, 0, 1, data), c.dataRc) << c.name;
  }
  // The second record of a block whose first record has its data: 21 when it has none.
  Doc doc(annotationFile(2, 2, 28, [](Tail& t, uint32_t first) { t.put32(first + 28 + 24, 0); }));
  uint8_t data[4];
  // first + 28 skips record 0, and 24 more reaches record 1's data offset. The size 2 matches that
  // record's length, so the missing data alone causes the failure.
  EXPECT_EQ(TFX_GetAnnotationData(doc.page, 1, 2, data), kIoSequence);
}

}  // namespace

namespace {

// Through the dispatch layer: what it hands out is freed with IO_FreeMemory, and the instance
// ends with nothing left in use.
TEST(TfxSharedObjects, ThroughTheDispatchLayer) {
  docwriter::Document doc;
  doc.kind = docwriter::Kind::kTiffFx;
  docwriter::Page p;
  p.image.width = 16;
  p.image.height = 8;
  p.image.compression = 34715;
  p.image.rowsPerStrip = 8;
  // Layout B: length 2, two ids, 1 then 0, and two data bytes. The descending ids show that strip
  // order is kept apart from table order.
  p.image.strips = {{0, 2, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xAB, 0xCD}};
  docwriter::Annotation note;
  note.type = 4;
  note.values[2] = 33;
  note.data = {'a', 'b'};
  p.annotations = {note};
  doc.pages = {p};
  // Each object is a five-byte header and its data, one byte for id 0 and two for id 1, hence the
  // expected length of id + 1 below.
  doc.objects = {{0, 1, 0, 0, 0, 'x'}, {0, 2, 0, 0, 0, 'y', 'z'}};
  // With one object per block, id 1 can be found only by going on to a second block.
  doc.objectsPerBlock = 1;
  OpenedDoc d(docwriter::write(doc).bytes);
  ASSERT_EQ(d.infoResult(), 0u);
  uint32_t* counts = nullptr;
  uint32_t layers = 0;
  uint16_t annotations = 0;
  IoPage* page = nullptr;
  ASSERT_EQ(IO_GetPageInfo(d.doc(), 0, &counts, &layers, &annotations, &page), 0u);
  ASSERT_EQ(annotations, 1u);
  uint16_t type = 0;
  uint32_t v[5] = {}, length = 0;
  ASSERT_EQ(IO_GetAnnotationInfo(page, 0, &type, &v[0], &v[1], &v[2], &v[3], &v[4], &length), 0u);
  EXPECT_EQ(type, 4u);
  EXPECT_EQ(v[2], 33u);
  uint8_t text[2];
  ASSERT_EQ(IO_GetAnnotationData(page, 0, 2, text), 0u);
  EXPECT_EQ(text[1], 'b');
  IoImage* image = nullptr;
  ASSERT_EQ(IO_GetImageInfo(page, 2, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, &image),
            0u);
  ASSERT_EQ(IO_ImageReadStart(image, 0), 0u);
  uint8_t* strip = nullptr;
  uint32_t capacity = 0, bytes = 0;
  ASSERT_EQ(IO_CompressedReadStrip(image, 0, 8, &strip, &capacity, &bytes), 0u);
  uint16_t n = 0;
  uint32_t* ids = nullptr;
  const uint8_t* data = nullptr;
  uint32_t dataLength = 0;
  ASSERT_EQ(IO_ParseStripHeader(image, strip, bytes, &n, &ids, &data, &dataLength), 0u);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(dataLength, 2u);
  EXPECT_EQ(data[0], 0xAB);
  for (uint32_t k = 0; k < n; ++k) {
    uint8_t* block = nullptr;
    // The 9s match no expected result, so the checks for 0 below prove that the values were
    // written.
    uint32_t blockLength = 0, size = 0, v32 = 9;
    uint16_t v16 = 9;
    ASSERT_EQ(IO_ReadDictionaryBlock(d.doc(), ids[k], &block, &blockLength, &size, &v16, &v32), 0u);
    EXPECT_EQ(blockLength, ids[k] + 1);
    EXPECT_EQ(v16, ids[k]);
    EXPECT_EQ(v32, 0u);
    EXPECT_EQ(block[0], ids[k] == 0 ? 'x' : 'y');
    EXPECT_EQ(IO_FreeMemory(d.instance(), reinterpret_cast<void**>(&block)), 0u);
  }
  EXPECT_EQ(IO_FreeMemory(d.instance(), reinterpret_cast<void**>(&ids)), 0u);
  // Released after the last use of data, which points into this buffer.
  EXPECT_EQ(IO_FreeMemory(d.instance(), reinterpret_cast<void**>(&strip)), 0u);
  EXPECT_EQ(IO_ImageReadFinish(image), 0u);
  // Comes after the blocks, ids and strip are released and the read is finished, since this last
  // check covers what is still in use.
  EXPECT_EQ(d.finish(), 0u);
}

}  // namespace
