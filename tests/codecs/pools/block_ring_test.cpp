// Block rings and item pools: rings of one, registration after the owner, clearing a ring,
// the chunk made one item early, reuse without the allocator, a chunk that cannot be made,
// freeing every chunk once with its size, and the fix-up functions.

#include "codecs/pools/block_ring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "codecs/not_provided/not_provided.h"

namespace {

struct Recorder {
  std::map<void*, uint32_t> live;
  std::vector<uint32_t> sizes;
  int failAt = 0;  // the allocation (1-based) that fails; 0 none
  int calls = 0;
};
Recorder* gRec = nullptr;

void* recAlloc(void*, IPWState*, uint32_t size, uint32_t) {
  if (++gRec->calls == gRec->failAt) return nullptr;
  void* p = malloc(size);
  gRec->live[p] = size;
  gRec->sizes.push_back(size);
  return p;
}
void recFree(void*, IPWState*, void* block, uint32_t size) {
  ASSERT_EQ(gRec->live.count(block), 1u) << "freed twice or never allocated";
  EXPECT_EQ(gRec->live[block], size);
  gRec->live.erase(block);
  free(block);
}

class Pools : public ::testing::Test {
 protected:
  void SetUp() override { gRec = &rec; }
  void TearDown() override {
    EXPECT_TRUE(rec.live.empty());
    gRec = nullptr;
  }
  Recorder rec;
};

TEST_F(Pools, RingsOfOneThreeAndCleared) {
  TCBlockHeader owner{}, a{}, b{}, c{};
  ASSERT_EQ(ip_registerBlock(nullptr, &owner, 10, nullptr, nullptr), 0u);
  EXPECT_EQ(owner.next, &owner);
  EXPECT_EQ(owner.prev, &owner);
  EXPECT_EQ(ip_unregisterBlock(nullptr, &owner), 0u);
  EXPECT_EQ(owner.next, &owner);
  EXPECT_EQ(owner.size, 10u);
  // Each new block goes directly after the owner.
  ip_registerBlock(nullptr, &a, 1, &owner, ip_fixupTCSymbolPtrs);
  ip_registerBlock(nullptr, &b, 2, &owner, nullptr);
  ip_registerBlock(nullptr, &c, 3, &owner, nullptr);
  EXPECT_EQ(owner.next, &c);
  EXPECT_EQ(c.next, &b);
  EXPECT_EQ(b.next, &a);
  EXPECT_EQ(a.next, &owner);
  EXPECT_EQ(owner.prev, &a);
  EXPECT_EQ(a.fixUp, ip_fixupTCSymbolPtrs);
  ip_unregisterBlock(nullptr, &b);
  EXPECT_EQ(c.next, &a);
  EXPECT_EQ(a.prev, &c);
  EXPECT_EQ(b.next, &b);
  ip_registerBlock(nullptr, &b, 2, &owner, nullptr);
  ASSERT_EQ(ip_clearBlockRing(nullptr, &owner), 0u);
  for (TCBlockHeader* h : {&owner, &a, &b, &c}) {
    EXPECT_EQ(h->next, h);
    EXPECT_EQ(h->prev, h);
  }
}

struct Item {
  void* link;
  uint64_t payload[3];
};

TEST_F(Pools, TheLastFreeItemBringsASecondChunk) {
  TCBlockHeader owner{};
  ip_registerBlock(nullptr, &owner, 0, nullptr, nullptr);
  TCPoolChunk* pool = nullptr;
  ASSERT_EQ(ip_addPoolChunk(nullptr, &pool, sizeof(Item), 256, 1, &owner, ip_fixupScanLinePtrs,
                            recAlloc, recFree, nullptr),
            0u);
  ASSERT_EQ(rec.sizes.size(), 1u);
  EXPECT_EQ(rec.sizes[0], 256 * sizeof(Item) + sizeof(TCPoolChunk));
  EXPECT_EQ(owner.next, &pool->header);
  EXPECT_EQ(pool->header.size, rec.sizes[0]);
  std::vector<void*> items;
  std::set<void*> distinct;
  for (int i = 0; i < 255; ++i) {
    void* it = nullptr;
    ASSERT_EQ(ip_allocPoolItem(nullptr, pool, &it), 0u);
    for (uint64_t w : static_cast<Item*>(it)->payload) EXPECT_EQ(w, 0u);  // zeroed
    items.push_back(it);
    distinct.insert(it);
  }
  EXPECT_EQ(rec.calls, 1);
  void* last = nullptr;
  ASSERT_EQ(ip_allocPoolItem(nullptr, pool, &last), 0u);  // the 256th
  EXPECT_EQ(rec.calls, 2);
  EXPECT_NE(pool->nextChunk, nullptr);
  EXPECT_EQ(pool->header.next, &pool->nextChunk->header);  // registered after the first chunk
  EXPECT_EQ(pool->nextChunk->header.size, rec.sizes[1]);
  distinct.insert(last);
  EXPECT_EQ(distinct.size(), 256u);
  // Giving back and taking again in any order uses no allocation.
  for (int i = 0; i < 255; i += 2) ip_freePoolItem(nullptr, pool, &items[i]);
  EXPECT_EQ(items[0], nullptr);
  for (int i = 0; i < 255; i += 2) ASSERT_EQ(ip_allocPoolItem(nullptr, pool, &items[i]), 0u);
  EXPECT_EQ(rec.calls, 2);
  ASSERT_EQ(ip_freePool(nullptr, &pool), 0u);
  EXPECT_EQ(pool, nullptr);
  EXPECT_EQ(owner.next, &owner);
  EXPECT_EQ(ip_freePool(nullptr, &pool), 0u);  // nothing left to free twice
}

TEST_F(Pools, AChunkThatCannotBeMadeLeavesThePoolAsItWas) {
  TCBlockHeader owner{};
  ip_registerBlock(nullptr, &owner, 0, nullptr, nullptr);
  TCPoolChunk* pool = nullptr;
  rec.failAt = 1;
  EXPECT_EQ(ip_addPoolChunk(nullptr, &pool, sizeof(Item), 2, 0, &owner, nullptr, recAlloc, recFree,
                            nullptr),
            1u);
  EXPECT_EQ(pool, nullptr);
  rec.failAt = 3;
  ASSERT_EQ(ip_addPoolChunk(nullptr, &pool, sizeof(Item), 2, 0, &owner, nullptr, recAlloc, recFree,
                            nullptr),
            0u);
  EXPECT_EQ(pool->header.size, 0u);  // registered without a size
  void* a = nullptr;
  void* b = reinterpret_cast<void*>(1);
  ASSERT_EQ(ip_allocPoolItem(nullptr, pool, &a), 0u);
  EXPECT_EQ(ip_allocPoolItem(nullptr, pool, &b), 1u);  // the second chunk fails
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(pool->nextChunk, nullptr);
  rec.failAt = 0;
  ASSERT_EQ(ip_allocPoolItem(nullptr, pool, &b), 0u);  // the same item, now with its chunk
  EXPECT_NE(b, a);
  EXPECT_EQ(pool->nextChunk->header.size, 0u);
  const auto belowLink = static_cast<uint32_t>(sizeof(void*) - 1);
  EXPECT_EQ(
      ip_addPoolChunk(nullptr, &pool, belowLink, 2, 0, &owner, nullptr, recAlloc, recFree, nullptr),
      2u)
      << "an item smaller than its link";
  ip_freePool(nullptr, &pool);
}

}  // namespace
