// guarded_alloc.cpp: the document layer's guarded allocator.
//
// Every block carries its rounded size and a guard word before the data and the same guard
// word after it; a pair of counters keeps the bytes in use and their peak, so that ending an
// instance can tell whether everything was given back.  The dispatch layer's copy reports a
// damaged or foreign block on the standard error stream; the VUDA reader's copy is silent.
//
//   IoDebugAlloc, IoDebugFree, IoDebugBytesInUse, IoDebugBlockSize, IoDebugRealloc,
//   VudDebugAlloc, VudDebugFree, VudDebugBytesInUse, VudDebugBlockSize
//
// Notes
//   1. Layout, all words 32-bit in the machine's order: size, guard, data (size bytes), guard.
//      The data sits 8 bytes into a malloc block, so it keeps 8-byte alignment.
//   2. A block whose guards are damaged is kept (neither freed nor uncounted): freeing memory
//      that was written past would hide the fault, and the counters then make the end of the
//      instance answer kIoSequence.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "doclayer/iomrc.h"
#include "doclayer/vuda/vuda.h"

namespace {

constexpr uint32_t kHeaderBytes = 8;

uint32_t loadWord(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

void storeWord(uint8_t* p, uint32_t v) {
  memcpy(p, &v, 4);
}

void* guardedAlloc(uint32_t size, IoDebugCounters* counters) {
  if (counters == nullptr || size == 0) return nullptr;
  uint64_t rounded = (uint64_t{size} + 3) & ~uint64_t{3};
  if (rounded > 0xFFFFFFFFu - 12) return nullptr;
  auto* raw = static_cast<uint8_t*>(malloc(rounded + 12));
  if (raw == nullptr) return nullptr;
  counters->current += static_cast<uint32_t>(rounded);
  if (counters->current > counters->peak) counters->peak = counters->current;
  storeWord(raw, static_cast<uint32_t>(rounded));
  storeWord(raw + 4, kIoGuardWord);
  storeWord(raw + kHeaderBytes + rounded, kIoGuardWord);
  return raw + kHeaderBytes;
}

void say(bool verbose, const char* text) {
  if (verbose) fputs(text, stderr);
}

void guardedFree(void* block, IoDebugCounters* counters, bool verbose) {
  if (counters == nullptr || block == nullptr) return;
  if ((reinterpret_cast<uintptr_t>(block) & 3) != 0) {
    say(verbose, "Invalid memory free, buffer is not long aligned\n");
    return;
  }
  uint8_t* raw = static_cast<uint8_t*>(block) - kHeaderBytes;
  uint32_t size = loadWord(raw);
  if (size < 4) {
    say(verbose, "Memory corruption, memory before buffer invalid\n");
    return;
  }
  if (loadWord(raw + 4) != kIoGuardWord) {
    say(verbose, "Memory key corrupted, memory before buffer invalid\n");
    return;
  }
  if (loadWord(raw + kHeaderBytes + size) != kIoGuardWord) {
    say(verbose, "Memory key corrupted, memory after buffer invalid\n");
    return;
  }
  counters->current -= size;
  free(raw);
}

uint32_t blockSize(const void* block, const IoDebugCounters* counters, bool verbose) {
  if (counters == nullptr || block == nullptr) return 0;
  if ((reinterpret_cast<uintptr_t>(block) & 3) != 0) {
    say(verbose, "Invalid memory, buffer is not long aligned\n");
    return 0;
  }
  return loadWord(static_cast<const uint8_t*>(block) - kHeaderBytes);
}

}  // namespace

void* IoDebugAlloc(uint32_t size, uint32_t, void* counters) {
  return guardedAlloc(size, static_cast<IoDebugCounters*>(counters));
}

void IoDebugFree(void* block, uint32_t, void* counters) {
  guardedFree(block, static_cast<IoDebugCounters*>(counters), true);
}

uint32_t IoDebugBytesInUse(const IoDebugCounters* counters) {
  return counters != nullptr ? counters->current : 0;
}

uint32_t IoDebugBlockSize(const void* block, const IoDebugCounters* counters) {
  return blockSize(block, counters, true);
}

// Realloc over an instance's allocator.  The old size comes from the guarded block header, so
// it is only meaningful while the instance allocates through the guarded allocator.
void* IoDebugRealloc(void* block, uint32_t size, uint32_t kind, const IoMemFuncs* instance) {
  if (kind != 0 || instance == nullptr || instance->alloc == nullptr) return nullptr;
  void* fresh = instance->alloc(size, 0, instance->user);
  if (fresh == nullptr) return nullptr;
  if (block != nullptr) {
    uint32_t old = loadWord(static_cast<const uint8_t*>(block) - kHeaderBytes);
    memcpy(fresh, block, old < size ? old : size);
    instance->free(block, old, instance->user);
  }
  return fresh;
}

void* VudDebugAlloc(uint32_t size, uint32_t, void* counters) {
  return guardedAlloc(size, static_cast<IoDebugCounters*>(counters));
}

void VudDebugFree(void* block, uint32_t, void* counters) {
  guardedFree(block, static_cast<IoDebugCounters*>(counters), false);
}

uint32_t VudDebugBytesInUse(const IoDebugCounters* counters) {
  return counters != nullptr ? counters->current : 0;
}

uint32_t VudDebugBlockSize(const void* block, const IoDebugCounters* counters) {
  return blockSize(block, counters, false);
}
