// The library state, its block allocator and the list.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "jbig2/jb2.h"
#include "tests/jbig2/support/page_decoders.h"

namespace {

void* testMalloc(uint32_t n) {
  return std::malloc(n);
}
void testFree(void* p) {
  std::free(p);
}
void* testCalloc(uint32_t c, uint32_t n) {
  return std::calloc(c, n);
}

TEST(VekStateCreate, RefusesMissingPointersWithoutCreatingAnything) {
  std::vector<std::string> reports;
  EXPECT_EQ(VekState_create(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), kJb2NullPointer);
  const VekMemFuncs noRealloc = {testMalloc, testFree, testCalloc, nullptr};
  VekState* state = reinterpret_cast<VekState*>(1);
  EXPECT_EQ(VekState_create(&state, &noRealloc, nullptr, nullptr, nullptr, 0, 0), kJb2NullPointer);
  EXPECT_EQ(state, reinterpret_cast<VekState*>(1));
  // The temporary reporter tells the failure when a callback is given.
  EXPECT_EQ(
      VekState_create(
          &state, &noRealloc, nullptr, &reports,
          [](void* user, int32_t code, const char* text) {
            static_cast<std::vector<std::string>*>(user)->push_back(std::to_string(code) + text);
          },
          0, 0),
      kJb2NullPointer);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "118Unexpected NULL pointer");
}

TEST(VekBlockAllocator, ChunksFreeListsAndSharedRecords) {
  VekState* state = jb2test::newState(nullptr);
  auto* sm = static_cast<VekSmAllocator*>(state->smContext);
  std::set<void*> blocks;
  void* b = nullptr;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(VekSm_alloc(sm, 1, &b), kJb2Ok);
    blocks.insert(b);
  }
  EXPECT_EQ(sm->grownMask, 1u << 1);
  ASSERT_EQ(VekSm_alloc(sm, 1, &b), kJb2Ok);  // the 1001st: a second chunk
  EXPECT_EQ(blocks.count(b), 0u);
  void* released = *blocks.begin();
  VekSm_free(sm, 1, released);
  ASSERT_EQ(VekSm_alloc(sm, 1, &b), kJb2Ok);
  EXPECT_EQ(b, released);
  // Classes 2 and 3 come from one free list; classes 4 and 5 from class 6's.
  EXPECT_EQ(sm->classList[2], sm->classList[3]);
  EXPECT_EQ(sm->classList[4], sm->classList[6]);
  EXPECT_EQ(VekSm_classSize(8), -1);
  EXPECT_EQ(VekSm_classSize(-1), -1);
  EXPECT_GE(VekSm_classSize(1), static_cast<int32_t>(sizeof(AdtListNode)));
  // Destroying the state releases the chunks, though the blocks were never given back.
  VekState_destroy(&state);
  EXPECT_EQ(state, nullptr);
}

TEST(AdtListOps, AppendInsertRemoveFindConcat) {
  VekState* state = jb2test::newState(nullptr);
  AdtList* a = nullptr;
  AdtList* b = nullptr;
  ASSERT_EQ(adtListNew(&a, state), kJb2Ok);
  ASSERT_EQ(adtListNew(&b, state), kJb2Ok);
  int items[5] = {};
  AdtListNode* n0 = nullptr;
  adtListAppend(a, &items[0], &n0);
  adtListAppend(a, &items[2], nullptr);
  adtListInsert(a, n0, &items[1], nullptr);
  adtListInsert(a, nullptr, &items[3], nullptr);
  adtListAppend(b, &items[4], nullptr);
  adtListConcat(a, b);
  std::vector<int*> order;
  for (AdtListNode* n = a->first; n != nullptr; n = n->next)
    order.push_back(static_cast<int*>(n->data));
  EXPECT_EQ(order, (std::vector<int*>{&items[3], &items[0], &items[1], &items[2], &items[4]}));
  EXPECT_EQ(a->count, 5u);
  EXPECT_EQ(a->last->owner, a);
  AdtListNode* found = nullptr;
  adtListFind(a, &items[1], &found);
  ASSERT_NE(found, nullptr);
  AdtListNode* next = nullptr;
  adtListRemoveNext(found, &next);
  EXPECT_EQ(next->data, &items[2]);
  EXPECT_EQ(a->count, 4u);
  adtListFree(a);
  VekState_destroy(&state);
}

}  // namespace
