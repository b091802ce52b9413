// tfxmem.cpp: memory of the TIFF / TIFF-FX reader: its guarded allocator, the adapters that
// let the image library allocate through an instance, the stream lock hooks and the library
// state of an instance.
//
//   TfxDebugAlloc, TfxDebugFree, TfxDebugBytesInUse, TfxDebugBlockSize, wp_TfxIpwMalloc,
//   wp_TfxIpwCalloc, wp_TfxIpwRealloc, wp_TfxIpwFree, wp_TfxLockFile, wp_TfxUnlockFile,
//   wp_TfxIPWState, tfxAlloc, tfxFree
//
// Notes
//   1. A guarded block is {u32 size rounded up to 4, u32 guard, data, u32 guard}; the size
//      word lets the realloc adapter find the old size, so that adapter presumes this
//      allocator.
//   2. A damaged block is reported on the error stream and kept: it stays counted, so that
//      ending the instance answers 21.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "doclayer/tfxint.h"

namespace {

// Written on both sides of the data; a changed copy shows that something wrote outside the block.
constexpr uint32_t kGuard = 0x75c38a19;
// Bytes before the data: the size word and the front guard, four each.
constexpr uint32_t kHeader = 8;

// memcpy reads the word without any alignment or aliasing demand on the byte pointer.
uint32_t loadWord(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

void storeWord(uint8_t* p, uint32_t v) {
  memcpy(p, &v, 4);
}

}  // namespace

// A request for 10 bytes is rounded to 12 and takes 24: size at offset 0, guard at 4, data from 8
// to 19, guard at 20. The data is not cleared.
void* TfxDebugAlloc(uint32_t size, uint32_t, void* counters) {
  // The upper limit keeps the rounding below from wrapping round to a small number.
  if (counters == nullptr || size == 0 || size > 0xFFFFFFFFu - 15) return nullptr;
  uint32_t rounded = (size + 3) & ~3u;
  auto* block = static_cast<uint8_t*>(malloc(static_cast<size_t>(rounded) + 12));
  if (block == nullptr) return nullptr;
  auto* c = static_cast<TfxCounters*>(counters);
  // Counts rounded data bytes without the 12 of overhead, and only once malloc has succeeded.
  // TfxDebugFree subtracts the same stored figure.
  c->current += rounded;
  if (c->current > c->peak) c->peak = c->current;
  storeWord(block, rounded);
  storeWord(block + 4, kGuard);
  storeWord(block + kHeader + rounded, kGuard);
  return block + kHeader;
}

void TfxDebugFree(void* block, uint32_t, void* counters) {
  if (counters == nullptr || block == nullptr) return;
  if (reinterpret_cast<uintptr_t>(block) % 4 != 0) {
    fputs("Invalid memory free, buffer is not long aligned\n", stderr);
    return;
  }
  // The order of the checks matters: alignment before the words in front are read, and the front
  // guard before the size is used to find the rear one.
  uint8_t* base = static_cast<uint8_t*>(block) - kHeader;
  uint32_t size = loadWord(base);
  // Allocation rounds up to at least 4, so a smaller size word cannot be genuine.
  if (size < 4) {
    fputs("Memory corruption, memory before buffer invalid\n", stderr);
    return;
  }
  if (loadWord(base + 4) != kGuard) {
    fputs("Memory key corrupted, memory before buffer invalid\n", stderr);
    return;
  }
  if (loadWord(base + kHeader + size) != kGuard) {
    fputs("Memory key corrupted, memory after buffer invalid\n", stderr);
    return;
  }
  static_cast<TfxCounters*>(counters)->current -= size;
  free(base);
}

uint32_t TfxDebugBytesInUse(const void* counters) {
  return counters != nullptr ? static_cast<const TfxCounters*>(counters)->current : 0;
}

uint32_t TfxDebugBlockSize(const void* block, const void* counters) {
  if (counters == nullptr || block == nullptr) return 0;
  if (reinterpret_cast<uintptr_t>(block) % 4 != 0) {
    fputs("Invalid memory, buffer is not long aligned\n", stderr);
    return 0;
  }
  // Gives the rounded size, so 12 for a request of 10. The guards are not checked here.
  return loadWord(static_cast<const uint8_t*>(block) - kHeader);
}

// The 64-bit size lets an oversized product be refused instead of being cut to 32 bits. Blocks
// come back zeroed, which the instance's allocator need not do itself.
void* tfxAlloc(TfxInstance* instance, uint64_t size) {
  if (instance == nullptr || instance->alloc == nullptr || size == 0 || size > 0xFFFFFFF0u) {
    return nullptr;
  }
  void* block = instance->alloc(static_cast<uint32_t>(size), 0, instance->user);
  if (block != nullptr) memset(block, 0, static_cast<size_t>(size));
  return block;
}

void tfxFree(TfxInstance* instance, void* block) {
  if (block != nullptr && instance != nullptr && instance->free != nullptr) {
    instance->free(block, 0, instance->user);
  }
}

void* wp_TfxIpwMalloc(size_t size, uint32_t flag, void* instance) {
  if (flag != 0 || instance == nullptr || size == 0 || size > 0xFFFFFFF0u) return nullptr;
  auto* in = static_cast<TfxInstance*>(instance);
  return in->alloc(static_cast<uint32_t>(size), 0, in->user);
}

void* wp_TfxIpwCalloc(size_t count, size_t size, uint32_t flag, void* instance) {
  // Dividing avoids overflow in the product: with count and size both 0x10000 the limit is 0xFFFF,
  // so the request fails. A zero count skips the division and is refused by wp_TfxIpwMalloc.
  if (count != 0 && size > 0xFFFFFFF0u / count) return nullptr;
  void* block = wp_TfxIpwMalloc(count * size, flag, instance);
  if (block != nullptr) memset(block, 0, count * size);
  return block;
}

// Always moves to a new block. If that cannot be had, or size is 0, it returns null and the old
// block remains valid and owned by the caller. A null block makes this a plain allocation.
void* wp_TfxIpwRealloc(void* block, size_t size, uint32_t flag, void* instance) {
  if (flag != 0 || instance == nullptr) return nullptr;
  auto* in = static_cast<TfxInstance*>(instance);
  uint32_t oldSize = block != nullptr ? TfxDebugBlockSize(block, in->user) : 0;
  void* fresh = wp_TfxIpwMalloc(size, flag, instance);
  if (fresh == nullptr) return nullptr;
  if (block != nullptr) {
    // Copies the smaller of the two sizes: growing from a recorded 12 to 20 copies 12, and the
    // rest is not cleared.
    memcpy(fresh, block, oldSize < size ? oldSize : size);
    in->free(block, 0, in->user);
  }
  return fresh;
}

void wp_TfxIpwFree(void* block, uint32_t flag, void* instance) {
  if (flag != 0 || instance == nullptr || block == nullptr) return;
  auto* in = static_cast<TfxInstance*>(instance);
  in->free(block, 0, in->user);
}

uint32_t wp_TfxLockFile(uint32_t* lock) {
  // Only the pointer is tested; the word it points to is neither read nor changed.
  return lock == nullptr ? kIoInternal : kIoOk;
}

uint32_t wp_TfxUnlockFile(uint32_t* lock) {
  return lock == nullptr ? kIoInternal : kIoOk;
}

uint32_t wp_TfxIPWState(TfxDoc* doc, IPWState** state) {
  if (state != nullptr) *state = nullptr;
  if (doc == nullptr || doc->file == nullptr || state == nullptr) return kIoBadParam;
  TfxInstance* instance = doc->file->instance;
  // The state is made on first use and then shared by every document of the instance. A failed
  // creation stores nothing, so the next call tries again.
  if (instance->state == nullptr) {
    IPWState* made = nullptr;
    uint32_t rc =
        w_createState(wp_TfxIpwMalloc, wp_TfxIpwCalloc, wp_TfxIpwRealloc, wp_TfxIpwFree, instance,
                      wp_TfxIpwMalloc, wp_TfxIpwCalloc, wp_TfxIpwRealloc, wp_TfxIpwFree, instance,
                      nullptr, stderr, 0, nullptr, nullptr, &made);
    if (rc != 0) return rc;
    instance->state = made;
    instance->ownsState = 1;
  }
  *state = instance->state;
  return kIoOk;
}
