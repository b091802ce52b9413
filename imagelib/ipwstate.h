// ipwstate.h: the library state IPWState, its API, and the conventions of validating functions.
//
// Every operation of the image library takes an IPWState first.  The state holds two sets of
// memory hooks (class 0 headers and tables, class 1 image buffers), the structuring-element
// manager, the error callback that receives one text per failure a validating function sees,
// the yield callback that lets a client abort long work, the MMX flag (8-byte line alignment
// allowed) and the morphology clear flag.
//
// Validating functions (w_, wp_) follow one pattern:
//   1. check arguments in a fixed order, report the first failure and return its code;
//   2. run the yield check before every sub-call (IP_YIELD);
//   3. report a failing sub-call with their own unit and line (IP_REPORT) and return its code.
// Core functions (i_, ip_) report nothing and run no yield check.
//
// Units: utils1 (w_ state API, wp_reportError), i_utils (i_ state API, i_reportError).

#ifndef MRC_IMAGELIB_IPWSTATE_H_
#define MRC_IMAGELIB_IPWSTATE_H_

#include <cstddef>
#include <cstdint>

#include "imagelib/iperr.h"

struct StrelMgr;

// Memory hooks: the flag is always 0 from the library; user is the class's user word.
using IpAllocFn = void* (*)(size_t size, uint32_t flag, void* user);
using IpCallocFn = void* (*)(size_t count, size_t size, uint32_t flag, void* user);
using IpReallocFn = void* (*)(void* block, size_t size, uint32_t flag, void* user);
using IpFreeFn = void (*)(void* block, uint32_t flag, void* user);
// Error callback: called with (errorArg, text); its answer is ignored.
using IpErrorFn = int32_t (*)(void* arg, const char* text);
// Yield callback: a non-zero answer aborts the running operation with that value.
using IpYieldFn = uint32_t (*)(void* arg);

struct IPWState {
  IpAllocFn alloc0;
  IpAllocFn alloc1;
  IpCallocFn calloc0;
  IpCallocFn calloc1;
  IpReallocFn realloc0;
  IpReallocFn realloc1;
  IpFreeFn free0;
  IpFreeFn free1;
  void* user0;
  void* user1;
  StrelMgr* strelMgr;
  IpErrorFn errorFn;
  void* errorArg;
  uint32_t yieldInterval;
  uint32_t yieldCountdown;
  IpYieldFn yieldFn;
  void* yieldArg;
  uint32_t mmxFlag;
  uint32_t morphClearFlag;
  // The average table of the mask-driven rescaling (i_makeAverageTable): kept per state, so
  // states on different threads never share it; freed with the state.
  uint8_t* averageTable;
  int32_t averageCount;
};

// ---- creation and destruction (utils1) ----
uint32_t w_createState(IpAllocFn alloc1, IpCallocFn calloc1, IpReallocFn realloc1, IpFreeFn free1,
                       void* user1, IpAllocFn alloc0, IpCallocFn calloc0, IpReallocFn realloc0,
                       IpFreeFn free0, void* user0, IpErrorFn errorFn, void* errorArg,
                       uint32_t yieldInterval, IpYieldFn yieldFn, void* yieldArg, IPWState** state);
uint32_t w_destroyState(IPWState** state);

// ---- core state API (i_utils) ----
uint32_t i_getStateSize(uint32_t* size);
uint32_t i_initState(IPWState* state, IpAllocFn alloc1, IpCallocFn calloc1, IpReallocFn realloc1,
                     IpFreeFn free1, void* user1, IpAllocFn alloc0, IpCallocFn calloc0,
                     IpReallocFn realloc0, IpFreeFn free0, void* user0, IpErrorFn errorFn,
                     void* errorArg, uint32_t yieldInterval, IpYieldFn yieldFn, void* yieldArg,
                     int32_t stateSize);
uint32_t i_setMemFuncs(IPWState* state, uint32_t memClass, IpAllocFn alloc, IpCallocFn calloc,
                       IpReallocFn realloc, IpFreeFn free, void* user);
uint32_t i_setErrorFunc(IPWState* state, IpErrorFn errorFn, void* errorArg);
uint32_t i_getErrorFunc(IPWState* state, IpErrorFn* errorFn, void** errorArg);
uint32_t i_setYieldFunc(IPWState* state, uint32_t interval, IpYieldFn yieldFn, void* yieldArg);
uint32_t i_getYieldFunc(IPWState* state, uint32_t* interval, IpYieldFn* yieldFn, void** yieldArg);
uint32_t i_setStrelMgr(IPWState* state, StrelMgr* mgr);
uint32_t i_getStrelMgr(IPWState* state, StrelMgr** mgr);
uint32_t i_setMmxFlag(IPWState* state, uint32_t flag);
uint32_t i_getMmxFlag(IPWState* state, uint32_t* flag);
uint32_t i_setMorphClearFlag(IPWState* state, uint32_t flag);
uint32_t i_getMorphClearFlag(IPWState* state, uint32_t* flag);
uint32_t i_reportError(IPWState* state, const char* file, long line, uint32_t code);
uint32_t i_reportMessage(void* ignored, IpErrorFn callback, void* callbackArg, const char* format,
                         ...);

