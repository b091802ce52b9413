// vek_state.cpp: the JBIG2 library state, its block allocator and its reporter.
//
// Every allocation of the library goes through the four memory functions of a VekState (the C
// runtime's by default); small fixed-size blocks (list heads and nodes) come from a block
// allocator, the library's own unless the caller gives one; failures go to the reporter.
//
//   VekState_create, VekState_destroy, VekState_createIpwState, VekState_initIpwState,
//   VekState_destroyIpwState, VekState_freeIpwStateInPlace, VekState_setBlockClasses,
//   VekSm_new, VekSm_delete, VekSm_alloc, VekSm_free, VekSm_setClasses, VekSm_classSize,
//   VekAssert_init, VekAssert_free, vekIpwMalloc, vekIpwCalloc, vekIpwRealloc, vekIpwFree,
//   vekIpwReportError, vekReport, vekTrace, vekAlloc, vekAllocZeroed
//
// Notes
//   1. Block sizes follow the records of this build: class 1 holds a list head or node (four
//      pointers here), and every block is a multiple of the pointer size, so the free link a
//      free block holds in its first word is always aligned.
//   2. A chunk starts with one aligned header word (the chunk link), then its blocks.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imagelib/ipwstate.h"
#include "jbig2/jb2.h"
#include "jbig2/messages/vek_err.h"

namespace {

// Rounds up to a multiple of the pointer size: with 8-byte pointers, 20 becomes (20 + 7) / 8 * 8 =
// 24.
constexpr uint32_t roundToWord(size_t n) {
  return static_cast<uint32_t>((n + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*));
}
// The larger of the two records, so that one class can serve heads and nodes alike.
constexpr uint32_t kListBlock =
    roundToWord(sizeof(AdtListNode) > sizeof(AdtList) ? sizeof(AdtListNode) : sizeof(AdtList));
constexpr uint32_t kClassSize[kVekSmClasses] = {roundToWord(8),  kListBlock < 16 ? 16 : kListBlock,
                                                roundToWord(20), roundToWord(24),
                                                roundToWord(28), roundToWord(32),
                                                roundToWord(40), roundToWord(124)};
constexpr uint32_t kBlocksPerChunk[kVekSmClasses] = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 100};
// The link needs only one pointer, but a header of the strictest alignment keeps the first block
// of a chunk as aligned as the chunk itself.
constexpr uint32_t kChunkHeader = alignof(std::max_align_t);

// The C runtime's memory functions, the state's when the caller gives none; a size of 0 takes
// one byte, so a block is never NULL for being empty.
void* runtimeMalloc(uint32_t n) {
  return std::malloc(n ? n : 1);
}
void runtimeFree(void* p) {
  std::free(p);
}
void* runtimeCalloc(uint32_t c, uint32_t n) {
  return std::calloc(c ? c : 1, n ? n : 1);
}
// Raising 0 to 1 matters most here: realloc with size 0 may free the block in some C runtimes,
// leaving the caller with a dead pointer.
void* runtimeRealloc(void* p, uint32_t n) {
  return std::realloc(p, n ? n : 1);
}
constexpr VekMemFuncs kRuntimeMemFuncs = {runtimeMalloc, runtimeFree, runtimeCalloc,
                                          runtimeRealloc};

int32_t smAllocHook(void* context, int32_t cls, void** out) {
  return VekSm_alloc(static_cast<VekSmAllocator*>(context), cls, out);
}
void smFreeHook(void* context, int32_t cls, void* block) {
  VekSm_free(static_cast<VekSmAllocator*>(context), cls, block);
}

// Without a reporter or a callback the failure is dropped silently; without a text the message for
// the code stands in.
void reportTo(const VekReporter* reporter, int32_t code, const char* text) {
  if (reporter != nullptr && reporter->fn != nullptr) {
    reporter->fn(reporter->user, code, text != nullptr ? text : VekErr_string(code));
  }
}

}  // namespace

// ---- image-library hooks: the user word is the VekState, the flag is ignored ----

void* vekIpwMalloc(size_t n, uint32_t, void* user) {
  // The state's functions take 32-bit sizes. A larger request fails here instead of being cut:
  // 0x100000001 would otherwise ask for 1 byte.
  return n > UINT32_MAX ? nullptr : static_cast<VekState*>(user)->malloc(static_cast<uint32_t>(n));
}

void* vekIpwCalloc(size_t c, size_t n, uint32_t, void* user) {
  if (c > UINT32_MAX || n > UINT32_MAX) return nullptr;
  return static_cast<VekState*>(user)->calloc(static_cast<uint32_t>(c), static_cast<uint32_t>(n));
}

