// Tests of the pixel-replication tables: the worked entries, the all-zero and all-one bytes,
// rebuilding in place, and the refused factor and depth.

#include <vector>

#include "imagelib/pixr.h"
#include "tests/imagelib/ipfixture.h"

namespace {

using Builder = uint32_t (*)(IPWState*, int32_t, void**);

Builder builderFor(int32_t factor) {
  switch (factor) {
    case 2:
      return i_makeReplTable2;
    case 4:
      return i_makeReplTable4;
    case 8:
      return i_makeReplTable8;
    default:
      return i_makeReplTable16;
  }
}

// The entry of byte b as words, left word first (factor 2: the 16-bit entry).
std::vector<uint32_t> entryOf(const void* table, int32_t factor, uint32_t b) {
  if (factor == 2) return {static_cast<const uint16_t*>(table)[b]};
  const auto* t = static_cast<const uint32_t*>(table);
  std::vector<uint32_t> words;
  for (int32_t k = factor / 4 - 1; k >= 0; --k) words.push_back(t[256 * k + b]);
  return words;
}

struct EntryCase {
  int32_t factor, depth;
  uint32_t byte;
  std::vector<uint32_t> entry;
};

TEST_F(IpTest, ReplicationTableEntriesFollowTheRule) {
  const EntryCase cases[] = {
      {2, 1, 0xA5, {0xCC33}},
      {2, 2, 0x6C, {0x5AF0}},
      {2, 4, 0xAB, {0xAABB}},
      {2, 8, 0x7F, {0x7F7F}},
      {4, 1, 0x09, {0x0000F00F}},
      {4, 4, 0xAB, {0xAAAABBBB}},
      {8, 1, 0x81, {0xFF000000, 0x000000FF}},
      {8, 4, 0xAB, {0xAAAAAAAA, 0xBBBBBBBB}},
      {16, 1, 0x80, {0xFFFF0000, 0, 0, 0}},
      {16, 2, 0x1B, {0x00000000, 0x55555555, 0xAAAAAAAA, 0xFFFFFFFF}},
      {16, 8, 0x7F, {0x7F7F7F7F, 0x7F7F7F7F, 0x7F7F7F7F, 0x7F7F7F7F}},
  };
  for (const EntryCase& c : cases) {
    void* table = nullptr;
    ASSERT_EQ(0u, builderFor(c.factor)(state, c.depth, &table));
    EXPECT_EQ(c.entry, entryOf(table, c.factor, c.byte)) << c.factor << "x depth " << c.depth;
    ip_freeHeader(state, table);
  }
  // 0x00 and 0xFF give all zeros and all ones at every factor and depth; 4-bit doubling is 17 v.
  for (int32_t factor : {2, 4, 8, 16}) {
    for (int32_t depth : {1, 2, 4, 8}) {
      void* table = nullptr;
      ASSERT_EQ(0u, builderFor(factor)(state, depth, &table));
      const uint32_t ones = factor == 2 ? 0xFFFFu : 0xFFFFFFFFu;
      for (uint32_t w : entryOf(table, factor, 0x00)) EXPECT_EQ(0u, w);
      for (uint32_t w : entryOf(table, factor, 0xFF)) EXPECT_EQ(ones, w);
      if (factor == 2 && depth == 4) {
        for (uint32_t b = 0; b < 256; ++b) {
          ASSERT_EQ(((17 * (b >> 4)) << 8) | (17 * (b & 15)), entryOf(table, 2, b)[0]);
        }
      }
      ip_freeHeader(state, table);
    }
  }
}

TEST_F(IpTest, ReplicationTableRebuildsInPlaceAndRefusesUnknownValues) {
  uint32_t size = 0;
  for (int32_t f : {2, 4, 8, 16}) {
    ASSERT_EQ(0u, i_getReplTableSize(state, f, 1, &size));
    EXPECT_EQ(256u * f, size);
  }
  size = 7;
  EXPECT_EQ(kIpBadParam, i_getReplTableSize(state, 3, 1, &size));
  EXPECT_EQ(7u, size);

  void* table = nullptr;
  ASSERT_EQ(0u, i_makeReplTable8(state, 4, &table));
  void* kept = table;
  ASSERT_EQ(0u, i_makeReplTable8(state, 1, &table));
  EXPECT_EQ(kept, table);
  EXPECT_EQ((std::vector<uint32_t>{0xFF000000, 0x000000FF}), entryOf(table, 8, 0x81));
  EXPECT_EQ((std::vector<uint32_t>{0, 0xFF}), entryOf(table, 8, 0x01));  // no depth-4 residue
  EXPECT_EQ(kIpBadDepth, i_makeReplTable8(state, 16, &table));
  EXPECT_EQ(nullptr, table);  // freed (ASan would report a leak otherwise)
  EXPECT_EQ(kIpNoMemory, i_makeReplTable2(nullptr, 4, &table));
  EXPECT_EQ(nullptr, table);
}

}  // namespace
