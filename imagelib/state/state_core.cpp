// state_core.cpp: core functions of the library state.
//
// A client can place a state inside a block of its own: i_getStateSize gives the size and
// i_initState fills the record.  The accessors store and read fields without any yield check
// or report; each answers kIpNullState for a null state.
//
//   i_getStateSize, i_initState, i_setMemFuncs, i_setErrorFunc, i_getErrorFunc,
//   i_setYieldFunc, i_getYieldFunc, i_setStrelMgr, i_getStrelMgr, i_setMmxFlag, i_getMmxFlag,
//   i_setMorphClearFlag, i_getMorphClearFlag, i_reportError, i_reportMessage

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "imagelib/ipwstate.h"

namespace {

// Fills and edits the state record directly, with standard-heap functions standing in for memory
// hooks the client leaves null at initialisation. A client asks i_getStateSize for the size,
// supplies a block and passes it to i_initState before using any accessor. The setters replace
// fields without releasing what they held, and the getters copy fields out, so ownership stays
// with the callers. The default hooks ignore the memory class and user argument, which lets them
// serve both classes.
void* defaultAlloc(size_t size, uint32_t, void*) {
  return malloc(size);
}
void* defaultCalloc(size_t count, size_t size, uint32_t, void*) {
  return calloc(count, size);
}
void* defaultRealloc(void* block, size_t size, uint32_t, void*) {
  return realloc(block, size);
}
void defaultFree(void* block, uint32_t, void*) {
  free(block);
}

}  // namespace

uint32_t i_getStateSize(uint32_t* size) {
  *size = static_cast<uint32_t>(sizeof(IPWState));
  return kIpOk;
}

// Overwrites the record without freeing anything, so it is meant for a fresh block. Each null hook
// is replaced on its own, so a client that supplies an allocator must also supply the free
// function that matches it.
uint32_t i_initState(IPWState* state, IpAllocFn alloc1, IpCallocFn calloc1, IpReallocFn realloc1,
                     IpFreeFn free1, void* user1, IpAllocFn alloc0, IpCallocFn calloc0,
                     IpReallocFn realloc0, IpFreeFn free0, void* user0, IpErrorFn errorFn,
                     void* errorArg, uint32_t yieldInterval, IpYieldFn yieldFn, void* yieldArg,
                     int32_t stateSize) {
  if (state == nullptr) return kIpNullState;
  // The cast keeps the comparison signed: a stateSize of -1 is refused here, while against an
  // unsigned sizeof it would convert to a huge value and pass. Larger blocks are accepted.
  if (stateSize < static_cast<int32_t>(sizeof(IPWState))) return kIpBadParam;
  state->alloc1 = alloc1 != nullptr ? alloc1 : defaultAlloc;
  state->calloc1 = calloc1 != nullptr ? calloc1 : defaultCalloc;
  state->realloc1 = realloc1 != nullptr ? realloc1 : defaultRealloc;
  state->free1 = free1 != nullptr ? free1 : defaultFree;
  state->user1 = user1;
  state->alloc0 = alloc0 != nullptr ? alloc0 : defaultAlloc;
  state->calloc0 = calloc0 != nullptr ? calloc0 : defaultCalloc;
  state->realloc0 = realloc0 != nullptr ? realloc0 : defaultRealloc;
  state->free0 = free0 != nullptr ? free0 : defaultFree;
  state->user0 = user0;
  // w_createState adds a manager right after this; a state placed in a client's own block has none
  // until one is created or set.
  state->strelMgr = nullptr;
  state->errorFn = errorFn;
  state->errorArg = errorArg;
  state->yieldInterval = yieldInterval;
  state->yieldCountdown = yieldInterval;
  state->yieldFn = yieldFn;
  state->yieldArg = yieldArg;
  state->mmxFlag = 1;
  state->morphClearFlag = 0;
  // Null tells w_destroyState that there is no table to free.
  state->averageTable = nullptr;
  state->averageCount = 0;
  return kIpOk;
}