void* vekIpwRealloc(void* p, size_t n, uint32_t, void* user) {
  // On a refused size nothing has touched p, so the caller still owns the old block.
  return n > UINT32_MAX ? nullptr
                        : static_cast<VekState*>(user)->realloc(p, static_cast<uint32_t>(n));
}

void vekIpwFree(void* p, uint32_t, void* user) {
  static_cast<VekState*>(user)->free(p);
}

// Unlike the memory hooks, this one receives the reporter as its user word, not the state.
// Whatever the image library reports goes out under the one code kJb2ImageLibrary, with the
// library's own text.
int32_t vekIpwReportError(void* reporter, const char* text) {
  reportTo(static_cast<const VekReporter*>(reporter), kJb2ImageLibrary, text);
  return 0;
}

// Hands the code back unchanged, so a failing function can report and return in one statement; a
// NULL state only skips the report.
int32_t vekReport(const VekState* state, int32_t code, const char* text) {
  if (state != nullptr) reportTo(state->reporter, code, text);
  return code;
}

void vekTrace(const VekState* state, const char* format, ...) {
  if (state == nullptr || state->reporter == nullptr || state->reporter->fn == nullptr) return;
  // vsnprintf cuts longer messages to 63 characters and the terminator.
  char text[64];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  state->reporter->fn(state->reporter->user, kJb2Trace, text);
}

// The size is 64 bits wide so that the limit is tested before narrowing. NULL stands for both an
// oversized request and a failed allocation, and neither is reported here.
void* vekAlloc(VekState* state, uint64_t size) {
  if (size > kMaxBufferBytes) return nullptr;
  return state->malloc(static_cast<uint32_t>(size));
}

void* vekAllocZeroed(VekState* state, uint64_t size) {
  if (size > kMaxBufferBytes) return nullptr;
  return state->calloc(1, static_cast<uint32_t>(size));
}

// ---- state ----

int32_t VekState_create(VekState** out, const VekMemFuncs* mem, const VekSmFuncs* sm, void* user,
                        VekErrorFn fn, uint8_t withIpwState, uint8_t withIpwStateInPlace) {
  // Until the state has a reporter of its own, failures go through this one on the stack.
  const VekReporter temporary = {user, fn};
  if (out == nullptr) {
    reportTo(&temporary, kJb2NullPointer, nullptr);
    return kJb2NullPointer;
  }
  if ((mem != nullptr && (mem->malloc == nullptr || mem->free == nullptr ||
                          mem->calloc == nullptr || mem->realloc == nullptr)) ||
      (sm != nullptr && (sm->alloc == nullptr || sm->free == nullptr))) {
    reportTo(&temporary, kJb2NullPointer, nullptr);
    return kJb2NullPointer;
  }
  const VekMemFuncs* table = mem != nullptr ? mem : &kRuntimeMemFuncs;
  // Zeroed memory is a requirement: after a later failure VekState_destroy runs on the half-built
  // state and tells by NULL fields what was never made.
  auto* state = static_cast<VekState*>(table->calloc(1, sizeof(VekState)));
  if (state == nullptr) {
    reportTo(&temporary, kJb2NoMemory, nullptr);
    return kJb2NoMemory;
  }
  // These four pointers must stay the first members of VekState, in the order of VekMemFuncs,
  // because VekState_destroy passes the state itself as such a table.
  state->malloc = table->malloc;
  state->free = table->free;
  state->calloc = table->calloc;
  state->realloc = table->realloc;
  int32_t rc = kJb2Ok;
  // Comes before the allocator and the image states, which report through state->reporter. Without
  // fn it stays NULL and the state is silent.
  if (fn != nullptr) rc = VekAssert_init(&state->reporter, table, user, fn);
  if (rc == kJb2Ok) {
    if (sm != nullptr) {
      state->smContext = sm->context;
      state->smAlloc = sm->alloc;
      state->smFree = sm->free;
    } else {
      state->flags |= kVekOwnBlockAllocator;
      VekSmAllocator* own = nullptr;
      // If this fails, own is still NULL, and VekState_destroy skips the allocator although the
      // flag is already set.
      rc = VekSm_new(state, &own);
      state->smContext = own;
      state->smAlloc = smAllocHook;
      state->smFree = smFreeHook;
    }
  }
  if (rc == kJb2Ok && withIpwState != 0) rc = VekState_createIpwState(state);
  if (rc == kJb2Ok && withIpwStateInPlace != 0) rc = VekState_initIpwState(state);
  if (rc != kJb2Ok) {
    // Releases whatever was built; *out is written only on success.
    VekState_destroy(&state);
    return rc;
  }
  *out = state;
  return kJb2Ok;
}

