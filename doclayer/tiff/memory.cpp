// memory.cpp: memory of the TIFF / TIFF-FX reader: its guarded allocator, the adapters that
// let the image library allocate through an instance, the stream lock hooks and the library
// state of an instance.
//
//   TfxDebugAlloc, TfxDebugFree, TfxDebugBytesInUse, TfxDebugBlockSize, wp_TfxIpwMalloc,
//   wp_TfxIpwCalloc, wp_TfxIpwRealloc, wp_TfxIpwFree, wp_TfxLockFile, wp_TfxUnlockFile,
//   wp_TfxIPWState, tfxAlloc, tfxFree
//
// Notes
//   1. The reader's guarded allocator is the dispatch layer's (same block layout, same reports
//      of a damaged block on the error stream); its size word lets the realloc adapter find
//      the old size, so that adapter presumes this allocator.

#include <cstdio>
#include <cstring>

#include "doclayer/tiff/tfx_internal.h"

void* TfxDebugAlloc(uint32_t size, uint32_t kind, void* counters) {
  return IoDebugAlloc(size, kind, counters);
}

void TfxDebugFree(void* block, uint32_t size, void* counters) {
  IoDebugFree(block, size, counters);
}

uint32_t TfxDebugBytesInUse(const IoDebugCounters* counters) {
  return IoDebugBytesInUse(counters);
}

uint32_t TfxDebugBlockSize(const void* block, const IoDebugCounters* counters) {
  return IoDebugBlockSize(block, counters);
}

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
  if (count != 0 && size > 0xFFFFFFF0u / count) return nullptr;
  void* block = wp_TfxIpwMalloc(count * size, flag, instance);
  if (block != nullptr) memset(block, 0, count * size);
  return block;
}

void* wp_TfxIpwRealloc(void* block, size_t size, uint32_t flag, void* instance) {
  if (flag != 0 || instance == nullptr) return nullptr;
  auto* in = static_cast<TfxInstance*>(instance);
  uint32_t oldSize = block != nullptr
                         ? TfxDebugBlockSize(block, static_cast<const IoDebugCounters*>(in->user))
                         : 0;
  void* fresh = wp_TfxIpwMalloc(size, flag, instance);
  if (fresh == nullptr) return nullptr;
  if (block != nullptr) {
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
  return lock == nullptr ? kIoInternal : kIoOk;
}

uint32_t wp_TfxUnlockFile(uint32_t* lock) {
  return lock == nullptr ? kIoInternal : kIoOk;
}

uint32_t wp_TfxIPWState(TfxDoc* doc, IPWState** state) {
  if (state != nullptr) *state = nullptr;
  if (doc == nullptr || doc->file == nullptr || state == nullptr) return kIoBadParam;
  TfxInstance* instance = doc->file->instance;
  if (instance->state == nullptr) {
    IPWState* made = nullptr;
    uint32_t rc =
        w_createState(wp_TfxIpwMalloc, wp_TfxIpwCalloc, wp_TfxIpwRealloc, wp_TfxIpwFree, instance,
                      wp_TfxIpwMalloc, wp_TfxIpwCalloc, wp_TfxIpwRealloc, wp_TfxIpwFree, instance,
                      nullptr, stderr, 0, nullptr, nullptr, &made);
    if (rc != kIoOk) return rc;
    instance->state = made;
    instance->ownsState = 1;
  }
  *state = instance->state;
  return kIoOk;
}