uint32_t i_setMemFuncs(IPWState* state, uint32_t memClass, IpAllocFn alloc, IpCallocFn calloc,
                       IpReallocFn realloc, IpFreeFn free, void* user) {
  if (state == nullptr) return kIpNullState;
  // Hooks are stored as given, without the defaults i_initState supplies. Blocks already allocated
  // in the class, including the state itself for class 0, will meet the new free hook, so it must
  // be able to release them.
  if (memClass == 0) {
    state->alloc0 = alloc;
    state->calloc0 = calloc;
    state->realloc0 = realloc;
    state->free0 = free;
    state->user0 = user;
  } else if (memClass == 1) {
    state->alloc1 = alloc;
    state->calloc1 = calloc;
    state->realloc1 = realloc;
    state->free1 = free;
    state->user1 = user;
  } else {
    return kIpBadParam;
  }
  return kIpOk;
}

uint32_t i_setErrorFunc(IPWState* state, IpErrorFn errorFn, void* errorArg) {
  if (state == nullptr) return kIpNullState;
  state->errorFn = errorFn;
  state->errorArg = errorArg;
  return kIpOk;
}

uint32_t i_getErrorFunc(IPWState* state, IpErrorFn* errorFn, void** errorArg) {
  if (state == nullptr) return kIpNullState;
  // Both outputs are tested before either is written, so a refused call changes neither.
  if (errorFn == nullptr || errorArg == nullptr) return kIpNullPointer;
  *errorFn = state->errorFn;
  *errorArg = state->errorArg;
  return kIpOk;
}

uint32_t i_setYieldFunc(IPWState* state, uint32_t interval, IpYieldFn yieldFn, void* yieldArg) {
  if (state == nullptr) return kIpNullState;
  state->yieldInterval = interval;
  // The countdown restarts in full: with 3 left of an interval of 100, setting 20 makes it 20.
  state->yieldCountdown = interval;
  state->yieldFn = yieldFn;
  state->yieldArg = yieldArg;
  return kIpOk;
}

uint32_t i_getYieldFunc(IPWState* state, uint32_t* interval, IpYieldFn* yieldFn, void** yieldArg) {
  if (state == nullptr) return kIpNullState;
  if (interval == nullptr || yieldFn == nullptr || yieldArg == nullptr) return kIpNullPointer;
  *interval = state->yieldInterval;
  *yieldFn = state->yieldFn;
  *yieldArg = state->yieldArg;
  return kIpOk;
}

uint32_t i_setStrelMgr(IPWState* state, StrelMgr* mgr) {
  if (state == nullptr) return kIpNullState;
  // The previous manager is not released here; a caller that replaces it must still keep track of
  // it.
  state->strelMgr = mgr;
  return kIpOk;
}

uint32_t i_getStrelMgr(IPWState* state, StrelMgr** mgr) {
  if (state == nullptr) return kIpNullState;
  if (mgr == nullptr) return kIpNullPointer;
  *mgr = state->strelMgr;
  return kIpOk;
}

uint32_t i_setMmxFlag(IPWState* state, uint32_t flag) {
  if (state == nullptr) return kIpNullState;
  // The value is not reduced to 0 or 1, so a flag of 5 reads back as 5.
  state->mmxFlag = flag;
  return kIpOk;
}

uint32_t i_getMmxFlag(IPWState* state, uint32_t* flag) {
  if (state == nullptr) return kIpNullState;
  if (flag == nullptr) return kIpNullPointer;
  *flag = state->mmxFlag;
  return kIpOk;
}

uint32_t i_setMorphClearFlag(IPWState* state, uint32_t flag) {
  if (state == nullptr) return kIpNullState;
  state->morphClearFlag = flag;
  return kIpOk;
}

uint32_t i_getMorphClearFlag(IPWState* state, uint32_t* flag) {
  if (state == nullptr) return kIpNullState;
  if (flag == nullptr) return kIpNullPointer;
  *flag = state->morphClearFlag;
  return kIpOk;
}

// Ignores its arguments and answers success; wp_reportError is the variant that reaches the
// state's callback.
uint32_t i_reportError(IPWState*, const char*, long, uint32_t) {
  return kIpOk;
}

uint32_t i_reportMessage(void*, IpErrorFn callback, void* callbackArg, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  // Text beyond 255 characters is cut: a message of 300 loses its last 45.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The text lives in this stack frame, so a callback that wants to keep it must copy it.
  if (callback != nullptr) callback(callbackArg, text);
  return kIpOk;
}