int32_t VekState_destroy(VekState** p) {
  if (p == nullptr) return kJb2Ok;
  VekState* state = *p;
  *p = nullptr;
  if (state == nullptr) return kJb2Ok;
  // An allocator supplied by the caller is left alone. Deleting the library's own one frees its
  // chunks, and with them any list head or node still in use, so lists must not be touched
  // afterwards.
  if ((state->flags & kVekOwnBlockAllocator) != 0 && state->smContext != nullptr) {
    auto* own = static_cast<VekSmAllocator*>(state->smContext);
    VekSm_delete(&own);
  }
  // The image states go before the reporter and the state, since their hooks were given both as
  // user words.
  VekState_freeIpwStateInPlace(state);
  VekState_destroyIpwState(state);
  void* reporter = state->reporter;
  VekAssert_free(&reporter, reinterpret_cast<const VekMemFuncs*>(state));
  // The state goes last, as the release steps above all read its function pointers.
  state->free(state);
  return kJb2Ok;
}

int32_t VekState_createIpwState(VekState* state) {
  if (state == nullptr) return kJb2BadParam;
  // A second call keeps the existing image state and succeeds.
  if (state->ipwState != nullptr) return kJb2Ok;
  return static_cast<int32_t>(w_createState(vekIpwMalloc, vekIpwCalloc, vekIpwRealloc, vekIpwFree,
                                            state, vekIpwMalloc, vekIpwCalloc, vekIpwRealloc,
                                            vekIpwFree, state, vekIpwReportError, state->reporter,
                                            0, nullptr, nullptr, &state->ipwState));
}

int32_t VekState_initIpwState(VekState* state) {
  if (state == nullptr) return kJb2BadParam;
  if (state->ipwStateInPlace != nullptr) return kJb2Ok;
  // The image library names the size and this code supplies the memory. The block is stored in the
  // state only after i_initState succeeds; on failure it is freed here and the field stays NULL,
  // so a later call can try again.
  uint32_t size = 0;
  uint32_t rc = i_getStateSize(&size);
  if (rc != 0) return static_cast<int32_t>(rc);
  auto* block = static_cast<IPWState*>(state->malloc(size));
  if (block == nullptr) return vekReport(state, kJb2NoMemory);
  rc = i_initState(block, vekIpwMalloc, vekIpwCalloc, vekIpwRealloc, vekIpwFree, state,
                   vekIpwMalloc, vekIpwCalloc, vekIpwRealloc, vekIpwFree, state, vekIpwReportError,
                   state->reporter, 0, nullptr, nullptr, static_cast<int32_t>(size));
  if (rc != 0) {
    state->free(block);
    return static_cast<int32_t>(rc);
  }
  state->ipwStateInPlace = block;
  return kJb2Ok;
}

int32_t VekState_destroyIpwState(VekState* state) {
  if (state == nullptr) return kJb2BadParam;
  if (state->ipwState != nullptr) w_destroyState(&state->ipwState);
  state->ipwState = nullptr;
  return kJb2Ok;
}

int32_t VekState_freeIpwStateInPlace(VekState* state) {
  if (state == nullptr) return kJb2BadParam;
  // Only the memory is given back; no call into the image library is made, unlike for the state
  // from w_createState.
  if (state->ipwStateInPlace != nullptr) state->free(state->ipwStateInPlace);
  state->ipwStateInPlace = nullptr;
  return kJb2Ok;
}

int32_t VekState_setBlockClasses(VekState* state, uint32_t mask) {
  if (state == nullptr) return kJb2BadParam;
  // The mask has no meaning for a caller's allocator, so the call succeeds without effect.
  if ((state->flags & kVekOwnBlockAllocator) == 0) return kJb2Ok;
  if (state->smContext == nullptr) return vekReport(state, kJb2NullPointer);
  VekSm_setClasses(static_cast<VekSmAllocator*>(state->smContext), mask);
  return kJb2Ok;
}

// ---- block allocator ----

int32_t VekSm_new(VekState* state, VekSmAllocator** out) {
  if (state == nullptr) return kJb2BadParam;
  if (out == nullptr) return vekReport(state, kJb2NullPointer);
  auto* sm = static_cast<VekSmAllocator*>(state->calloc(1, sizeof(VekSmAllocator)));
  if (sm == nullptr) return vekReport(state, kJb2NoMemory);
  for (int32_t c = 0; c < kVekSmClasses; ++c) sm->records[c].size = kClassSize[c];
  sm->state = state;
  // Must run before the first allocation: it fills classList, which calloc left NULL and which
  // VekSm_alloc follows unchecked.
  VekSm_setClasses(sm, kVekDefaultClassMask);
  *out = sm;
  return kJb2Ok;
}

