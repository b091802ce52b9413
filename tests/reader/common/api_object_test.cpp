// Object framework: handle ids and lookup, error frames, owned-pointer arrays, result maps.

#include "reader/common/api_object.h"

#include <gtest/gtest.h>

namespace {

// Exercises the object framework through a minimal concrete instance, since handles, error frames
// and allocation all hang off one. The handle test makes and deletes objects to watch ids and
// lookup, and the error test follows a code from the frame it is set in to the scope's release.
// The allocation test counts callbacks, while the array and result tests need no instance. Handle
// ids and Counted::live are shared by the whole process, so ids are compared with each other and
// not with fixed numbers.
class TestInstance : public ApiInstance {
 public:
  int32_t SetLibraryError(uint32_t) override { return 0; }
};

// Derives straight from HandleObject, which gives FindHandleAs<ApiInstance> a live id of the wrong
// kind to refuse.
class OtherObject : public HandleObject {};

TEST(HandleObjects, IdsGrowAndLookupFindsOnlyLiveObjects) {
  auto* a = new TestInstance();
  auto* b = new OtherObject();
  EXPECT_EQ(b->id(), a->id() + 1);
  EXPECT_EQ(HandleListFront(), b);
  EXPECT_EQ(FindHandleObject(a->id()), a);
  // The id is copied out because the object can't be asked for it once deleted.
  uint32_t idA = a->id();
  delete a;
  EXPECT_EQ(FindHandleObject(idA), nullptr);
  EXPECT_EQ(FindHandleObject(b->id()), b);
  auto* c = new TestInstance();
  EXPECT_EQ(c->id(), b->id() + 1);  // ids are never reused
  // A handle of another kind is an unknown handle, never used as the other kind.
  EXPECT_EQ(FindHandleAs<ApiInstance>(b->id()), nullptr);
  EXPECT_EQ(FindHandleAs<ApiInstance>(c->id()), c);
  delete b;
  delete c;
}

TEST(ErrorFrames, FirstErrorWinsAndFramesAreReused) {
  TestInstance inst;
  ASSERT_EQ(inst.Init(), 1);
  ASSERT_NE(inst.state(), nullptr);
  EXPECT_EQ(inst.state()->mmxFlag, 0u);
  {
    ErrorScope scope(&inst);
    EXPECT_EQ(inst.ClearError(), 0);
    EXPECT_EQ(inst.SetError(ZK_RESULT_OUTOFMEMORY, 1, 0), ZK_RESULT_OUTOFMEMORY);
    // The second code is dropped: the call returns the code already held, and the detail stays 1
    // instead of becoming 2.
    EXPECT_EQ(inst.SetError(ZK_RESULT_BADPARAM, 2, 0), ZK_RESULT_OUTOFMEMORY);
    EXPECT_EQ(inst.CurrentFrame()->detail, 1u);
    EXPECT_EQ(scope.Release(), ZK_RESULT_OUTOFMEMORY);
  }
  EXPECT_EQ(inst.GetError(), 0);  // the frame below is untouched
  {
    ErrorScope scope(&inst);
    EXPECT_EQ(inst.GetError(), ZK_RESULT_OUTOFMEMORY);  // reused frame until cleared
    inst.ClearError();
    EXPECT_EQ(inst.GetError(), 0);
  }
  // Popping below the frames leaves GetError and ClearError answering internal error.
  inst.PopErrorFrame();
  EXPECT_EQ(inst.GetError(), ZK_RESULT_INTERNALERROR);
  EXPECT_EQ(inst.ClearError(), ZK_RESULT_INTERNALERROR);
  // The pop above left no current frame. Pushing makes one current again, and it reads 0 because
  // no error was set at that level.
  inst.PushErrorFrame();
  EXPECT_EQ(inst.GetError(), 0);
}

TEST(ApiObjects, AreAllocatedAndFreedThroughTheirOwner) {
  // Declared before the instance and so destroyed after it, which keeps the counters valid for
  // anything the instance frees while being destroyed. The callbacks capture nothing, as plain
  // function pointers require, and reach the counters through the user pointer.
  struct Counts {
    int allocs = 0, frees = 0;
  } counts;
  AllocatorDesc desc{sizeof(AllocatorDesc),
                     &counts,
                     [](void* u, size_t n) {
                       ++static_cast<Counts*>(u)->allocs;
                       return malloc(n);
                     },
                     [](void* u, size_t n, size_t s) {
                       ++static_cast<Counts*>(u)->allocs;
                       return calloc(n, s);
                     },
                     [](void*, void* p, size_t n) { return realloc(p, n); },
                     [](void* u, void* p) {
                       ++static_cast<Counts*>(u)->frees;
                       free(p);
                     }};
  TestInstance inst;
  inst.SetAllocator(&desc);
  ASSERT_EQ(inst.Init(), 1);
  // Read after Init, so that whatever Init allocates stays out of the difference.
  int before = counts.allocs;
  // Passing the instance to operator new draws the memory from its allocator. The plain delete
  // below must return it to the same one, as the free count shows.
  ApiObject* obj = new (&inst) ApiObject(&inst);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(counts.allocs, before + 1);
  EXPECT_EQ(obj->IsFailed(), 0);
  // The error is set on the instance, yet the object reports failure: IsFailed follows its owner's
  // state.
  inst.SetError(ZK_RESULT_BADPARAM, 0, 0);
  EXPECT_EQ(obj->IsFailed(), 1);
  int freesBefore = counts.frees;
  delete obj;
  EXPECT_EQ(counts.frees, freesBefore + 1);
  // A descriptor lacking a callback changes nothing.
  AllocatorDesc partial = desc;
  partial.free = nullptr;
  inst.SetAllocator(&partial);
  void* p = inst.Alloc(8);
  inst.Free(p);
  // One free came from deleting the object and one from this block, so the first descriptor is
  // still in use.
  EXPECT_EQ(counts.frees, freesBefore + 2);
}

struct Counted {
  static int live;
  Counted() { ++live; }
  virtual ~Counted() { --live; }
};
int Counted::live = 0;

TEST(PtrArrays, GrowByTheAutomaticStep) {
  struct Case {
    int32_t from;
    int32_t expectedCapacity;
  };
  // The expected steps fit an eighth of the old size held between 4 and 1024: 9 grows by 4, 4000
  // by 500, and 10000 by 1024 instead of 1250.
  for (Case c : {Case{9, 13}, Case{4000, 4500}, Case{10000, 11024}}) {
    PtrArray<Counted> array;
    ASSERT_TRUE(array.SetSize(c.from));
    EXPECT_EQ(array.capacity(), c.from);
    ASSERT_TRUE(array.SetSize(c.from + 1));
    EXPECT_EQ(array.capacity(), c.expectedCapacity) << c.from;
    EXPECT_EQ(array[c.from], nullptr);
  }
  {
    PtrArray<Counted> array;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(array.Append(new Counted()), i);
    EXPECT_EQ(Counted::live, 20);
    // Shrinking deletes the 15 objects cut off; the other 5 go with the array at the end of the
    // block.
    array.SetSize(5);
    EXPECT_EQ(Counted::live, 5);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(Results, SuccessTestAndMaps) {
  struct Case {
    int32_t (*map)(uint32_t);
    uint32_t in;
    int32_t out;
  };
  // The same number means different things to each map: 6 becomes -2004 for MapIoResult but -1011
  // for MapLibraryResult.
  const Case maps[] = {
      {MapIoResult, 0, 0},           {MapIoResult, 1, -1000},        {MapIoResult, 6, -2004},
      {MapIoResult, 23, -2000},      {MapIoResult, 2, -1012},        {MapIoResult, 10000, -1012},
      {MapIoResult, 2000, -2000},    {MapIoResult, 2002, -2000},     {MapIoResult, 19, -2000},
      {MapIoResult, 20, -2000},      {MapIoResult, 12, -1012},       {MapIoResult, 21, -1012},
      {MapJbig2Result, 0, 0},        {MapJbig2Result, 1, -1000},     {MapJbig2Result, 2, -2000},
      {MapJbig2Result, 6, -2004},    {MapJbig2Result, 107, -2000},   {MapJbig2Result, 118, -2000},
      {MapJbig2Result, 2003, -2000}, {MapJbig2Result, 10005, -1000}, {MapJbig2Result, 10006, -1012},
      {MapLibraryResult, 0, 0},      {MapLibraryResult, 1, -1000},   {MapLibraryResult, 6, -1011},
      {MapLibraryResult, 14, -1014}, {MapLibraryResult, 17, -1020},  {MapLibraryResult, 5000, 2},
      {MapLibraryResult, 2, -1012},
  };
  const Case colourMaps[] = {
      {MapColorModuleResult, 0, 0},     {MapColorModuleResult, 2, -1001},
      {MapColorModuleResult, 3, -1017}, {MapColorModuleResult, 4, -1016},
      {MapColorModuleResult, 5, -1011}, {MapColorModuleResult, 6, -1000},
      {MapColorModuleResult, 1, -1012},
  };
  for (const Case& c : maps) EXPECT_EQ(c.map(c.in), c.out) << c.in;
  for (const Case& c : colourMaps) EXPECT_EQ(c.map(c.in), c.out) << c.in;
  for (int32_t kept : {0, -1000, -1001, -1011}) EXPECT_EQ(MapInternalResult(kept), kept);
  // Any code outside the kept set collapses to -1012, even one that is already a negative result
  // such as -2000.
  for (int32_t other : {1, -1007, -2000, -1012}) EXPECT_EQ(MapInternalResult(other), -1012);
  struct Success {
    int32_t code;
    int32_t ok;
  };
  // Success is a range, not just zero: 9999 still passes, while 10000 and negative codes fail.
  for (Success s : {Success{0, 1}, Success{500, 1}, Success{9999, 1}, Success{10000, 0},
                    Success{-1, 0}, Success{-1012, 0}}) {
    EXPECT_EQ(IsSuccessResult(s.code), s.ok) << s.code;
  }
  // The trailing space is part of the name and the comparison is exact.
  EXPECT_STREQ(ResultName(-2000), "ZK_RESULT_BADFILEFORMAT ");
  EXPECT_STREQ(ResultName(-4014), "ZK_RESULT_OCR_FATAL");
  EXPECT_EQ(ResultName(-1019), nullptr);
  EXPECT_EQ(TheColorModule().IsLoaded(), 0);
  // Load's 5 is a colour module code, which MapColorModuleResult turns into -1011.
  EXPECT_EQ(TheColorModule().Load(), 5u);
}

}  // namespace