// ---- validating state API (utils1) ----
uint32_t w_setMemFuncs(IPWState* state, uint32_t memClass, IpAllocFn alloc, IpCallocFn calloc,
                       IpReallocFn realloc, IpFreeFn free, void* user);
uint32_t w_setErrorFunc(IPWState* state, IpErrorFn errorFn, void* errorArg);
uint32_t w_getErrorFunc(IPWState* state, IpErrorFn* errorFn, void** errorArg);
uint32_t w_setYieldFunc(IPWState* state, uint32_t interval, IpYieldFn yieldFn, void* yieldArg);
uint32_t w_getYieldFunc(IPWState* state, uint32_t* interval, IpYieldFn* yieldFn, void** yieldArg);
uint32_t w_setStrelMgr(IPWState* state, StrelMgr* mgr);
uint32_t w_getStrelMgr(IPWState* state, StrelMgr** mgr);
uint32_t w_setMmxFlag(IPWState* state, uint32_t flag);
uint32_t w_getMmxFlag(IPWState* state, uint32_t* flag);
uint32_t w_setMorphClearFlag(IPWState* state, uint32_t flag);
uint32_t w_getMorphClearFlag(IPWState* state, uint32_t* flag);

// Formats "--RIVuzu Error-- File:%s Line:%ld Error: %ld\n" (at most 99 characters) and passes
// it to the state's error callback, when there is one.  Always answers kIpOk.
uint32_t wp_reportError(IPWState* state, const char* file, long line, uint32_t code);

// ---- the yield check, inline because it runs before every sub-call ----
// Answers kIpOk, or the non-zero answer of the yield callback.  No callback: the countdown stays.
inline uint32_t ip_yieldCheck(IPWState* state) {
  if (state->yieldFn == nullptr) return 0;
  if (--state->yieldCountdown != 0) return 0;
  state->yieldCountdown = state->yieldInterval;
  return state->yieldFn(state->yieldArg);
}

// ---- memory through the state's hooks ----
// Header memory (class 0: records, tables, lists) and buffer memory (class 1: the pixel buffers
// of images), each through its own set of hooks.
inline void* ip_allocHeader(IPWState* s, size_t size) {
  return s->alloc0(size, 0, s->user0);
}
inline void* ip_callocHeader(IPWState* s, size_t n, size_t size) {
  return s->calloc0(n, size, 0, s->user0);
}
inline void* ip_reallocHeader(IPWState* s, void* p, size_t size) {
  return s->realloc0(p, size, 0, s->user0);
}
inline void ip_freeHeader(IPWState* s, void* p) {
  if (p != nullptr) s->free0(p, 0, s->user0);
}
inline void* ip_allocBuffer(IPWState* s, size_t size) {
  return s->alloc1(size, 0, s->user1);
}
inline void* ip_callocBuffer(IPWState* s, size_t n, size_t size) {
  return s->calloc1(n, size, 0, s->user1);
}
inline void ip_freeBuffer(IPWState* s, void* p) {
  if (p != nullptr) s->free1(p, 0, s->user1);
}

// ---- reporting helpers for validating units ----
// Each validating unit defines, before using these:
//   static const char kUnitFile[] = IP_UNIT_FILE("utils1");
#define IP_UNIT_FILE(unit) "src\\" unit ".cpp"

// Report code under this unit and line.
#define IP_REPORT(state, code) wp_reportError((state), kUnitFile, __LINE__, (code))

// Report and return a non-zero code.
#define IP_FAIL(state, code)         \
  do {                               \
    uint32_t ipFailCode_ = (code);   \
    IP_REPORT((state), ipFailCode_); \
    return ipFailCode_;              \
  } while (0)

// Yield check before a sub-call: on an abort, report it and return it.  Functions that must
// release something first use ip_yieldCheck directly.
#define IP_YIELD(state)                                    \
  do {                                                     \
    uint32_t ipYieldCode_ = ip_yieldCheck(state);          \
    if (ipYieldCode_ != 0) IP_FAIL((state), ipYieldCode_); \
  } while (0)

// Run a sub-call after the yield check; report and return its failure.
#define IP_CALL(state, call)                             \
  do {                                                   \
    IP_YIELD(state);                                     \
    uint32_t ipCallCode_ = (call);                       \
    if (ipCallCode_ != 0) IP_FAIL((state), ipCallCode_); \
  } while (0)

#endif  // MRC_IMAGELIB_IPWSTATE_H_