void VekSm_delete(VekSmAllocator** p) {
  if (p == nullptr || *p == nullptr) return;
  VekSmAllocator* sm = *p;
  *p = nullptr;
  void* chunk = sm->chunks;
  while (chunk != nullptr) {
    // The link lies inside the chunk, so it is read before the chunk is freed.
    void* next = *static_cast<void**>(chunk);
    sm->state->free(chunk);
    chunk = next;
  }
  sm->state->free(sm);
}

// Maps each class to its own record if enabled, otherwise to the nearest enabled one above it; the
// last record is the fallback even when its bit is clear. With bits 1 and 3 set and nothing grown,
// classes 0 and 1 use record 1, classes 2 and 3 record 3, and classes 4 to 7 record 7.
void VekSm_setClasses(VekSmAllocator* sm, uint32_t mask) {
  VekSmRecord* current = &sm->records[kVekSmClasses - 1];
  for (int32_t r = kVekSmClasses - 1; r >= 0; --r) {
    // A class that has already grown a chunk stays enabled whatever the mask says, so its
    // outstanding blocks return to their own free list and not to that of another size.
    if (((mask | sm->grownMask) >> r & 1u) != 0) current = &sm->records[r];
    sm->classList[r] = current;
  }
}

int32_t VekSm_alloc(VekSmAllocator* sm, int32_t cls, void** out) {
  if (cls < 0 || cls >= kVekSmClasses) return vekReport(sm->state, kJb2BadParam);
  VekSmRecord* record = sm->classList[cls];
  if (record->head == nullptr) {
    // The index of the record that serves the request, which may differ from cls; block count and
    // grown bit belong to it.
    const int32_t r = static_cast<int32_t>(record - sm->records);
    const uint32_t count = kBlocksPerChunk[r];
    auto* chunk = static_cast<uint8_t*>(sm->state->malloc(count * record->size + kChunkHeader));
    if (chunk == nullptr) return vekReport(sm->state, kJb2NoMemory);
    *reinterpret_cast<void**>(chunk) = sm->chunks;
    sm->chunks = chunk;
    sm->grownMask |= 1u << r;
    uint8_t* block = chunk + kChunkHeader;
    // Block 0 goes out; blocks 1 to count - 1 form the free list in chunk order.
    void* next = nullptr;
    // Linking backwards leaves the list in ascending order: of 1000 blocks, 999 gets NULL, 998
    // points to 999, and so on down to block 1, which becomes the head.
    for (uint32_t i = count - 1; i >= 1; --i) {
      uint8_t* b = block + static_cast<size_t>(i) * record->size;
      *reinterpret_cast<void**>(b) = next;
      next = b;
    }
    record->head = next;
    *out = block;
    return kJb2Ok;
  }
  void* block = record->head;
  record->head = *static_cast<void**>(block);
  *out = block;
  return kJb2Ok;
}

// Pushes the block on the free list, so the next request to that record gets it first. cls must be
// the class it was allocated with. Memory goes back to the state only in VekSm_delete.
void VekSm_free(VekSmAllocator* sm, int32_t cls, void* block) {
  if (block == nullptr || cls < 0 || cls >= kVekSmClasses) return;
  VekSmRecord* record = sm->classList[cls];
  *static_cast<void**>(block) = record->head;
  record->head = block;
}

int32_t VekSm_classSize(int32_t cls) {
  // Answers from the fixed table, not from the record that currently serves the class.
  return cls >= 0 && cls < kVekSmClasses ? static_cast<int32_t>(kClassSize[cls]) : -1;
}

// ---- reporter ----

int32_t VekAssert_init(VekReporter** out, const VekMemFuncs* mem, void* user, VekErrorFn fn) {
  auto* reporter = static_cast<VekReporter*>(mem->malloc(sizeof(VekReporter)));
  if (reporter == nullptr) {
    // No reporter exists yet, so the callback is called directly; *out stays untouched.
    if (fn != nullptr) fn(user, kJb2NoMemory, VekErr_string(kJb2NoMemory));
    return kJb2NoMemory;
  }
  reporter->user = user;
  reporter->fn = fn;
  *out = reporter;
  return kJb2Ok;
}

void VekAssert_free(void** p, const VekMemFuncs* mem) {
  if (p == nullptr || *p == nullptr) return;
  mem->free(*p);
  *p = nullptr;
}
